#!/usr/bin/env python3
"""Draws a sheet of all 256 glyphs of each built-in font to a PNG, so that a change to the
fonts can be checked by eye against code page 437.

    python3 runtime/video/fonts/font_sheet.py OUT-DIR [SCALE]

writes font16.png, font8.png and font14.png: a 16 x 16 grid, row = high hex digit, column
= low hex digit, each glyph white on black in a grey-framed cell, the digits along the top
and the left drawn with the font itself.
"""
import os
import re
import struct
import sys
import zlib

FONTS = [("font16", 16), ("font8", 8), ("font14", 14)]


def read_fonts(path):
    """{array name: [256 glyphs of bytes]} from the generated builtin_fonts.cpp."""
    text = open(path, encoding="utf-8").read()
    fonts = {}
    for name, height in FONTS:
        body = text.split(f"const uint8_t {name}[", 1)[1].split("};", 1)[0].split("=", 1)[1]
        body = re.sub(r"//[^\n]*", "", body)  # the comments name each code in hex too
        rows = [int(v, 16) for v in re.findall(r"0x([0-9A-F]{2})", body)]
        if len(rows) != 256 * height:
            sys.exit(f"{name}: {len(rows)} bytes, expected {256 * height}")
        fonts[name] = [bytes(rows[g * height:(g + 1) * height]) for g in range(256)]
    return fonts


def write_png(path, pixels):
    """pixels: list of rows of (r, g, b)."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def sheet(glyphs, height, scale):
    cell_w, cell_h = 8 * scale + 2, height * scale + 2  # one grey pixel of frame each side
    width, full = (17 * cell_w), (17 * cell_h)
    black, white, grey, blue = (0, 0, 0), (255, 255, 255), (90, 90, 90), (120, 170, 255)
    pixels = [[black] * width for _ in range(full)]

    def put(glyph, cx, cy, ink, frame):
        x0, y0 = cx * cell_w, cy * cell_h
        for y in range(cell_h):
            for x in range(cell_w):
                if frame and (x in (0, cell_w - 1) or y in (0, cell_h - 1)):
                    pixels[y0 + y][x0 + x] = grey
        for r, bits in enumerate(glyph):
            for i in range(8):
                if bits & (0x80 >> i):
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[y0 + 1 + r * scale + dy][x0 + 1 + i * scale + dx] = ink

    digits = "0123456789ABCDEF"
    for n, d in enumerate(digits):
        put(glyphs[ord(d)], n + 1, 0, blue, False)
        put(glyphs[ord(d)], 0, n + 1, blue, False)
    for code in range(256):
        put(glyphs[code], code % 16 + 1, code // 16 + 1, white, True)
    return pixels


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    scale = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    here = os.path.dirname(os.path.abspath(__file__))
    fonts = read_fonts(os.path.join(here, "builtin_fonts.cpp"))
    os.makedirs(out, exist_ok=True)
    for name, height in FONTS:
        write_png(os.path.join(out, f"{name}.png"), sheet(fonts[name], height, scale))


if __name__ == "__main__":
    main()
