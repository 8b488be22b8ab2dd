#!/usr/bin/env python3
"""Builds the run-time's three code-page-437 fonts (8 x 16, 8 x 8, 8 x 14) from the VGA
console fonts of Debian's console-setup-linux package.

Each PSF font carries a Unicode table; every code-page-437 code 0..255 is looked up there
through its Unicode character and its glyph copied into place. Glyphs 0, 32 and 255 stay
empty. The output, builtin_fonts.cpp, is committed so that the build needs no Python.

    python3 runtime/video/fonts/make_fonts.py [consolefonts-dir [copyright.fonts.gz]]

The 16-row glyphs keep the permission notice of the package's source font u_vga16.bdf; it is
copied from the package's notes on its source fonts into the head of the output.
"""
import gzip
import os
import struct
import sys

# Each font comes from the package's Uni2 VGA font of its height; a glyph that font lacks,
# or shows only through a stand-in (Uni2-VGA16 draws the double-line box characters with
# single lines), is taken from the FullGreek VGA font of the same height, the other member
# of the same VGA family that holds the whole code page.
FONTS = [  # (array name, height)
    ("font16", 16),
    ("font8", 8),
    ("font14", 14),
]
FAMILY = ["Uni2-VGA{h}.psf.gz", "FullGreek-VGA{h}.psf.gz"]

# The graphic symbols that code page 437 shows for the control codes 0x01..0x1F and 0x7F;
# Python's cp437 codec maps those codes to the controls themselves.
CONTROL_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
EMPTY = (0x00, 0x20, 0xFF)
# The VGA fonts hold the two pointers as the geometric triangles.
SAME_AS = {"►": "▶", "◄": "◀"}

# The 8- and 14-row VGA fonts lack five symbols, ₧ ⌐ ∞ ∩ ≡. The 14-row font is the 16-row
# one without its two bottom rows, so those glyphs are cut from the 16-row font; the 8-row
# ones are drawn here.
#
# Their Unicode tables cannot be trusted everywhere either: under most of the Greek and
# maths entries of 0xE0-0xEE every 8-row VGA font of the package holds another character's
# picture (ß under α, ≡ under π, ╚ under Θ, ...), and under ⁿ the 14-row FullGreek font holds
# ©. Those glyphs are drawn here or cut from the 16-row font whatever the tables say.
DRAWN_8 = {
    "α": ["........", "........", ".###.##.", "##.###..", "##..##..", "##.###..", ".###.##.", "........"],
    "Γ": ["#######.", "##...##.", "##......", "##......", "##......", "##......", "##......", "........"],
    "π": ["........", "........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"],
    "Σ": ["#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"],
    "σ": ["........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....", "........"],
    "τ": ["........", "........", ".######.", "##.##...", "...##...", "...##...", "...##...", "........"],
    "Φ": ["...##...", ".######.", "##.##.##", "##.##.##", "##.##.##", ".######.", "...##...", "........"],
    "Θ": [".#####..", "##...##.", "##...##.", "#######.", "##...##.", "##...##.", ".#####..", "........"],
    "Ω": [".#####..", "##...##.", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.", "........"],
    "δ": ["..####..", ".##.....", "..##....", ".#####..", "##...##.", "##...##.", ".#####..", "........"],
    "φ": ["........", ".....##.", ".#####..", "##..###.", "##.#.##.", "###..##.", ".#####..", "##......"],
    "ε": ["........", "........", ".#####..", "##......", "#####...", "##......", ".#####..", "........"],
    "₧": ["#####...", "##..##..", "##..##..", "#####.#.", "##...###", "##....#.", "##....##", "........"],
    "⌐": ["........", "........", "........", "#######.", "##......", "##......", "........", "........"],
    "∞": ["........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..", "........", "........"],
    "∩": ["........", "..###...", ".##.##..", "##...##.", "##...##.", "##...##.", "##...##.", "........"],
    "≡": ["........", "#######.", "........", "#######.", "........", "#######.", "........", "........"],
}
CUT_FROM_16 = {"ⁿ"}


def cp437_char(code):
    if 0x01 <= code <= 0x1F:
        return CONTROL_SYMBOLS[code - 1]
    if code == 0x7F:
        return "⌂"
    return bytes([code]).decode("cp437")


def read_psf(path):
    """Returns (height, glyphs, {code point: glyph index}, {glyph index: its first code point}).

    A glyph's first code point is the character it was drawn for; the ones after it are
    characters the font shows with that glyph as a stand-in."""
    data = gzip.open(path).read()
    table, first = {}, {}

    def note(index, u, in_sequence):
        if in_sequence:
            return  # combining sequences are not single characters
        table.setdefault(u, index)
        first.setdefault(index, u)

    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        if mode & 6:
            pos = 4 + count * height
            for index in range(count):
                in_sequence = False
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        in_sequence = True
                    else:
                        note(index, u, in_sequence)
        return height, glyphs, table, first
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, headersize, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        if width != 8:
            sys.exit(f"{path}: glyphs are {width} pixels wide, not 8")
        glyphs = [data[headersize + i * size:headersize + (i + 1) * size] for i in range(count)]
        if flags & 1:
            pos = headersize + count * size
            for index in range(count):
                in_sequence = False
                while data[pos] != 0xFF:
                    if data[pos] == 0xFE:
                        in_sequence = True
                        pos += 1
                        continue
                    lead = data[pos]
                    n = 1 if lead < 0x80 else 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
                    note(index, ord(data[pos:pos + n].decode("utf-8")), in_sequence)
                    pos += n
                pos += 1
        return height, glyphs, table, first
    sys.exit(f"{path}: not a PSF font")


def look_up(family, ch):
    """(glyph, font file) for ch from the first font of the family that draws it, else from
    the first that shows a stand-in; None if no font shows ch. Empty glyphs do not count: the
    14-row fonts hold an empty pilcrow."""
    u = ord(SAME_AS.get(ch, ch))
    for name, (_, glyphs, table, first) in family:
        if u in table and first[table[u]] == u and any(glyphs[table[u]]):
            return glyphs[table[u]], name
    for name, (_, glyphs, table, _) in family:
        if u in table and any(glyphs[table[u]]):
            return glyphs[table[u]], name
    return None


def build(src, height, font16=None):
    """The font's 256 glyphs, and how many came from where (LICENSE gives these counts)."""
    family = []
    for name in FAMILY:
        path = os.path.join(src, name.format(h=height))
        font = read_psf(path)
        if font[0] != height:
            sys.exit(f"{path}: height {font[0]}, expected {height}")
        family.append((name.format(h=height), font))
    font, sources = [], {}
    for code in range(256):
        if code in EMPTY:
            font.append(bytes(height))
            continue
        glyph, source = glyph_for(family, height, code, font16)
        font.append(bytes(glyph))
        sources[source] = sources.get(source, 0) + 1
    check_distinct(font, height)
    return font, sources


def glyph_for(family, height, code, font16):
    ch = cp437_char(code)
    if height == 8 and ch in DRAWN_8:
        return bytes(int(row.replace("#", "1").replace(".", "0"), 2) for row in DRAWN_8[ch]), "drawn"
    found = None if height == 14 and ch in CUT_FROM_16 else look_up(family, ch)
    if found is None and height == 14 and font16 and not any(font16[code][14:]):
        found = font16[code][:14], "cut from font16"
    if found is None:
        sys.exit(f"no {height}-row glyph for code {code:#04x} (U+{ord(ch):04X})")
    return found


def check_distinct(font, height):
    """Code page 437 has no two equal printable glyphs, so a repeat means that a table gave
    another character's picture."""
    seen = {}
    for code, glyph in enumerate(font):
        if code not in EMPTY and seen.setdefault(glyph, code) != code:
            sys.exit(f"{height}-row glyphs {seen[glyph]:#04x} and {code:#04x} are the same picture")


def vga16_notice(path):
    """The permission notice of u_vga16.bdf, the source of the 16-row VGA fonts, as the
    package's notes on its source fonts give it (between its heading and the next one)."""
    try:
        lines = gzip.open(path, "rt", encoding="utf-8").read().splitlines()
    except OSError as e:
        sys.exit(f"{path}: {e.strerror or e} (the fonts' notice comes from there)")
    try:
        start = lines.index("== u_vga16.bdf") + 1
    except ValueError:
        sys.exit(f"{path}: no notice for u_vga16.bdf")
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("==")), len(lines))
    notice = lines[start:end]
    while notice and not notice[0].strip():
        notice.pop(0)
    while notice and not notice[-1].strip():
        notice.pop()
    return notice


