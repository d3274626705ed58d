#!/usr/bin/python3
"""Measures plix and its alternatives on the running null sink and prints
the table; started by run.sh, which sets up the sound server.

usage: measure.py [--quick] --block-keeper PID PLIX WORK
"""

import argparse
import os
import random
import re
import signal
import subprocess
import time

import numpy as np

from contenders import Loop, PlixInTerminal, Single, first_byte_ms
from chime.notes import DIVISOR, NOTE_S, PASS_NOTES, PASS_S, TIMER_CLOCK_HZ
from chime.wav import read_wav, write_wav
from recording import Recorder, chime_figures, sound_span
from table import print_table

RATE = 48000
NOTE_SAMPLES = round(NOTE_S * RATE)
# The notes as the timer divides its clock for them.
DIVISORS = tuple(DIVISOR[nominal] for nominal in PASS_NOTES)
SETTLE_S = 1.0          # chiming before the CPU and wake-ups are counted
COUNTED_S = 10.0
RECORDING_TAIL_S = 0.6  # recorded after an end, to hear that nothing follows


def square_note(frequency):
    t = np.arange(NOTE_SAMPLES) / RATE
    return 0.3 * np.sign(np.sin(2 * np.pi * frequency * t) + 1e-12)


def write_pass_wav(path, passes=1):
    notes = [square_note(TIMER_CLOCK_HZ / d) for d in DIVISORS]
    write_wav(path, np.tile(np.concatenate(notes), passes), RATE)


def play_command():
    """sox's play: the three notes of a pass, one synth chain each."""
    command = ["play", "-q", "-n", "-r", str(RATE), "-c", "1", "-b", "16"]
    for index, divisor in enumerate(DIVISORS):
        if index:
            command.append(":")
        command += ["synth", f"{NOTE_SAMPLES}s", "square", f"{TIMER_CLOCK_HZ / divisor:.4f}",
                    "vol", "0.3"]
    return command


class Runs:
    """Figures of the short runs: start to box, start to first note, key to
    exit, sound after exit."""

    def __init__(self):
        self.box_first_ms = []
        self.box_whole_ms = []
        self.first_note_ms = []
        self.key_exit_ms = {"space": [], "other": []}
        self.key_silence_ms = {"space": [], "other": []}
        self.after_exit_ms = []
        self.failures = []
        self.aplay_first_note_ms = []
        self.play_first_note_ms = []
        self.printf_first_byte_ms = []


def plix_key_run(plix, work, key_name, index, runs):
    recorder = Recorder(os.path.join(work, f"keys-{key_name}-{index}.wav"), work)
    recorder.start()
    notice = PlixInTerminal(plix)
    try:
        if not notice.wait_for_box():
            runs.failures.append(f"{key_name} run {index}: no box within 3 s")
            return
        runs.box_first_ms.append((notice.box_first_at - notice.started_at) * 1e3)
        runs.box_whole_ms.append((notice.box_whole_at - notice.started_at) * 1e3)
        # Anywhere in the fourth pass, so that the wait for its end varies.
        time.sleep(3 * PASS_S + random.random() * PASS_S)
        typed_at = notice.press(b" " if key_name == "space" else b"x")
        if not notice.wait_for_exit():
            runs.failures.append(f"{key_name} run {index}: still running 3 s after the key")
            return
        runs.key_exit_ms[key_name].append((notice.exited_at - typed_at) * 1e3)
        if notice.status != 0:
            runs.failures.append(f"{key_name} run {index}: exit status {notice.status}")
    finally:
        notice.close()
        time.sleep(RECORDING_TAIL_S)
        recorder.stop()
    x, rate, first_sample_at = recorder.read()
    span = sound_span(x, rate)
    if span is None:
        runs.failures.append(f"{key_name} run {index}: nothing heard")
        return
    runs.first_note_ms.append((first_sample_at + span[0] - notice.started_at) * 1e3)
    runs.key_silence_ms[key_name].append((first_sample_at + span[1] - typed_at) * 1e3)
    runs.after_exit_ms.append((first_sample_at + span[1] - notice.exited_at) * 1e3)


