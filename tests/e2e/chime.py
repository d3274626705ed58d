"""The chime as it should sound, reading and writing mono 16-bit WAV files,
and an analysis's findings printed.

Shared by the recording analysis and the synthetic recordings that check it.
"""

import struct

import numpy as np

TIMER_CLOCK_HZ = 1193182
PLAYER_TICK_S = 2048 / TIMER_CLOCK_HZ
NOTE_TICKS = 33
NOTE_S = NOTE_TICKS * PLAYER_TICK_S

# The three notes of a pass, in order: the nominal frequency and the timer
# divisor that the speaker is given for it.
PASS_NOTES = (600, 500, 700)
DIVISOR = {nominal: TIMER_CLOCK_HZ // nominal for nominal in PASS_NOTES}
PITCH_HZ = {nominal: TIMER_CLOCK_HZ / DIVISOR[nominal] for nominal in PASS_NOTES}


def next_note(nominal):
    return PASS_NOTES[(PASS_NOTES.index(nominal) + 1) % len(PASS_NOTES)]


def read_wav(path):
    """Samples as floats in [-1, 1) and the sample rate.

    A recorder stopped by a signal may leave the chunk sizes unset, so the
    data chunk is taken to run to the end of the file.
    """
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    offset = 12
    rate = channels = bits = None
    while offset + 8 <= len(data):
        chunk_id = data[offset:offset + 4]
        size = struct.unpack_from("<I", data, offset + 4)[0]
        body = offset + 8
        if chunk_id == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", data, body)
        elif chunk_id == b"data":
            if rate is None or bits != 16:
                raise ValueError(f"{path}: expected 16-bit PCM")
            end = len(data) if size == 0 or body + size > len(data) else body + size
            end -= (end - body) % (2 * channels)
            samples = np.frombuffer(data[body:end], dtype="<i2").reshape(-1, channels)
            return samples[:, 0].astype(np.float64) / 32768.0, rate
        offset = body + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def write_wav(path, samples, rate):
    pcm = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, 2 * rate, 2, 16)
    header += b"data" + struct.pack("<I", len(pcm))
    with open(path, "wb") as f:
        f.write(header + pcm)


def print_findings(measured, problems):
    """Prints an analysis's findings as the test suites read them; returns
    the exit status, 1 when there is a problem."""
    for line in measured:
        print(f"measured: {line}")
    for line in problems:
        print(f"problem: {line}")
    return 1 if problems else 0
