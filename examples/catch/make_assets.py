#!/usr/bin/env python3
"""Makes the pictures and sounds of the catch game: plain shapes and short tones."""
import math
import struct
import wave
import zlib


def png(name, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def tone(name, freqs, seconds=0.15, rate=22050):
    with wave.open(name, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        n = int(seconds * rate)
        samples = []
        for i in range(n):
            freq = freqs[min(len(freqs) - 1, i * len(freqs) // n)]
            fade = 1 - i / n
            samples.append(int(12000 * fade * math.sin(2 * math.pi * freq * i / rate)))
        f.writeframes(struct.pack("<%dh" % n, *samples))


def basket(x, y):
    edge = x < 3 or x > 44 or y > 9
    return (139, 90, 43, 255) if edge or (x + y) % 4 < 2 else (181, 130, 70, 255)


def fruit(x, y):
    d = math.hypot(x - 7.5, y - 8.5)
    if y < 3 and 7 <= x <= 8:
        return (60, 140, 40, 255)
    return (220, 40, 40, 255) if d < 6.5 else (0, 0, 0, 0)


png("basket.png", 48, 12, basket)
png("fruit.png", 16, 16, fruit)
png("ground.png", 32, 32, lambda x, y: (40, 110, 40, 255) if (x // 8 + y // 8) % 2 else (50, 130, 50, 255))
tone("catch.wav", [660, 880])
tone("miss.wav", [220, 160], 0.25)
