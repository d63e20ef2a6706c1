#!/usr/bin/env python3
"""Compares two pictures, each a Windows bitmap file (24 or 32 bits per pixel) or a PNG file (8 bits
per channel, RGB or RGBA), pixel by pixel: the sizes must match and no colour channel may differ by
more than the tolerance. Exit status 0 when they match.

    compare_images.py EXPECTED ACTUAL [TOLERANCE]
    compare_images.py --png BITMAP PNG      writes the bitmap's picture as a PNG file"""
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_bmp(path):
    """Width, height and rows from the top, each a list of (blue, green, red)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError("not a Windows bitmap file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits not in (24, 32):
        raise ValueError("%d bits per pixel" % bits)
    top_down = height < 0
    height = abs(height)
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + y * stride
        row = [tuple(data[start + x * step:start + x * step + 3]) for x in range(width)]
        rows.append(row)
    if not top_down:
        rows.reverse()
    return width, height, rows


def unfilter(kind, line, prior, bpp):
    """Undoes one PNG scanline filter in place (line and prior are bytearrays of one row)."""
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        if kind == 1:
            line[i] = (line[i] + a) & 0xFF
        elif kind == 2:
            line[i] = (line[i] + b) & 0xFF
        elif kind == 3:
            line[i] = (line[i] + (a + b) // 2) & 0xFF
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        elif kind != 0:
            raise ValueError("unknown PNG filter %d" % kind)


def read_png(path):
    """The same as read_bmp, for a non-interlaced 8-bit RGB or RGBA PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if header is None:
        raise ValueError("PNG without a header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("PNG kind not read here (depth %d, colour type %d)" % (depth, colour))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prior = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        line = bytearray(raw[start + 1:start + 1 + stride])
        unfilter(raw[start], line, prior, bpp)
        rows.append([(line[x * bpp + 2], line[x * bpp + 1], line[x * bpp]) for x in range(width)])
        prior = line
    return width, height, rows


def read_picture(path):
    with open(path, "rb") as f:
        signature = f.read(8)
    return read_png(path) if signature == PNG_SIGNATURE else read_bmp(path)


def write_png(path, width, height, rows):
    """An RGB PNG of rows from the top in (blue, green, red), each row filtered by its left neighbour."""
    raw = bytearray()
    for row in rows:
        line = bytes(channel for b, g, r in row for channel in (r, g, b))
        raw.append(1)
        raw += bytes((line[i] - (line[i - 3] if i >= 3 else 0)) & 0xFF for i in range(len(line)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--png":
        write_png(sys.argv[3], *read_bmp(sys.argv[2]))
        return 0
    expected, actual = sys.argv[1], sys.argv[2]
    tolerance = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    try:
        ew, eh, erows = read_picture(expected)
        aw, ah, arows = read_picture(actual)
    except (OSError, ValueError, struct.error, zlib.error) as e:
        print("cannot read: %s" % e)
        return 1
    if (ew, eh) != (aw, ah):
        print("size %dx%d, expected %dx%d" % (aw, ah, ew, eh))
        return 1
    bad = 0
    first = None
    for y in range(eh):
        for x in range(ew):
            if max(abs(a - b) for a, b in zip(erows[y][x], arows[y][x])) > tolerance:
                bad += 1
                if first is None:
                    first = (x, y, erows[y][x], arows[y][x])
    if bad:
        x, y, e, a = first
        print("%d pixels differ; first at (%d, %d): BGR %s, expected %s" % (bad, x, y, a, e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
