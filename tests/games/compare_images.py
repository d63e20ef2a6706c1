#!/usr/bin/env python3
"""Compares two Windows bitmap files (24 or 32 bits per pixel) pixel by pixel: the sizes must match
and no colour channel may differ by more than the tolerance. Exit status 0 when they match."""
import struct
import sys


def read_bmp(path):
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


def main():
    expected, actual = sys.argv[1], sys.argv[2]
    tolerance = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    try:
        ew, eh, erows = read_bmp(expected)
        aw, ah, arows = read_bmp(actual)
    except (OSError, ValueError, struct.error) as e:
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
