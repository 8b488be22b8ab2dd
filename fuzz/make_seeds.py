#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The polygon and text-input targets read their input with libFuzzer's FuzzedDataProvider:
integers come from the end of the data (most significant byte first, as many bytes as the
range needs, then reduced modulo the range), strings from the front. `Provider` below builds
inputs in that layout, so each seed is a chosen, meaningful case rather than noise.

usage: fuzz/make_seeds.py   (rewrites the seeds; the committed ones came from it)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


class Provider:
    """Builds an input that FuzzedDataProvider reads back as the values given, in order."""

    def __init__(self):
        self.front = bytearray()
        self.tail = []  # bytes in the order they are consumed (from the end backwards)

    def integral(self, value, lo, hi, bits=32):
        assert lo <= value <= hi, (value, lo, hi)
        span, offset, count = hi - lo, 0, 0
        while offset < bits and (span >> offset) > 0:
            count += 1
            offset += 8
        r = value - lo
        self.tail.extend((r >> (8 * (count - 1 - i))) & 0xFF for i in range(count))
        return self

    def byte(self, value):
        return self.integral(value, 0, 255, 8)

    def boolean(self, value):
        return self.byte(1 if value else 0)

    def int32(self, value):
        return self.integral(value, INT32_MIN, INT32_MAX)

    def string(self, text):
        # A backslash followed by anything else ends the string; two backslashes are one.
        self.front += bytes(text).replace(b"\\", b"\\\\") + b"\\x"
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.tail))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- texture.bmp -------------------------------------------------------------------------

def bmp(width, height, pixels=None, width_high=0, colours=None):
    """An 8-bit BMP with a 256-entry colour table and bottom-up rows of `width` bytes."""
    if pixels is None:
        pixels = bytes((x * 3 + y * 5) & 0xFF for y in range(height) for x in range(width))
    if colours is None:
        colours = [(i, 255 - i, (i * 7) & 0xFF) for i in range(256)]  # blue, green, red
    table = b"".join(bytes((b, g, r, 0)) for b, g, r in colours)
    size = 1078 + len(pixels)
    header = b"BM" + struct.pack("<IHHI", size, 0, 0, 1078)
    info = struct.pack("<IHHHHHHIIiiII", 40, width, width_high, height, 0, 1, 8, 0, len(pixels),
                       2835, 2835, 256, 0)
    return header + info + table + pixels


def texture_seeds():
    write("fuzz_texture", "small-8x4.bmp", bmp(8, 4))
    write("fuzz_texture", "wide-640x2.bmp", bmp(640, 2))
    write("fuzz_texture", "width-high-bits.bmp", bmp(16, 2, width_high=1))  # width 65536 + 16
    write("fuzz_texture", "no-pixels-0x5.bmp", bmp(0, 5))
    write("fuzz_texture", "no-pixels-5x0.bmp", bmp(5, 0))
    write("fuzz_texture", "one-short.bmp", bmp(8, 4)[:-1])  # the last pixel reads as 0x1A
    # One byte short after a data byte 0x1A: the read past the end is the second 0x1A.
    write("fuzz_texture", "short-after-1a.bmp", bmp(4, 2, pixels=bytes(6) + b"\x1a\x00")[:-1])
    write("fuzz_texture", "header-only.bmp", bmp(8, 4)[:1078])
    write("fuzz_texture", "cut-in-table.bmp", bmp(8, 4)[:300])
    write("fuzz_texture", "tall-2x1200.bmp", bmp(2, 1200))  # more rows than the 480 of a full texture
    write("fuzz_texture", "empty.bmp", b"")
    # A whole texture's header without its rows: the mutator makes the rows (a whole file
    # would be 300 KB in the repository).
    write("fuzz_texture", "texture-640x480-no-rows.bmp", bmp(640, 480)[:1078])


# --- DrawPolygon ---------------------------------------------------------------------------

NEAR, MEDIUM, ANY, EDGE = range(4)


def polygon(p, vertices, mode, origin=None, levels=None, lit_shadow=(140, 60), shadow_third=-1):
    """One polygon as polygon_fuzz.cpp's makePolygon reads it. `vertices` holds
    (x, y, u, v) per vertex with x and y in the 'near' range -200..680."""
    if origin is None:
        p.boolean(True).int32(0).int32(0)
    else:
        p.boolean(False).integral(origin[0], -100, 580).integral(origin[1], -100, 580)
    p.integral(len(vertices), 3, 8)
    p.int32(0)  # TexCoords[0], not read
    p.integral(1, 0, 7)  # texture coordinates inside the texture
    for x, y, u, v in vertices:
        for c in (x, y):
            p.integral(NEAR, 0, 3).integral(c, -200, 680)
        p.integral(u, 0, 639).integral(v, 0, 479)
    p.integral(1, 0, 7)  # levels inside the table
    if mode == "shaded":
        p.integral(0, 0, 2)
        for k in range(len(vertices)):
            p.integral(levels[k], 0, 191)
    elif mode == "solid":
        p.integral(1, 0, 2)
        for _ in vertices:
            p.int32(255)
        p.integral(255, 0, INT32_MAX)
    else:
        p.integral(2, 0, 2)
        for _ in vertices:
            p.int32(0)
        p.integral(lit_shadow[0], 0, 191).integral(lit_shadow[1], 0, 191)
        p.integral(shadow_third, INT32_MIN, -1)
    return p


def frame(seed=7, shadow_share=40):
    return Provider().byte(seed).byte(shadow_share)


