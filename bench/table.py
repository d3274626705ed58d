"""The benchmark's table: one row per figure, plix beside the alternatives,
the target and whether plix meets it."""

import statistics

from chime.notes import NOTE_S, PASS_S

SAMPLE_S = 1 / 48000
TARGET_BOX_MS = 5.0
CLOCK_TICK_MS = 55.0
PASS_MS = PASS_S * 1e3
KEY_MARGIN_MS = 10.0
# The recording is placed in time by when it was stopped, to about 30 ms.
AFTER_EXIT_UNCERTAINTY_MS = 30.0
CPU_MAX_PERCENT = 0.3
WAKEUPS_MAX = 60.0
SILENCE_EXIT_MAX_MS = 10.0
PEAK_MAX_MIB = 8.0
PITCH_MAX_ERROR = 0.001

COLUMNS = ("plix", "one aplay", "aplay loop", "play loop", "printf loop")
IDEAL_KINDS = {"band-limited": "a band-limited square wave with its changes on the ticks",
               "host": "the Linux host's own rendering, without a device"}


def median_worst(values, digits=1):
    if not values:
        return "-"
    return f"{statistics.median(values):.{digits}f} ({max(values):.{digits}f})"


def number(value, digits=1, scale=1.0):
    return "-" if value is None else f"{value * scale:.{digits}f}"


def verdict(ok):
    if isinstance(ok, str):
        return ok
    return "n/a" if ok is None else ("yes" if ok else "NO")


def gaps_text(chime):
    if chime is None:
        return "-"
    if chime.notes == 0:
        return "nothing heard"
    if not chime.gaps:
        return "none"
    return f"{len(chime.gaps)} (longest {max(chime.gaps) * 1e3:.1f} ms)"


def length_error_text(chime):
    if chime is None or chime.worst_length_error_s is None:
        return "-"
    return f"{chime.worst_length_error_s * 1e6:.0f} us ({chime.worst_length_error_s / SAMPLE_S:.1f} smp)"


def length_verdict(chime, analysis_error):
    """Within one sample; "can't tell" when the error found is within one
    sample plus what the analysis misses by on an ideal recording."""
    error = chime.worst_length_error_s
    if error is None:
        return False
    if error <= SAMPLE_S:
        return True
    if analysis_error is not None and error <= SAMPLE_S * (1 + analysis_error):
        return "can't tell"
    return False