def first_note_run(command, work, name, index):
    """Start to first sound of one run of COMMAND, in ms."""
    recorder = Recorder(os.path.join(work, f"first-{name}-{index}.wav"), work)
    recorder.start()
    started_at = time.monotonic()
    subprocess.run(command, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=10, check=False)
    time.sleep(RECORDING_TAIL_S)
    recorder.stop()
    x, rate, first_sample_at = recorder.read()
    span = sound_span(x, rate)
    return None if span is None else (first_sample_at + span[0] - started_at) * 1e3


class Chiming:
    """Figures of a run of one contender: its cost, over COUNTED_S, and the
    recorded chime."""

    def __init__(self):
        self.cpu_percent = None
        self.wakeups_per_s = None
        self.preemptions_per_s = None
        self.wakeups_by_role = None   # per second, for plix
        self.peak_mib = None
        self.chime = None


def chiming_run(name, start, seconds, work, record=True):
    """START() gives a running contender with counts() and close(); the
    counts are taken over COUNTED_S after SETTLE_S, the recording over
    SECONDS."""
    figures = Chiming()
    recorder = Recorder(os.path.join(work, f"chime-{name}.wav"), work) if record else None
    if recorder:
        recorder.start()
    contender = start()
    try:
        time.sleep(SETTLE_S)
        before = contender.counts()
        counted_from = time.monotonic()
        time.sleep(COUNTED_S)
        after = contender.counts()
        counted = time.monotonic() - counted_from
        figures.cpu_percent = (after.cpu_s - before.cpu_s) / counted * 100
        figures.wakeups_per_s = (after.woken - before.woken) / counted
        figures.preemptions_per_s = (after.preempted - before.preempted) / counted
        if after.woken_by_role is not None:
            figures.wakeups_by_role = {role: (after.woken_by_role[role] - before.woken_by_role[role])
                                       / counted for role in after.woken_by_role}
        time.sleep(max(0.0, seconds - SETTLE_S - COUNTED_S))
        figures.peak_mib = contender.counts().peak_kib / 1024
    finally:
        stop(contender)
    if recorder:
        time.sleep(RECORDING_TAIL_S)
        recorder.stop()
        x, rate, _ = recorder.read()
        figures.chime = chime_figures(x, rate)
    return figures


# The block a sound card's sink renders for plix: its period, the smallest
# latency it asks for.
PACED_BLOCK_MS = 25


class SinkPace:
    """While in use, the null sink renders blocks of PACED_BLOCK_MS rather
    than the 10 ms that the block keeper and the recorder hold it to: a
    recorder asking for that latency, which binds no player, replaces the
    block keeper. The keeper is stopped for good (nothing is recorded after
    this); there is a recorder all along, so that the sink never falls back
    to its long blocks, which a player that starts would wait for."""

    def __init__(self, block_keeper, work):
        self.block_keeper = block_keeper
        self.work = work
        self.pacer = None

    def __enter__(self):
        with open(os.path.join(self.work, "parec.log"), "ab") as log:
            self.pacer = subprocess.Popen(["parec", f"--latency-msec={PACED_BLOCK_MS}", "-d",
                                           "capture.monitor", "--raw"],
                                          stdout=subprocess.DEVNULL, stderr=log)
        time.sleep(0.5)
        os.kill(self.block_keeper, signal.SIGINT)
        deadline = time.monotonic() + 5
        while sink_block_us() < PACED_BLOCK_MS * 900:  # the server rounds it
            if time.monotonic() > deadline:
                raise RuntimeError(f"the null sink's blocks stay at {sink_block_us()} us")
            time.sleep(0.05)
        return self

    def __exit__(self, *_):
        self.pacer.send_signal(signal.SIGINT)
        self.pacer.wait(timeout=5)


def sink_block_us():
    """The null sink's configured latency, its block, in microseconds."""
    sinks = subprocess.run(["pactl", "list", "sinks"], capture_output=True, text=True).stdout
    found = re.search(r"configured (\d+) usec", sinks)
    return int(found.group(1)) if found else 0


