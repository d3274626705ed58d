"""The chime as it should sound: the timer's clock, the player tick, the
three notes of a pass with their divisors and pitches, and the endings a run
can have.

Every figure here follows from the PC's timer: an input clock of 1193182 Hz,
a player tick of 2048 of its periods, notes of 33 player ticks.
"""

TIMER_CLOCK_HZ = 1193182
# The divisor of a note is worked out with 1193180 over its frequency, not
# with the clock's own 1193182; for the chime's notes both give the same.
DIVISOR_NUMERATOR = 1193180
PLAYER_TICK_RELOAD = 2048
PLAYER_TICK_S = PLAYER_TICK_RELOAD / TIMER_CLOCK_HZ
CLOCK_TICK_S = 65536 / TIMER_CLOCK_HZ
PLAYER_TICKS_PER_CLOCK_TICK = 32
NOTE_TICKS = 33
NOTE_S = NOTE_TICKS * PLAYER_TICK_S

# The three notes of a pass, in order: the nominal frequency and the timer
# divisor that the speaker is given for it.
PASS_NOTES = (600, 500, 700)
PASS_S = len(PASS_NOTES) * NOTE_S
DIVISOR = {nominal: DIVISOR_NUMERATOR // nominal for nominal in PASS_NOTES}
PITCH_HZ = {nominal: TIMER_CLOCK_HZ / DIVISOR[nominal] for nominal in PASS_NOTES}
# How far a note heard may be off its pitch, as a fraction of it.
PITCH_TOLERANCE = 0.001

# How a run can end, as the analyses take it.
ENDINGS = {
    "pass": "a chime that stops at the end of a pass, whatever its last note "
            "(a recorded file played to its end)",
    "key": "a key other than space while chiming: the pass's 500 and 700 Hz notes whole, "
           "then a 600 Hz note cut in its last player tick",
    "space": "the space bar while chiming: a 600 Hz note to its last tick, then at most "
             "the start of the 500 Hz note that follows",
    "one-note": "a key other than space waiting at the start, or redirected input: "
                "one 600 Hz note, cut in its last player tick",
    "silent": "nothing at all may be heard",
}


def next_note(nominal):
    return PASS_NOTES[(PASS_NOTES.index(nominal) + 1) % len(PASS_NOTES)]


def order_problems(notes, when):
    """A problem for each note that is not the one after the note before it
    in the pass; when(note) says where it was heard, for the message."""
    return [f"{previous.nominal} Hz is followed by {note.nominal} Hz {when(note)}, "
            f"expected {next_note(previous.nominal)} Hz"
            for previous, note in zip(notes, notes[1:]) if note.nominal != next_note(previous.nominal)]


def tick_sample(tick, rate):
    """The sample of a device clock at rate Hz on which player tick number
    tick falls."""
    return tick * rate * PLAYER_TICK_RELOAD // TIMER_CLOCK_HZ
