#!/usr/bin/env python3
"""Writes test images with nothing but Python's zlib and struct, so the engine's decoder
is checked against an encoder nobody here wrote into the engine.

    write_image.py png OUT WIDTH HEIGHT CHANNELS BITDEPTH RAW
    write_image.py bmp OUT WIDTH HEIGHT RAW          (RAW: RGB, 3 bytes a pixel)
    write_image.py hdr OUT WIDTH HEIGHT RAW          (RAW: RGBE, 4 bytes a pixel)
    write_image.py ppm OUT WIDTH HEIGHT RAW          (RAW: RGB, 3 bytes a pixel)

RAW is a file of pixels, top row first, left to right. For 16-bit PNGs every sample takes
two bytes, most significant first, as PNG stores them.
"""
import struct
import sys
import zlib

PNG_COLOR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}  # channels -> grey, grey+alpha, RGB, RGBA


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(out, width, height, channels, bitdepth, raw):
    row = width * channels * bitdepth // 8
    assert len(raw) == row * height, "raw pixel size does not match"
    # Filter type 0 (none) on every row.
    scanlines = b"".join(b"\x00" + raw[y * row:(y + 1) * row] for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, bitdepth, PNG_COLOR_TYPES[channels], 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"IDAT", zlib.compress(scanlines, 9)) + png_chunk(b"IEND", b""))
    open(out, "wb").write(data)


def write_bmp(out, width, height, raw):
    assert len(raw) == width * height * 3
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(height)):  # BMP stores the bottom row first
        for x in range(width):
            r, g, b = raw[(y * width + x) * 3:(y * width + x) * 3 + 3]
            pixels += bytes((b, g, r))
        pixels += b"\x00" * (stride - width * 3)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    open(out, "wb").write(header + info + bytes(pixels))


def write_hdr(out, width, height, raw):
    assert len(raw) == width * height * 4
    # Flat (not run-length encoded) scanlines, top row first.
    header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y {} +X {}\n".format(height, width)
    open(out, "wb").write(header.encode("ascii") + raw)


def write_ppm(out, width, height, raw):
    assert len(raw) == width * height * 3
    open(out, "wb").write("P6\n{} {}\n255\n".format(width, height).encode("ascii") + raw)


def main(argv):
    kind, out = argv[1], argv[2]
    width, height = int(argv[3]), int(argv[4])
    if kind == "png":
        channels, bitdepth = int(argv[5]), int(argv[6])
        write_png(out, width, height, channels, bitdepth, open(argv[7], "rb").read())
    elif kind == "bmp":
        write_bmp(out, width, height, open(argv[5], "rb").read())
    elif kind == "hdr":
        write_hdr(out, width, height, open(argv[5], "rb").read())
    elif kind == "ppm":
        write_ppm(out, width, height, open(argv[5], "rb").read())
    else:
        raise SystemExit("unknown image kind " + kind)


if __name__ == "__main__":
    main(sys.argv)
