#!/usr/bin/env python3
"""Draws the demo's pictures and its sound (run once; the files are committed beside it)."""
import math, os, struct, wave, zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(name, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def gif(name, w, h, palette, frames):
    """frames: lists of w*h palette indices; index 0 is transparent."""
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0) + b"".join(bytes(c) for c in palette)
    for idx in frames:
        out += b"\x21\xf9\x04\x05\x0a\x00\x00\x00"  # keep the frame, 0.1 s, index 0 transparent
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        # 3-bit literal codes with a clear code after every two, so the code size never grows.
        codes = [4]
        for i, v in enumerate(idx):
            if i and i % 2 == 0:
                codes.append(4)
            codes.append(v)
        codes.append(5)
        data, bits, nbits = bytearray(), 0, 0
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits)
        out += b"\x02" + b"".join(bytes((len(data[i:i + 255]),)) + bytes(data[i:i + 255])
                                  for i in range(0, len(data), 255)) + b"\0"
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out + b"\x3b")


# Loading picture and progress bars.
def loading(x, y):
    if x < 2 or y < 2 or x > 157 or y > 57:
        return (250, 210, 60, 255)
    t = y / 60
    star = (x * 7 + y * 13) % 61 == 0
    return (255, 255, 255, 255) if star else (int(20 + 30 * t), int(20 + 20 * t), int(60 + 80 * t), 255)


png("loading.png", 160, 60, loading)
png("bar_back.png", 140, 8, lambda x, y: (40, 40, 60, 255))
png("bar_front.png", 140, 8, lambda x, y: (250, 210, 60 + y * 20, 255))


# The player's ship, two frames (the flame flickers).
def ship(frame):
    def px(x, y):
        cx = 7.5
        if y < 12 and abs(x - cx) <= y / 2 + 0.5:
            return (90, 200, 255, 255) if abs(x - cx) > 1.5 else (230, 250, 255, 255)
        if 12 <= y < 12 + 2 + 2 * frame and abs(x - cx) < 2:
            return (255, 140, 40, 255)
        return (0, 0, 0, 0)
    return px


png("player_0.png", 16, 16, ship(0))
png("player_1.png", 16, 16, ship(1))

# A star in two frames, as an animated GIF with a transparent colour.
def star(frame):
    idx = []
    for y in range(9):
        for x in range(9):
            dx, dy = abs(x - 4), abs(y - 4)
            if dx + dy <= 1:
                idx.append(2)
            elif (dx == 0 or dy == 0) and dx + dy <= 4 - frame:
                idx.append(1)
            elif dx == dy == 1 + frame:
                idx.append(3)
            else:
                idx.append(0)
    return idx


gif("star.gif", 9, 9, [(0, 0, 0), (255, 220, 60), (255, 255, 255), (255, 150, 40)], [star(0), star(1)])

# A brick for the walls: opaque.
png("wall.png", 16, 16, lambda x, y: (70, 70, 80, 255) if y % 8 == 7 or (x + (y // 8) * 8) % 16 == 0
    else (150, 80, 60, 255))


# Space: dark blue with scattered stars, tiled over the room.
def space(x, y):
    h = (x * 374761393 + y * 668265263) & 0xFFFF
    if h % 97 == 0:
        return (255, 255, 230, 255)
    return (8, 10, 30 + y // 4, 255)


png("space.png", 64, 64, space)
# Two ground tiles of 16 x 16: grass and dirt.
png("ground.png", 32, 16, lambda x, y: ((60, 170, 60, 255) if y < 4 else (110, 80, 50, 255)) if x < 16
    else (110, 80, 50, 255) if (x + y) % 5 else (90, 60, 40, 255))

# The title splash: the game's name in blocky letters over a starry sky, with the ship below.
GLYPHS = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    " ": ["00000"] * 7,
}


def title_pixel(x, y, text="STAR CATCHER", cell=4, top=60):
    left = (320 - (len(text) * 6 - 1) * cell) // 2
    gx, gy = (x - left) // cell, (y - top) // cell
    if 0 <= gy < 7 and 0 <= gx < len(text) * 6 and gx % 6 < 5 and x >= left:
        if GLYPHS[text[gx // 6]][gy][gx % 6] == "1":
            return (250, 210, 60 + gy * 20, 255)
    sx, sy = x - 152, y - 150
    if 0 <= sx < 16 and 0 <= sy < 16:
        p = ship(0)(sx, sy)
        if p[3]:
            return p
    t = y / 240
    if (x * 31 + y * 17) % 97 == 0:
        return (255, 255, 255, 255)
    return (int(10 + 20 * t), int(10 + 15 * t), int(40 + 70 * t), 255)


png("title.png", 320, 240, title_pixel)
# A short rising blip.
with wave.open(os.path.join(HERE, "pickup.wav"), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(11025)
    n = 1600
    w.writeframes(bytes(int(128 + 90 * (1 - i / n) * math.sin(2 * math.pi * (600 + i) * i / 11025)) for i in range(n)))