def emit(fonts, notice):
    out = [
        "// Generated by make_fonts.py from the VGA console fonts of console-setup-linux",
        "// (see ORIGIN.md and LICENSE). Do not edit: run the generator again.",
        "//",
        "// The package's console fonts are in the public domain. The 16-row glyphs, and the",
        "// 14-row ones cut from them, come from its VGA fonts made from u_vga16.bdf, whose notice",
        "// goes with them:",
        "//",
        *[f"//   {line}".rstrip() for line in notice],
        "",
        '#include "runtime/video/fonts/builtin_fonts.h"',
        "",
        "namespace rt {",
    ]
    for name, height, font in fonts:
        out.append("")
        out.append(f"const uint8_t {name}[256 * {height}] = {{")
        for code, glyph in enumerate(font):
            row = ", ".join(f"0x{b:02X}" for b in glyph)
            # a backslash would continue the comment onto the next line
            ch = "backslash" if code == 0x5C else cp437_char(code)
            label = f"{code:#04x}" if code in EMPTY else f"{code:#04x} {ch}"
            out.append(f"    {row}, // {label}")
        out.append("};")
    out.append("")
    out.append("} // namespace rt")
    return "\n".join(out) + "\n"


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/consolefonts"
    notes = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/doc/console-setup-linux/copyright.fonts.gz"
    notice = vga16_notice(notes)
    built = {}
    for name, height in FONTS:
        built[height], sources = build(src, height, built.get(16))
        print(f"{name}: " + ", ".join(f"{n} {where}" for where, n in sources.items()))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "builtin_fonts.cpp"), "w", encoding="utf-8") as f:
        f.write(emit([(name, h, built[h]) for name, h in FONTS], notice))


if __name__ == "__main__":
    main()