def polygon_seeds():
    tile = [(0, 0, 0, 378), (63, 0, 63, 378), (63, 64, 63, 441), (0, 64, 0, 441)]
    write("fuzz_polygon", "backdrop-tile", polygon(frame(), tile, "shadow", origin=(128, 192)).data())
    face = [(-20, -30, 100, 50), (25, -28, 140, 50), (30, 20, 140, 90), (-22, 25, 100, 90)]
    write("fuzz_polygon", "torus-face", polygon(frame(), face, "shaded", origin=(240, 240),
                                                levels=[10, 80, 189, 120]).data())
    shadow = [(-60, -10, 0, 0), (70, -15, 0, 0), (75, 40, 0, 0), (-65, 45, 0, 0)]
    p = polygon(frame(shadow_share=0), shadow, "solid", origin=(240, 240))
    polygon(p, tile, "shadow", origin=(200, 200))  # a tile over the fresh shadow
    write("fuzz_polygon", "shadow-then-tile", p.data())
    flat = [(10, 50, 0, 0), (300, 50, 639, 0), (150, 50, 300, 479)]
    write("fuzz_polygon", "one-row", polygon(frame(), flat, "shaded", origin=(0, 0), levels=[1, 2, 3]).data())
    star = [(240, -150, 0, 0), (300, 600, 639, 479), (-150, 200, 0, 479), (650, 180, 639, 0),
            (160, 640, 320, 240), (330, 100, 10, 10), (-100, 500, 5, 400), (600, -100, 600, 5)]
    write("fuzz_polygon", "eight-crossing-star", polygon(frame(), star, "shaded", origin=(0, 0),
                                                         levels=[0, 191, 50, 100, 150, 20, 70, 120]).data())
    # A zoomed-in face: vertices far outside the frame, two beyond the 16.16 range.
    p = frame().boolean(True).int32(240).int32(240).integral(4, 3, 8).int32(0).integral(1, 0, 7)
    for x, y in ((-30000, -31000), (40000, -500), (2**31 - 1000, 2**30), (-2**31, 30000)):
        p.integral(ANY, 0, 3).int32(x).integral(ANY, 0, 3).int32(y)
        p.integral(5, 0, 639).integral(5, 0, 479)
    p.integral(1, 0, 7).integral(1, 0, 2)
    for _ in range(4):
        p.int32(255)
    p.integral(0, 0, INT32_MAX)
    write("fuzz_polygon", "beyond-16-16", p.data())


# --- number text and keys ---------------------------------------------------------------

(FILL, READ_DECIMAL, READ_HEX, READ_REAL, READ_CHAR, REREAD, DECIMAL_ROUND, HEX_ROUND, WRITE_REAL,
 TYPE, KEY_CODE, SINGLE_KEY, LINE_CHAR, OPEN_CONSOLE, OPEN_KEYS, KEY_WAITING, CAPTURE) = range(17)


def step(p, s):
    return p.integral(s, 0, 16, 8)


def text_input_seeds():
    p = Provider()
    for text, reader in ((b"12a", READ_DECIMAL), (b"-x5 --5", READ_DECIMAL), (b"12_3g", READ_HEX),
                         (b"123456789", READ_HEX), (b"1_000.5", READ_REAL), (b"-1.5e-3", READ_REAL),
                         (b".5", READ_REAL), (b"1e999999999", READ_REAL)):
        step(p, FILL).string(text)
        step(p, reader)
        step(p, REREAD)
        step(p, READ_CHAR)
    write("fuzz_text_input", "numbers", p.data())

    p = Provider()
    for n in (0, -1, INT32_MIN, INT32_MAX, 0x1A):
        step(p, DECIMAL_ROUND).int32(n)
        step(p, HEX_ROUND).integral(4, 0, 8).int32(n)
    for f1, f2 in ((5, 5), (0, 5), (-1, 5), (20, 2), (5, 0), (5, -3)):
        # A probability (a 64-bit fraction) as the value: 0.3 of the way to 1.
        step(p, WRITE_REAL).integral(f1, -20, 40).integral(f2, -20, 40).boolean(False)
        p.integral(int(0.3 * 2**64), 0, 2**64 - 1, 64)
    write("fuzz_text_input", "round-trips", p.data())

    p = Provider()
    keys = b"\x1b[A\x1b[B\x1b[D\x1b[C\x1b[[A\x1b[24~\x1b+-=\r\x7f"
    step(p, TYPE).string(keys)
    for _ in range(12):
        step(p, KEY_CODE)
    step(p, TYPE).string(b"\x1b[A\x1b[Px\x1b")
    for _ in range(5):
        step(p, SINGLE_KEY)
    write("fuzz_text_input", "keys", p.data())

    p = Provider()
    step(p, TYPE).string(b"12\x7f3\r\x01\x7f" + b"y" * 60)
    step(p, TYPE).string(b"z" * 60 + b"\x1b[A\n")
    for _ in range(8):
        step(p, LINE_CHAR)
    step(p, OPEN_CONSOLE)
    step(p, CAPTURE).boolean(True)
    step(p, TYPE).string(b"\x03")
    step(p, SINGLE_KEY)
    step(p, KEY_WAITING)
    step(p, CAPTURE).boolean(False)
    step(p, TYPE).string(b"\x03")
    step(p, OPEN_KEYS)
    step(p, TYPE).string(b"\x03")
    step(p, LINE_CHAR)
    write("fuzz_text_input", "lines-and-control-c", p.data())


if __name__ == "__main__":
    texture_seeds()
    polygon_seeds()
    text_input_seeds()