def stop(contender):
    if isinstance(contender, PlixInTerminal):
        contender.press(b"x")
        contender.wait_for_exit()
    contender.close()


def start_plix(plix):
    def start():
        notice = PlixInTerminal(plix)
        if not notice.wait_for_box():
            notice.close()
            raise RuntimeError("plix drew no box within 3 s")
        return notice
    return start


def under_load(seconds, run):
    """RUN() with every core kept busy."""
    stress = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--timeout",
                               f"{int(seconds) + 5}s", "--quiet"])
    try:
        time.sleep(1)
        return run()
    finally:
        stress.terminate()
        stress.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--block-keeper", type=int, required=True,
                        help="process id of the recorder that keeps the sink's blocks at 10 ms")
    parser.add_argument("plix")
    parser.add_argument("work")
    args = parser.parse_args()
    seconds = 10.0 + SETTLE_S if args.quick else 60.0
    repeats = 4 if args.quick else 8
    work = args.work
    pass_wav = os.path.join(work, "pass.wav")
    write_pass_wav(pass_wav)
    aplay = ["aplay", "-q", "-D", "default", pass_wav]
    # One aplay of the whole chime, as long as a run lasts, beside plix.
    chime_wav = os.path.join(work, "chime.wav")
    write_pass_wav(chime_wav, int((seconds + 5) / PASS_S) + 1)
    one_aplay = ["aplay", "-q", "-D", "default", chime_wav]
    play = play_command()

    runs = Runs()
    for index in range(repeats):
        for key_name in ("space", "other"):
            plix_key_run(args.plix, work, key_name, index, runs)
        for name, command, into in (("aplay", aplay, runs.aplay_first_note_ms),
                                    ("play", play, runs.play_first_note_ms)):
            ms = first_note_run(command, work, name, index)
            if ms is not None:
                into.append(ms)
        runs.printf_first_byte_ms.append(first_byte_ms(["/usr/bin/printf", r"\a"]))

    chiming = {
        "plix": chiming_run("plix", start_plix(args.plix), seconds, work),
        "aplay": chiming_run("aplay", lambda: Loop(aplay), seconds, work),
        "one aplay": chiming_run("one-aplay", lambda: Single(one_aplay), seconds, work),
        "play": chiming_run("play", lambda: Loop(play), seconds, work),
    }
    loaded = {
        "plix": under_load(seconds, lambda: chiming_run("plix-loaded", start_plix(args.plix),
                                                        seconds, work)),
        "aplay": under_load(seconds, lambda: chiming_run("aplay-loaded", lambda: Loop(aplay),
                                                         seconds, work)),
        "one aplay": under_load(seconds, lambda: chiming_run("one-aplay-loaded",
                                                             lambda: Single(one_aplay), seconds, work)),
    }
    # Last, as the recordings need the short blocks no more: the cost with
    # the sink at the pace of a sound card.
    counted_s = SETTLE_S + COUNTED_S
    with SinkPace(args.block_keeper, work):
        paced = {
            "plix": chiming_run("plix-paced", start_plix(args.plix), counted_s, work, record=False),
            "aplay": chiming_run("aplay-paced", lambda: Loop(aplay), counted_s, work, record=False),
            "one aplay": chiming_run("one-aplay-paced", lambda: Single(one_aplay), counted_s, work,
                                     record=False),
            "play": chiming_run("play-paced", lambda: Loop(play), counted_s, work, record=False),
            "printf": chiming_run("printf-paced", lambda: Loop(["printf", r"\a"], PASS_S), counted_s,
                                  work, record=False),
        }
    # The analysis of a chime rendered with its notes on the exact player
    # ticks: what it finds there is its own error.
    ideals = {name: chime_figures(*read_wav(path)) for name, path in
              (("band-limited", os.path.join(work, "ideal.wav")),
               ("host", os.path.join(work, "ideal-host.wav"))) if os.path.exists(path)}
    setup = argparse.Namespace(seconds=seconds, quick=args.quick, counted_s=COUNTED_S,
                               paced_block_ms=PACED_BLOCK_MS)
    print_table(runs, chiming, loaded, paced, ideals, setup)


if __name__ == "__main__":
    main()
