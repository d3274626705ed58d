"""Checks the note table against the figures the PC's timer gives, worked
out by hand: the synthetic chimes are rendered from the same table, so a
wrong figure in it would pass every other check. Prints one line per figure
that differs; exit status 1 if there is any."""

from .notes import (DIVISOR, NOTE_S, PASS_NOTES, PASS_S, PITCH_HZ, PLAYER_TICK_S, next_note,
                    tick_sample)

# (what, value in the table, expected, tolerance)
FIGURES = [
    ("divisor of 600 Hz", DIVISOR[600], 1988, 0),
    ("divisor of 500 Hz", DIVISOR[500], 2386, 0),
    ("divisor of 700 Hz", DIVISOR[700], 1704, 0),
    ("pitch of 600 Hz", PITCH_HZ[600], 600.19, 0.005),
    ("pitch of 500 Hz", PITCH_HZ[500], 500.08, 0.005),
    ("pitch of 700 Hz", PITCH_HZ[700], 700.22, 0.005),
    ("player tick, ms", PLAYER_TICK_S * 1e3, 1.7164, 0.00005),
    ("note, ms", NOTE_S * 1e3, 56.64, 0.005),
    ("pass, ms", PASS_S * 1e3, 169.93, 0.005),
    # 33 ticks of 2048 timer periods at 48 kHz: 2718.8 samples, rounded down.
    ("sample of tick 33 at 48 kHz", tick_sample(33, 48000), 2718, 0),
    ("sample of tick 99 at 44.1 kHz", tick_sample(99, 44100), 7493, 0),
    ("the note after 700 Hz", next_note(700), 600, 0),
    ("the notes of a pass", PASS_NOTES, (600, 500, 700), 0),
]


def main():
    wrong = 0
    for what, value, expected, tolerance in FIGURES:
        if value != expected and not (tolerance and abs(value - expected) <= tolerance):
            print(f"{what}: {value} in the table, expected {expected}")
            wrong += 1
    return 1 if wrong else 0
