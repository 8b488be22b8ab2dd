#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/video/fonts/builtin_fonts.h"

namespace rt::test {
namespace {

struct FontCase {
    const char* name;
    const uint8_t* glyphs;
    int height;
    size_t bytes;
};

const FontCase fonts[] = {
    {"font16", font16, 16, sizeof font16},
    {"font8", font8, 8, sizeof font8},
    {"font14", font14, 14, sizeof font14},
};

std::vector<uint8_t> glyph(const FontCase& f, int g) { return {f.glyphs + g * f.height, f.glyphs + (g + 1) * f.height}; }

bool empty(const std::vector<uint8_t>& rows)
{
    return std::all_of(rows.begin(), rows.end(), [](uint8_t b) { return b == 0; });
}

// The rows from the first to the last that has ink.
std::vector<uint8_t> inked(std::vector<uint8_t> rows)
{
    while (!rows.empty() && rows.back() == 0)
        rows.pop_back();
    auto first = std::find_if(rows.begin(), rows.end(), [](uint8_t b) { return b != 0; });
    return {first, rows.end()};
}

TEST(BuiltinFonts, SizesAndEmptyGlyphs)
{
    for (const FontCase& f : fonts) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.bytes, size_t(256 * f.height));
        for (int g = 0; g < 256; ++g) {
            const bool blank = g == 0 || g == 32 || g == 255;
            EXPECT_EQ(empty(glyph(f, g)), blank) << "glyph " << g;
        }
    }
}

TEST(BuiltinFonts, CodePageShapes)
{
    for (const FontCase& f : fonts) {
        SCOPED_TRACE(f.name);
        // Full block, a vertical line through every row, a horizontal line in one row.
        for (uint8_t b : glyph(f, 0xDB))
            EXPECT_EQ(b, 0xFF);
        const auto bar = glyph(f, 0xB3);
        EXPECT_EQ(std::set<uint8_t>(bar.begin(), bar.end()).size(), 1u);
        EXPECT_NE(bar[0], 0);
        const auto dash = glyph(f, 0xC4);
        EXPECT_EQ(std::count(dash.begin(), dash.end(), 0xFF), 1);
        EXPECT_EQ(std::count(dash.begin(), dash.end(), 0), f.height - 1);

        // The arrows up and down, and the triangles up and down, are mirror images.
        auto down = inked(glyph(f, 0x19));
        std::reverse(down.begin(), down.end());
        EXPECT_EQ(inked(glyph(f, 0x18)), down);
        auto tdown = inked(glyph(f, 0x1F));
        std::reverse(tdown.begin(), tdown.end());
        EXPECT_EQ(inked(glyph(f, 0x1E)), tdown);
        // The arrow up narrows towards its tip.
        const auto up = inked(glyph(f, 0x18));
        EXPECT_LT(__builtin_popcount(up.front()), __builtin_popcount(up[2]));

        // The double-line box characters are not drawn with single lines.
        const std::pair<int, int> doubles[] = {{0xBA, 0xB3}, {0xCD, 0xC4}, {0xCE, 0xC5}, {0xC9, 0xDA}, {0xBC, 0xD9}};
        for (auto [d, s] : doubles)
            EXPECT_NE(glyph(f, d), glyph(f, s)) << std::hex << d;
    }
}

// Code page 437 has no two equal printable glyphs: a repeat is another character's picture
// put under the wrong code.
TEST(BuiltinFonts, EveryGlyphIsItsOwn)
{
    for (const FontCase& f : fonts) {
        SCOPED_TRACE(f.name);
        std::map<std::vector<uint8_t>, int> seen;
        for (int g = 1; g < 255; ++g) {
            if (g == 32)
                continue;
            auto [it, fresh] = seen.emplace(glyph(f, g), g);
            EXPECT_TRUE(fresh) << std::hex << "glyph 0x" << g << " repeats glyph 0x" << it->second;
        }
    }
}

// Rows of '#' (ink) and '.' as the glyph is seen, top row first.
std::vector<uint8_t> picture(std::initializer_list<const char*> rows)
{
    std::vector<uint8_t> bytes;
    for (const char* row : rows) {
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i)
            b = uint8_t(b << 1 | (row[i] == '#'));
        bytes.push_back(b);
    }
    return bytes;
}

std::string drawn(const std::vector<uint8_t>& rows)
{
    std::string s;
    for (uint8_t b : rows) {
        for (int i = 7; i >= 0; --i)
            s += (b >> i & 1) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Greek and maths glyphs checked by eye, where the source fonts' tables once gave other
// characters' pictures (ß for alpha, a box piece for sigma, the triple bar for pi, the
// copyright sign for superscript n).
TEST(BuiltinFonts, HandCheckedGlyphs)
{
    struct Case {
        const FontCase& font;
        int code;
        std::vector<uint8_t> rows;
    };
    const FontCase &f16 = fonts[0], &f8 = fonts[1], &f14 = fonts[2];
    const Case cases[] = {
        {f8, 0xE0, picture({"........", "........", ".###.##.", "##.###..", "##..##..", "##.###..", ".###.##.", "........"})},
        {f8, 0xE3, picture({"........", "........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"})},
        {f8, 0xE4, picture({"#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"})},
        {f8, 0xFC, picture({"#.#.....", "##.#....", "#..#....", "#..#....", "#..#....", "........", "........", "........"})},
        {f14, 0xFC, picture({"........", "........", "#.##....", "##.##...", "##.##...", "##.##...", "##.##...",
                             "........", "........", "........", "........", "........", "........", "........"})},
        {f14, 0xE4, picture({"........", "........", "........", "#######.", "##......", ".##.....", "..##....",
                             "...##...", "..##....", ".##.....", "##......", "#######.", "........", "........"})},
        {f16, 0xE0, picture({"........", "........", "........", "........", "........", ".###.##.", "##..##..", "##..##..",
                             "##..##..", "##..##..", "##..##..", ".###.##.", "........", "........", "........", "........"})},
        {f16, 0xE3, picture({"........", "........", "........", "........", "........", "#######.", ".##.##..", ".##.##..",
                             ".##.##..", ".##.##..", ".##.##..", ".##..##.", "........", "........", "........", "........"})},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.rows.size(), size_t(c.font.height));
        EXPECT_EQ(drawn(glyph(c.font, c.code)), drawn(c.rows)) << c.font.name << std::hex << " glyph 0x" << c.code;
    }
}

} // namespace
} // namespace rt::test
