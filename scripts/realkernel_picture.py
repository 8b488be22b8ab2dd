#!/usr/bin/env python3
"""Compares a screendump of the real kernel's display with torus-sim's screenshot.

usage: realkernel_picture.py SCREENDUMP.png SHOT.png [--at X Y] [--allow X0 Y0 X1 Y1] [--bits N] [--black-around]

Both pictures are decoded to RGB (an indexed PNG through its palette). The shot is compared
with the screendump's area of its size at (X, Y) (default: the whole screendump, which must
then have the shot's size); every pixel that differs must lie inside the box [X0, X1) x
[Y0, Y1) of the shot if one is given (the frames-per-second digits, which depend on the
machine's speed). --bits 6 compares the top 6 bits of each component only (a VGA DAC's
palette, which QEMU widens to 8 bits its own way). --black-around: every pixel of the
screendump outside that area must be black (nothing drawn beside the picture, no text).
Prints the count and bounding box of the differing pixels; exit status 0
when the pictures agree, 1 when they do not, 2 when a file cannot be read.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, palette = 8, b"", []
    width = height = ctype = None
    while pos < len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 3, 6) or interlace:
                raise ValueError("%s: only 8-bit RGB, RGBA or indexed, not interlaced" % path)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    bpp = {2: 3, 3: 1, 6: 4}[ctype]
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if ctype == 3:
            rows.append([palette[v] for v in line])
        else:
            rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
    return width, height, rows


def main(argv):
    args, at, box, bits = argv[1:], None, None, 8
    around = "--black-around" in args
    if around:
        args.remove("--black-around")
    try:
        if "--bits" in args:
            i = args.index("--bits")
            bits = int(args[i + 1])
            if not 1 <= bits <= 8:
                raise ValueError
            del args[i:i + 2]
        if "--at" in args:
            i = args.index("--at")
            at = (int(args[i + 1]), int(args[i + 2]))
            del args[i:i + 3]
        if "--allow" in args:
            i = args.index("--allow")
            box = [int(v) for v in args[i + 1:i + 5]]
            if len(box) != 4:
                raise ValueError
            del args[i:i + 5]
        if len(args) != 2:
            raise ValueError
    except (ValueError, IndexError):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        wd, hd, dump = read_png(args[0])
        ws, hs, shot = read_png(args[1])
    except (OSError, ValueError, KeyError, zlib.error) as e:
        print("realkernel_picture: %s" % e, file=sys.stderr)
        return 2
    if at is None:
        if (wd, hd) != (ws, hs):
            print("sizes differ: %dx%d and %dx%d" % (wd, hd, ws, hs))
            return 1
        at = (0, 0)
    if at[0] < 0 or at[1] < 0 or at[0] + ws > wd or at[1] + hs > hd:
        print("a %dx%d shot does not fit a %dx%d screen at %d,%d" % (ws, hs, wd, hd, at[0], at[1]))
        return 1
    if around:
        lit = [(x, y) for y in range(hd) for x in range(wd)
               if not (at[0] <= x < at[0] + ws and at[1] <= y < at[1] + hs) and dump[y][x] != (0, 0, 0)]
        if lit:
            xs, ys = [p[0] for p in lit], [p[1] for p in lit]
            print("%d pixels beside the picture are not black, within x %d..%d, y %d..%d" %
                  (len(lit), min(xs), max(xs), min(ys), max(ys)))
            return 1
    cut = 8 - bits
    top = lambda c: tuple(v >> cut for v in c)
    diff = [(x, y) for y in range(hs) for x in range(ws) if top(dump[at[1] + y][at[0] + x]) != top(shot[y][x])]
    if not diff:
        print("same: %dx%d at %d,%d" % (ws, hs, at[0], at[1]))
        return 0
    xs, ys = [p[0] for p in diff], [p[1] for p in diff]
    print("%d pixels differ, within x %d..%d, y %d..%d" % (len(diff), min(xs), max(xs), min(ys), max(ys)))
    if box and box[0] <= min(xs) and max(xs) < box[2] and box[1] <= min(ys) and max(ys) < box[3]:
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
