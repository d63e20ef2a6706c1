#!/usr/bin/env python3
"""Finds the separate sounds in a mix that OpenAL Soft's wave-file backend recorded (16-bit PCM) and
checks them against the expected ones: one line per sound, in order, its pitch in Hz. A sound is a
stretch of 10 ms windows above a level, ended by 100 ms of quiet; its pitch is measured from the zero
crossings of its first channel and must lie within a factor of 1.4 of the expected pitch.

    mix_sounds.py MIX.wav EXPECTED     exit status 0 when they match"""
import array
import struct
import sys

LEVEL = 1000       # peak of a 10 ms window that counts as sound (full scale is 32767)
QUIET_WINDOWS = 10  # 100 ms of quiet end a sound
PITCH_FACTOR = 1.4


def read_wave(path):
    """Sample rate, channels and the samples of the first channel of a 16-bit PCM wave file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a wave file")
    pos, rate, channels, samples = 12, 0, 0, None
    while pos + 8 <= len(data):
        kind, length = struct.unpack_from("<4sI", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if bits != 16:
                raise ValueError("%d bits per sample" % bits)
        elif kind == b"data":
            samples = array.array("h", body[:len(body) // 2 * 2])
        pos += 8 + length + (length & 1)
    if samples is None or not channels:
        raise ValueError("no sound data")
    return rate, samples[::channels]


def sounds(rate, samples):
    """(start in seconds, pitch in Hz) of every separate sound."""
    window = rate // 100
    found, start, quiet = [], None, 0
    for w in range(len(samples) // window + 1):
        part = samples[w * window:(w + 1) * window]
        loud = len(part) > 0 and max(abs(v) for v in part) >= LEVEL
        if loud:
            if start is None:
                start = w
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet == QUIET_WINDOWS or w == len(samples) // window:
                found.append((start, w - quiet + 1))
                start = None
    if start is not None:
        found.append((start, len(samples) // window + 1))
    result = []
    for first, end in found:
        part = samples[first * window:end * window]
        crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
        result.append((first * window / rate, crossings / 2 / (len(part) / rate)))
    return result


def main():
    try:
        rate, samples = read_wave(sys.argv[1])
    except (OSError, ValueError, struct.error) as e:
        print("cannot read the mix: %s" % e)
        return 1
    with open(sys.argv[2]) as f:
        expected = [float(line) for line in f if line.strip()]
    heard = sounds(rate, samples)
    text = ", ".join("%.0f Hz at %.2f s" % (pitch, at) for at, pitch in heard) or "nothing"
    if len(heard) != len(expected) or any(
            not (want / PITCH_FACTOR <= pitch <= want * PITCH_FACTOR) for want, (_, pitch) in zip(expected, heard)):
        print("heard %s; expected %s" % (text, ", ".join("%.0f Hz" % p for p in expected)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
