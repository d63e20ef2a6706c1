#!/usr/bin/env python3
"""Synthesises the demo's sounds: a rising chime for a caught star (WAV) and a short looping tune
for the background music (a standard MIDI file). Run once; the files are committed in examples/demo."""
import math, os, struct, wave

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "demo")
RATE = 22050


def chime(path):
    """Two quick notes a fifth apart, each with a soft attack and an exponential decay."""
    frames = []
    for start, freq in ((0.0, 880.0), (0.07, 1318.5)):
        n0 = int(start * RATE)
        for i in range(int(0.25 * RATE)):
            t = i / RATE
            env = min(1.0, t / 0.005) * math.exp(-t * 14)
            v = env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t))
            k = n0 + i
            while len(frames) <= k:
                frames.append(0.0)
            frames[k] += 0.35 * v
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, v)) * 32767)) for v in frames))


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def tune(path):
    """A calm eight-bar melody over a bass line, 96 ticks a quarter note at 100 beats a minute."""
    melody = [72, 74, 76, 79, 76, 74, 72, 67, 69, 72, 74, 76, 74, 72, 69, 72]
    bass = [48, 43, 45, 41, 48, 43, 41, 43]
    events = []  # (tick, bytes)
    for i, note in enumerate(melody):
        events.append((i * 96, bytes([0x90, note, 80])))
        events.append((i * 96 + 90, bytes([0x80, note, 0])))
    for i, note in enumerate(bass):
        events.append((i * 192, bytes([0x91, note, 70])))
        events.append((i * 192 + 180, bytes([0x81, note, 0])))
    events.sort(key=lambda e: e[0])
    track = bytearray()
    track += b"\x00\xff\x51\x03" + (600000).to_bytes(3, "big")  # 100 bpm
    track += b"\x00\xc0\x0b" + b"\x00\xc1\x20"  # vibraphone, acoustic bass
    last = 0
    for tick, data in events:
        track += var_len(tick - last) + data
        last = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


chime(os.path.join(HERE, "chime.wav"))
tune(os.path.join(HERE, "music.mid"))
