#!/usr/bin/env python3
"""Converts an uncompressed 8-, 24- or 32-bit .bmp file into a .png (RGB).

Usage: bmp_to_png.py IN.bmp OUT.png [SCALE]
SCALE (a whole number, default 1) repeats every pixel, for looking at small
bitmaps. Only the standard library is used.
"""
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a .bmp file")
    bits_offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, _planes, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if compression not in (0, 3) or bpp not in (8, 24, 32):
        raise SystemExit(f"{path}: only uncompressed 8, 24 or 32-bit bitmaps are read")
    colours_used = struct.unpack_from("<I", data, 14 + 32)[0]
    palette = []
    if bpp == 8:
        count = colours_used or 256
        base = 14 + header_size
        palette = [data[base + 4 * i: base + 4 * i + 3][::-1] for i in range(count)]
    bottom_up = height > 0
    height = abs(height)
    stride = (width * bpp // 8 + 3) & ~3
    rows = []
    for r in range(height):
        src = bits_offset + stride * ((height - 1 - r) if bottom_up else r)
        line = data[src: src + stride]
        if bpp == 8:
            rows.append(b"".join(palette[i] for i in line[:width]))
        else:
            step = bpp // 8
            rows.append(b"".join(line[x * step: x * step + 3][::-1] for x in range(width)))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path + ".part", "wb") as f:
        f.write(png)
    import os
    os.replace(path + ".part", path)


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    width, height, rows = read_bmp(sys.argv[1])
    scale = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    if scale > 1:
        rows = [b"".join(row[3 * x: 3 * x + 3] * scale for x in range(width)) for row in rows for _ in range(scale)]
        width, height = width * scale, height * scale
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
