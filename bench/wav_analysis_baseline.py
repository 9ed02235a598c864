#!/usr/bin/env python3
"""The baseline of the WAV analysis benchmarks: the same methods in numpy on
the same 10-s 48 kHz recording (built here as wav_analysis_bench.cpp builds
it, sample for sample). Prints, per analysis, the median of 11 runs in ms:

    pulse_ms    read the file, pick the louder channel over 1000 frames to
                0.4 s, blank 1000 frames, find the pulse up to 0.45 s, walk its
                width at 30 %, take the signal's peak 2000 frames past it;
                into arrays made once, as ours reuses its buffers
    open_ms     open the file and check it as ours does: a regular file,
                its chunks up to "data" within it, 16-bit PCM stereo

    wav_analysis_baseline.py <folder to write the recording in>
"""
import os
import stat
import struct
import sys
import timeit

import numpy as np

RATE = 48000
FRAMES = 10 * RATE


def recording():
    i = np.arange(FRAMES, dtype=np.int64)
    left = np.zeros(FRAMES, dtype=np.int16)
    left[5000:5048] = 26214
    tone = np.trunc(8000 * np.sin(2 * np.pi * 1000.0 * i[20000:] / RATE))
    left[20000:] = tone.astype(np.int16)
    seeds = np.empty(FRAMES, dtype=np.uint32)
    seed = 12345
    for k in range(FRAMES):  # the bench's generator, one step per frame
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        seeds[k] = seed
    right = ((seeds >> 16).astype(np.int32) // 8 - 4096).astype(np.int16)
    samples = np.empty(2 * FRAMES, dtype=np.int16)
    samples[0::2], samples[1::2] = left, right
    return samples


def write_wav(path, samples):
    data = samples.astype("<i2").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16) + b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


class Workspace:
    """The file's bytes, the samples and the channel, made once and reused by
    every call, as ours keeps its buffers from one recording to the next (a
    fresh 1.9 MB array on every call would cost numpy page faults that ours
    does not pay)."""

    def __init__(self, path):
        size = os.path.getsize(path)
        self.raw = bytearray(size)
        self.samples = np.empty(((size - 44) // 4, 2), dtype=np.int16)
        self.x = np.empty(self.samples.shape[0], dtype=np.float32)
        self.a = np.empty_like(self.x)


def read(path, work):
    with open(path, "rb") as f:
        got = f.readinto(work.raw)
    raw = memoryview(work.raw)[:got]
    if raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE" or struct.unpack("<HH", raw[20:24]) != (1, 2):
        raise ValueError("not 16-bit PCM stereo")
    rate, size = struct.unpack("<I", raw[24:28])[0], struct.unpack("<I", raw[40:44])[0]
    s = work.samples[:size // 4]
    np.copyto(s, np.frombuffer(raw, dtype="<i2", count=size // 2, offset=44).reshape(-1, 2))
    return rate, s


def first_at_or_below(values, sign, threshold, window):
    """The first index where sign * value <= threshold: within the window
    first (where a pulse ends), the rest only when it is not there."""
    for part in (values[:window], values):
        hits = sign * part <= threshold
        if hits.any():
            return int(np.argmax(hits))
    raise ValueError("the pulse runs into the end")


def pulse(path, work):
    rate, s = read(path, work)
    end = int(0.4 * rate)
    largest = s[1000:end].max(axis=0)
    s[:1000] = 0
    x, a = work.x[:s.shape[0]], work.a[:s.shape[0]]
    np.copyto(x, s[:, 0 if largest[0] > largest[1] else 1], casting="unsafe")
    x /= np.float32(32767)
    np.abs(x, out=a)
    position = 1000 + int(np.argmax(a[1000:int(0.45 * rate)]))
    sign = 1 if x[position] > 0 else -1
    threshold = 0.3 * sign * x[position]
    window = int(0.004 * rate) + 1
    k = position - first_at_or_below(x[position::-1], sign, threshold, window)
    m = position + first_at_or_below(x[position:], sign, threshold, window)
    width = m - k
    signal = max(float(a[min(position + int(0.2 * rate), len(a) - 1)]), float(a[m + 2000:].max()))
    return width, float(a[position]), signal


def open_header(path):
    """Ours: a regular file, the RIFF size and every chunk up to "data"
    within the file, then its format 16-bit PCM stereo at a rate."""
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        status = os.fstat(fd)
        size = status.st_size
        if not stat.S_ISREG(status.st_mode):
            return False
        riff = os.pread(fd, 12, 0)
        if riff[0:4] != b"RIFF" or riff[8:12] != b"WAVE" or struct.unpack("<I", riff[4:8])[0] + 8 > size:
            return False
        at, fmt = 12, None
        while at + 8 <= size:
            chunk, length = struct.unpack("<4sI", os.pread(fd, 8, at))
            if at + 8 + length > size:
                return False
            if chunk == b"fmt ":
                fmt = struct.unpack("<HHIIHH", os.pread(fd, 16, at + 8))
            if chunk == b"data":
                break
            at += 8 + length + (length & 1)
        return fmt is not None and fmt[0] == 1 and fmt[1] == 2 and fmt[2] > 0 and fmt[5] == 16
    finally:
        os.close(fd)


def median_ms(call, runs=11):
    times = sorted(timeit.repeat(call, repeat=runs, number=1))
    return times[len(times) // 2] * 1e3


def main():
    folder = sys.argv[1]
    path = os.path.join(folder, "bench.wav")
    write_wav(path, recording())
    os.chdir(folder)
    work = Workspace(path)
    width, _, _ = pulse(path, work)
    assert 24 <= width <= 192, width
    assert open_header(path)
    print("pulse_ms %.3f" % median_ms(lambda: pulse(path, work)))
    print("open_ms %.4f" % median_ms(lambda: open_header(path)))


if __name__ == "__main__":
    main()
