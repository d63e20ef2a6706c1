#!/usr/bin/env python3
"""Writes the small binary files of the builder's test project (run once; the results are committed)."""
import struct, wave, zlib, os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "full")


def png(path, w, h, pixels):
    """pixels: list of rows of (r, g, b, a)."""
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp24(path, w, h, pixels):
    row = (w * 3 + 3) & ~3
    data = b""
    for y in reversed(range(h)):
        line = b"".join(bytes((b, g, r)) for (r, g, b) in pixels[y])
        data += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def gif(path, w, h, palette, frames):
    """frames: (left, top, fw, fh, indices, transparent index or None, disposal)."""
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0)  # global table of 4 colours
    out += b"".join(bytes(c) for c in palette)
    for left, top, fw, fh, idx, transp, disposal in frames:
        flags = (disposal << 2) | (1 if transp is not None else 0)
        out += b"\x21\xf9\x04" + bytes((flags,)) + b"\0\0" + bytes((transp or 0,)) + b"\0"
        out += b"\x2c" + struct.pack("<HHHHB", left, top, fw, fh, 0)
        # Literal codes of 3 bits with a clear code after every two, so the code size never grows.
        codes, bits, nbits = [4], 0, 0
        for i, v in enumerate(idx):
            if i and i % 2 == 0:
                codes.append(4)
            codes.append(v)
        codes.append(5)
        data = bytearray()
        for c in codes:
            bits |= c << nbits
            nbits += 3
            while nbits >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        if nbits:
            data.append(bits & 0xFF)
        out += b"\x02"
        for i in range(0, len(data), 255):
            out += bytes((len(data[i:i + 255]),)) + bytes(data[i:i + 255])
        out += b"\0"
    with open(path, "wb") as f:
        f.write(out + b"\x3b")


os.makedirs(HERE, exist_ok=True)
T, R, G, B = (0, 0, 0, 0), (255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)
png(os.path.join(HERE, "ball.png"), 5, 3, [[T, R, R, T, T], [R, G, G, R, T], [T, R, R, T, T]])
png(os.path.join(HERE, "bar_back.png"), 8, 2, [[(40, 40, 40, 255)] * 8] * 2)
png(os.path.join(HERE, "bar_front.png"), 8, 2, [[(0, 200, 0, 255)] * 8] * 2)
png(os.path.join(HERE, "loading.png"), 6, 4, [[(x * 40, y * 60, 128, 255) for x in range(6)] for y in range(4)])
bmp24(os.path.join(HERE, "sky.bmp"), 8, 4, [[(0, 0, 255 - y * 30)] * 8 for y in range(4)])
bmp24(os.path.join(HERE, "block.bmp"), 3, 3, [[(255, 0, 255), (9, 9, 9), (255, 0, 255)],
                                              [(9, 9, 9), (9, 9, 9), (9, 9, 9)],
                                              [(255, 0, 255), (9, 9, 9), (255, 0, 255)]])
gif(os.path.join(HERE, "anim.gif"), 3, 2, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)],
    [(0, 0, 3, 2, [0] * 6, None, 1), (0, 1, 1, 1, [1], None, 3), (1, 0, 1, 1, [2], None, 2),
     (0, 0, 3, 2, [3, 3, 3, 3, 3, 1], 3, 0)])
with wave.open(os.path.join(HERE, "beep.wav"), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(1)
    w.setframerate(8000)
    w.writeframes(bytes((128 + (40 if (i // 8) % 2 else -40)) for i in range(400)))
