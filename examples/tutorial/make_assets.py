#!/usr/bin/env python3
"""Makes the pictures and sounds of the tutorial game (docs/tutorial.md): a smiling hero, a spinning
coin in four frames, a ghost, and two short sounds. Run once; the files are committed beside it."""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(name, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def sound(name, notes, seconds, rate=22050):
    """notes: frequencies played one after another over the sound's length, fading out."""
    n = int(seconds * rate)
    samples = []
    for i in range(n):
        freq = notes[min(len(notes) - 1, i * len(notes) // n)]
        fade = 1 - i / n
        samples.append(int(14000 * fade * math.sin(2 * math.pi * freq * i / rate)))
    with wave.open(os.path.join(HERE, name), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(struct.pack("<%dh" % n, *samples))


CLEAR = (0, 0, 0, 0)


def hero(x, y):
    d = math.hypot(x - 15.5, y - 15.5)
    if d > 14.5:
        return CLEAR
    if d > 13:
        return (30, 60, 120, 255)
    if (math.hypot(x - 10.5, y - 12) < 2.2) or (math.hypot(x - 20.5, y - 12) < 2.2):
        return (20, 20, 30, 255)
    u = (x - 15.5) / 7
    if abs(u) <= 1 and abs(y - (18 + 3.5 * (1 - u * u))) < 1.1:  # the smile
        return (20, 20, 30, 255)
    return (90, 170, 255, 255)


def coin(x, y):
    frame, cx = divmod(x, 16)
    half = [6.5, 4.5, 1.5, 4.5][frame]  # the coin turns: its width shrinks and grows again
    dx, dy = (cx - 7.5) / half, (y - 7.5) / 6.5
    if dx * dx + dy * dy > 1:
        return CLEAR
    return (255, 245, 160, 255) if dx * dx + dy * dy < 0.35 and frame != 2 else (235, 180, 30, 255)


def ghost(x, y):
    body = (x - 15.5) ** 2 / 14.5 ** 2 + (y - 14) ** 2 / 13 ** 2 < 1 or (y >= 14 and 1 <= x <= 30)
    if not body or (y >= 28 and (x // 5) % 2):
        return CLEAR
    if 9 <= y <= 14 and (8 <= x <= 12 or 19 <= x <= 23):
        return (255, 255, 255, 255) if y < 12 or x in (9, 10, 20, 21) else (30, 0, 0, 255)
    return (220, 50, 60, 255)


png("player.png", 32, 32, hero)
png("coin.png", 64, 16, coin)
png("enemy.png", 32, 32, ghost)
sound("coin.wav", [988, 1319], 0.2)
sound("hurt.wav", [300, 200, 120], 0.35)