def print_table(runs, chiming, loaded, paced, ideals, setup):
    """CHIMING: the recorded runs of plix, one aplay of the whole chime, an
    aplay loop and a play loop; PACED: the cost of each, printf too, with
    the sink at a sound card's pace; IDEALS: the figures of ideal
    recordings, by kind; SETUP: seconds (of a recorded run), quick,
    counted_s (of the cost) and paced_block_ms."""
    plix, one, aplay, play = (chiming[k] for k in ("plix", "one aplay", "aplay", "play"))
    costs = [paced[k] for k in ("plix", "one aplay", "aplay", "play", "printf")]
    recorded = [plix, one, aplay, play, None]
    analysis_errors = [i.worst_off_whole_samples for i in ideals.values()
                       if i.worst_off_whole_samples is not None]
    analysis_error = max(analysis_errors) if analysis_errors else None
    rows = []

    box = runs.box_whole_ms
    rows.append(("start -> box whole on terminal, ms: median (worst)",
                 [median_worst(box, 2), "", "", "", median_worst(runs.printf_first_byte_ms, 2)],
                 f"<= {TARGET_BOX_MS:.0f} median",
                 box and statistics.median(box) <= TARGET_BOX_MS))
    rows.append(("  its first bytes, ms: median (worst)",
                 [median_worst(runs.box_first_ms, 2), "", "", "", ""], "", None))

    device_ms = statistics.median(runs.aplay_first_note_ms) if runs.aplay_first_note_ms else None
    first = runs.first_note_ms
    rows.append(("start -> first note heard, ms: median (worst)",
                 [median_worst(first), "", median_worst(runs.aplay_first_note_ms),
                  median_worst(runs.play_first_note_ms), ""],
                 "<= 55 + device (aplay's start)" if device_ms is None
                 else f"<= {CLOCK_TICK_MS + device_ms:.0f} (55 + aplay's)",
                 None if device_ms is None or not first
                 else statistics.median(first) <= CLOCK_TICK_MS + device_ms))

    # A key waits at most a pass for its poll; then, after another key, the
    # notes of that pass sound; then the device's latency (aplay's start).
    latency_ms = device_ms if device_ms is not None else 0.0
    for key_name, passes in (("space", 1), ("other", 2)):
        values = runs.key_silence_ms[key_name]
        limit = passes * PASS_MS + latency_ms + KEY_MARGIN_MS
        rows.append((f"key -> silence, {key_name}, ms: median (worst)",
                     [median_worst(values), "", "", "", ""],
                     f"<= {limit:.0f} worst ({passes} pass{'es' if passes > 1 else ''} + aplay's start)",
                     values and max(values) <= limit))
    for key_name, passes in (("space", 1), ("other", 2)):
        values = runs.key_exit_ms[key_name]
        rows.append((f"key -> exit, {key_name}, ms: median (worst)",
                     [median_worst(values), "", "", "", ""], "", None))

    silence_exit = [-ms for ms in runs.after_exit_ms]
    rows.append(("silence -> exit, ms: median (worst)",
                 [median_worst(silence_exit), "", "", "", ""],
                 f"<= {SILENCE_EXIT_MAX_MS:.0f} (+/- {AFTER_EXIT_UNCERTAINTY_MS:.0f} clock)",
                 silence_exit and -AFTER_EXIT_UNCERTAINTY_MS <= min(silence_exit)
                 and statistics.median(silence_exit) <= SILENCE_EXIT_MAX_MS + AFTER_EXIT_UNCERTAINTY_MS))

    cpus = [c.cpu_percent for c in costs]
    rows.append((f"CPU over {setup.counted_s:.0f} s, % of one core", [number(c, 2) for c in cpus],
                 f"<= {CPU_MAX_PERCENT}", cpus[0] <= CPU_MAX_PERCENT))
    wakes = [c.wakeups_per_s for c in costs]
    rows.append(("wake-ups a second (voluntary switches)", [number(w) for w in wakes],
                 f"<= {WAKEUPS_MAX:.0f}", wakes[0] <= WAKEUPS_MAX))
    roles = costs[0].wakeups_by_role or {}
    rows.append(("  plix's: " + " / ".join(roles), [" / ".join(number(w, 1) for w in roles.values()),
                                                   "", "", "", ""], "", None))
    rows.append(("  with the 10 ms recorder on the sink",
                 [number(c.wakeups_per_s) if c else "" for c in recorded], "", None))
    rows.append(("preemptions a second", [number(c.preemptions_per_s) for c in costs], "", None))
    peaks = [c.peak_mib for c in (plix, one, aplay, play, paced["printf"])]
    rows.append(("peak resident memory, MiB", [number(p, 2) for p in peaks],
                 f"<= {PEAK_MAX_MIB:.0f}", plix.peak_mib <= PEAK_MAX_MIB))

    chimes = [plix.chime, one.chime, aplay.chime, play.chime, None]
    span = f"{setup.seconds:.0f} s"
    rows.append((f"note length over {span}, ms: mean",
                 [number(c.mean_length_s if c else None, 3, 1e3) for c in chimes],
                 f"{NOTE_S * 1e3:.3f} (33 ticks)", None))
    rows.append(("  worst note length error", [length_error_text(c) for c in chimes],
                 "<= 1 sample (21 us)", length_verdict(plix.chime, analysis_error)))
    rows.append(("  worst off a whole number of samples",
                 [number(c.worst_off_whole_samples if c else None, 3) for c in chimes],
                 "", None))
    rows.append(("worst pitch error, %",
                 [number(c.worst_pitch_error if c else None, 4, 100) for c in chimes],
                 "<= 0.1", plix.chime.worst_pitch_error is not None
                 and plix.chime.worst_pitch_error <= PITCH_MAX_ERROR))
    rows.append((f"gaps in {span}", [gaps_text(c) for c in chimes], "none",
                 plix.chime.notes > 0 and not plix.chime.gaps))

    loaded_chimes = [loaded["plix"].chime, loaded["one aplay"].chime, loaded["aplay"].chime, None, None]
    rows.append((f"all cores busy: gaps in {span}", [gaps_text(c) for c in loaded_chimes],
                 "none", loaded["plix"].chime.notes > 0 and not loaded["plix"].chime.gaps))
    rows.append(("all cores busy: worst note length error",
                 [length_error_text(c) for c in loaded_chimes], "<= 1 sample (21 us)",
                 length_verdict(loaded["plix"].chime, analysis_error)))

    header = ("figure",) + COLUMNS + ("target (plix)", "met")
    table = [header] + [(name,) + tuple(cells) + (target, verdict(ok))
                        for name, cells, target, ok in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    print(f"plix benchmark{' (--quick)' if setup.quick else ''}: {len(runs.box_whole_ms)} starts, "
          f"{len(runs.key_exit_ms['space'])} space and {len(runs.key_exit_ms['other'])} other-key "
          f"runs; {span} chimes on a PulseAudio null sink")
    for index, row in enumerate(table):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            print("  ".join("-" * width for width in widths))
    print(f"CPU, wake-ups and preemptions: counted with the null sink rendering "
          f"{setup.paced_block_ms} ms blocks, as a sound card's sink runs for plix alone (its "
          f"{setup.paced_block_ms} ms periods are the latency it asks of the server); the recorded "
          f"runs hold the sink to 10 ms blocks for the recorder, which changes plix's wake-ups by "
          f"{round(plix.wakeups_per_s - costs[0].wakeups_per_s):+d} a second")
    if roles:
        own = roles["flow"] + roles["sound thread"]
        print(f"plix's own threads wake {own:.0f} times a second (the flow once a pass, at its poll; "
              f"the sound thread about twice a pass, to write); the other "
              f"{roles['sound library']:.0f} are the sound library's thread: the sound server's "
              f"client inside ALSA's pulse plugin")
    for name, ideal in ideals.items():
        print(f"ideal recording ({IDEAL_KINDS.get(name, name)}): notes of whole samples measured "
              f"up to {number(ideal.worst_off_whole_samples, 3)} sample off; their length error "
              f"{length_error_text(ideal)} is their rounding to the sample clock")
    print("printf loop, start -> box: the first byte of one printf started the same way; "
          "aplay and play, start -> first note: one pass each")
    for failure in runs.failures:
        print(f"failure: {failure}")
    for name, contender in (("one aplay", one), ("aplay loop", aplay), ("play loop", play)):
        if contender.chime is not None and contender.chime.order_faults:
            print(f"note: the {name} was heard out of order {contender.chime.order_faults} times")
