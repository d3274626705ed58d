"""Recordings read and written: mono 16-bit WAV files, and the raw stereo
frames that SDL's disk driver writes for DOSBox."""

import struct

import numpy as np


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


def read_raw(path):
    """The left channel of 16-bit little-endian stereo frames, as the
    integers they hold."""
    data = np.fromfile(path, dtype="<i2")
    if len(data) % 2:
        data = data[:-1]
    return data.reshape(-1, 2)[:, 0].astype(np.float64)


def write_raw(samples, path):
    """Samples as both channels of 16-bit little-endian stereo frames."""
    pcm = np.clip(np.round(samples), -32768, 32767).astype("<i2")
    np.repeat(pcm, 2).tofile(path)
