#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/io/dispatch.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/drawing.h"
#include "runtime/video/fonts/builtin_fonts.h"
#include "runtime/io/graphics_input.h"
#include "runtime/video/graphics_text.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// A screen in plain memory with guard bytes on both sides, so that any store outside the
// mapped screen shows.
class TextScreen : public SimMachine {
protected:
    static constexpr size_t guard = 256;
    static constexpr uint8_t guardByte = 0x5A;
    std::vector<uint8_t> mem;

    void screen(int32_t w, int32_t h, int32_t depth, int32_t pages = 2, uint8_t fill = 0)
    {
        const size_t bpp = static_cast<size_t>(bytesPerPixel(depth));
        const size_t bytes = size_t(w) * size_t(h) * size_t(pages) * bpp;
        mem.assign(bytes + 2 * guard, guardByte);
        std::memset(mem.data() + guard, fill, bytes);
        dseg.framebuf = mem.data() + guard;
        dseg.fbbytes = bytes;
        dseg.scrwidth = w;
        dseg.scrheight = h;
        dseg.scrheight2 = h * pages;
        dseg.scrdepth = depth;
        const int32_t fh = h <= 200 ? 8 : h <= 352 ? 14 : 16;
        dseg.fontheight = dseg.fontheight6 = fh;
        dseg.nowdev = 6;
        openo6();
    }

    void TearDown() override
    {
        for (size_t i = 0; i < guard && !mem.empty(); ++i) {
            ASSERT_EQ(mem[i], guardByte) << "store before the screen at " << i;
            ASSERT_EQ(mem[mem.size() - 1 - i], guardByte) << "store after the screen";
        }
        SimMachine::TearDown();
    }

    uint32_t px(int32_t x, int32_t y) { return static_cast<uint32_t>(intr44(x, y)); }

    void put(const std::string& s)
    {
        for (unsigned char c : s)
            chout6(c);
    }

    // The cell at (x, y) shows glyph g of a font of height h in fg on bg.
    ::testing::AssertionResult cellShows(int32_t x, int32_t y, const uint8_t* font, int32_t h, uint8_t g,
                                         uint32_t fg, uint32_t bg)
    {
        for (int32_t r = 0; r < h; ++r)
            for (int32_t i = 0; i < 8; ++i) {
                const uint32_t want = (font[g * h + r] & (0x80 >> i)) ? fg : bg;
                if (px(x + i, y + r) != want)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x + i << ", " << y + r << ") is " << px(x + i, y + r) << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }

    size_t countPixels(uint32_t value, int32_t y0, int32_t y1)
    {
        size_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < dseg.scrwidth; ++x)
                n += px(x, y) == value;
        return n;
    }
};

// On the simulated framebuffer: the viewer's mode, its window and the scroll of its last row.
using TextOnFramebuffer = SimMachine;

TEST_F(TextOnFramebuffer, ModeSwitchGivesAnEightyByThirtyWindowThatScrolls)
{
    auto fb = std::make_shared<SimFramebuffer>();
    sim().addDevice("/dev/fb0", fb);
    setfbp();
    intr45(0x101);
    EXPECT_EQ(dseg.windx0, 0);
    EXPECT_EQ(dseg.windy0, 0);
    EXPECT_EQ(dseg.windx1, 79);
    EXPECT_EQ(dseg.windy1, 29);
    EXPECT_EQ(dseg.attrib, 7);
    EXPECT_EQ(dseg.fontheight6, 16);

    dseg.nowdev = 6;
    intr69(0x0F01);
    dseg.peny = 29 * 16;
    for (int i = 0; i < 80; ++i)
        chout6('#');
    EXPECT_EQ(dseg.penx, 0);
    EXPECT_EQ(dseg.peny, 464);
    const uint8_t* page0 = fb->memory();
    for (int32_t x = 0; x < 640; ++x) {
        // The row that was written is now the one above the last; the last is background.
        ASSERT_EQ(page0[(448 + 5) * 640 + x], (font16['#' * 16 + 5] & (0x80 >> (x % 8))) ? 1 : 15) << x;
        for (int32_t y = 464; y < 480; ++y)
            ASSERT_EQ(page0[y * 640 + x], 15);
    }
    EXPECT_EQ(page0[100 * 640 + 100], 0);
}

TEST(TextColours, ByDepthCode)
{
    struct Case {
        int32_t attribute, depth;
        uint32_t fg, bg;
        bool transparent;
    };
    const Case cases[] = {
        {0x1E, 0, 14, 1, false},
        {0x44, 0, 4, 4, true},
        {0x0707, 8, 7, 7, true},
        {0x0F01, 8, 1, 15, false},
        {7, 8, 7, 0, false},
        {0x12345678, 16, 0x5678, 0x1234, false},
        {int32_t(0xFFAAAAAA), 24, 0xFFAAAAAA, 0, false},
        {int32_t(0x80FF0000), 32, 0x80FF0000, 0, false},
        {0, 32, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        const TextColours t = textColours(c.attribute, c.depth);
        EXPECT_EQ(t.fg, c.fg);
        EXPECT_EQ(t.bg, c.bg);
        EXPECT_EQ(t.transparent, c.transparent);
    }
}

TEST_F(TextScreen, OpenForOutputResetsAttributePenAndWindow)
{
    screen(640, 480, 8);
    dseg.penx = 99;
    dseg.windmode = 2;
    dseg.attrib = 0x1E;
    openo6();
    EXPECT_EQ(dseg.attrib, 7);
    EXPECT_EQ(dseg.penx, 0);
    EXPECT_EQ(dseg.peny, 0);
    EXPECT_EQ(dseg.windmode, 0);
    EXPECT_EQ(dseg.windx0, 0);
    EXPECT_EQ(dseg.windy0, 0);
    EXPECT_EQ(dseg.windx1, 79);
    EXPECT_EQ(dseg.windy1, 29);

    screen(640, 480, 32);
    EXPECT_EQ(uint32_t(dseg.attrib), 0xFFAAAAAAu);
}

TEST_F(TextScreen, CharactersDrawTheirGlyphsAndOnlyCarriageReturnAndLineFeedMove)
{
    screen(640, 480, 8);
    intr69(0x0F01);   // colour 1 on colour 15
    dseg.penx = 16;
    dseg.peny = 32;
    put("A");
    EXPECT_TRUE(cellShows(16, 32, font16, 16, 'A', 1, 15));
    EXPECT_EQ(dseg.penx, 24);
    EXPECT_EQ(dseg.peny, 32);

    // Back space, tab and form feed are glyphs like any other code.
    put(std::string("\x08\x09\x0C", 3));
    EXPECT_TRUE(cellShows(24, 32, font16, 16, 0x08, 1, 15));
    EXPECT_TRUE(cellShows(32, 32, font16, 16, 0x09, 1, 15));
    EXPECT_TRUE(cellShows(40, 32, font16, 16, 0x0C, 1, 15));
    EXPECT_EQ(dseg.penx, 48);

    const uint32_t before = px(48, 32);
    put("\r");
    EXPECT_EQ(dseg.penx, 0);
    EXPECT_EQ(dseg.peny, 32);
    put("\n");   // above the bottom row: only the pen moves
    EXPECT_EQ(dseg.penx, 0);
    EXPECT_EQ(dseg.peny, 48);
    EXPECT_EQ(px(48, 32), before);
}

TEST_F(TextScreen, DepthCodeZeroColoursAndExclusiveOr)
{
    screen(320, 200, 0, 1, 0x03);
    intr69(0x1E);
    put("\xDB");   // the full block: every pixel is foreground
    EXPECT_TRUE(cellShows(0, 0, font8, 8, 0xDB, 14, 1));
    put("A");
    EXPECT_TRUE(cellShows(8, 0, font8, 8, 'A', 14, 1));

    // A transparent attribute combines the glyph's pixels with the screen and leaves the rest.
    intr69(0x44);
    put("A");
    EXPECT_TRUE(cellShows(16, 0, font8, 8, 'A', 0x03 ^ 4, 0x03));
    dseg.penx = 16;
    put("A");   // drawing it again restores the screen
    EXPECT_TRUE(cellShows(16, 0, font8, 8, ' ', 0, 0x03));
}

TEST_F(TextScreen, TransparentTextDrawsOnlyTheForeground)
{
    screen(640, 480, 8, 1, 0x33);
    intr69(0x0707);
    put("W");
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'W', 7, 0x33));
}

TEST_F(TextScreen, WideDepthCodesStoreThroughThePointRules)
{
    screen(64, 480, 16);
    intr69(0x12345678);
    put("H");
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'H', 0x5678, 0x1234));

    screen(64, 480, 24);
    intr69(0x00123456);
    put("H");
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'H', 0x123456, 0));   // read back without the top byte

    // Depth code 32: the colours are blended over the screen; the default white is opaque,
    // the background 0 fully transparent.
    screen(64, 480, 32);
    std::memset(dseg.framebuf, 0x40, dseg.fbbytes);
    put("H");
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'H', blend(0xFFAAAAAA, 0x40404040), blend(0, 0x40404040)));
}

TEST_F(TextScreen, EightyCharactersOnTheLastRowScrollTheWindow)
{
    screen(640, 480, 8);
    intr69(0x0F01);
    // A mark on row 1 of the screen shows where the scroll moves it.
    intr41(5, 16 + 3, 0x77);
    dseg.penx = 0;
    dseg.peny = 29 * 16;
    put(std::string(79, 'x') + "Q");

    EXPECT_EQ(dseg.penx, 0);
    EXPECT_EQ(dseg.peny, 464);
    EXPECT_EQ(px(5, 3), 0x77u) << "the window moved up one text row";
    EXPECT_EQ(countPixels(15, 464, 480), size_t(640 * 16)) << "the bottom row is cleared to the background";
    // The last character was drawn at x = 632 and has moved up with the rest.
    EXPECT_TRUE(cellShows(632, 448, font16, 16, 'Q', 1, 15));
    EXPECT_TRUE(cellShows(0, 448, font16, 16, 'x', 1, 15));
}

TEST_F(TextScreen, ScrollKeepsPixelsExactlyInDepthCode32)
{
    screen(64, 480, 32);
    dseg.framebuf[4 * (64 * 20 + 3)] = 0x11;   // a pixel on text row 1
    const uint32_t mark = px(3, 20);
    intr70(0, 0, 7, 29, 0, 0);
    dseg.peny = 29 * 16;
    put("\n");
    EXPECT_EQ(px(3, 4), mark);
}

TEST_F(TextScreen, WrappingWindowReturnsToTheLeftEdgeAndTheTopRow)
{
    screen(640, 480, 8);
    intr69(0x0F01);
    intr70(10, 2, 19, 5, 1, 0);   // 10 columns, 4 rows
    put(std::string(10, 'a'));
    EXPECT_EQ(dseg.penx, 160) << "past the right edge, waiting";
    put("b");
    EXPECT_TRUE(cellShows(80, 32, font16, 16, 'b', 1, 15)) << "the 11th character starts the same row again";
    EXPECT_EQ(dseg.peny, 32);

    dseg.peny = 5 * 16;
    put("\n");
    EXPECT_EQ(dseg.penx, 80);
    EXPECT_EQ(dseg.peny, 32) << "a line feed on the last row goes to the top row";
}

TEST_F(TextScreen, ClippingWindowDropsCharactersOutsideIt)
{
    screen(640, 480, 8);
    intr69(0x0F01);
    intr70(0, 0, 3, 1, 2, 0);   // 4 columns, 2 rows
    put("abcdef");
    EXPECT_EQ(dseg.penx, 32) << "characters past the right edge are dropped and the pen stays";
    EXPECT_EQ(px(32, 8), 0u);
    put("\n\n");
    EXPECT_EQ(dseg.peny, 32) << "the pen moves on below the window";
    put("g");
    EXPECT_EQ(countPixels(1, 32, 48), 0u) << "and later characters are dropped";
    EXPECT_EQ(dseg.penx, 0);
}

TEST_F(TextScreen, DeviceNumberChoosesTheFont)
{
    struct Case {
        int32_t height, device;
        const uint8_t* font;
        int32_t rows;
    };
    const Case cases[] = {
        {480, 6, font16, 16},    {350, 6, font14, 14},    {352, 6, font14, 14}, {201, 6, font14, 14},
        {200, 6, font8, 8},      {480, 0x106, font8, 8},  {480, 0x206, font14, 14},
        {480, 0x306, font14, 14}, {200, 0x206, font14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << std::hex << c.device);
        screen(64, c.height, 8);
        intr69(0x0F01);
        dseg.nowdev = c.device;
        put("g");
        EXPECT_EQ(dseg.fontheight, c.rows);
        EXPECT_TRUE(cellShows(0, 0, c.font, c.rows, 'g', 1, 15));
        put("\n");
        EXPECT_EQ(dseg.peny, c.rows);
    }
}

TEST_F(TextScreen, SetWindowClearsItsAreaAndPlacesThePen)
{
    screen(64, 480, 8, 1, 0x33);
    intr69(0x0507);   // background 5
    intr70(1, 2, 2, 3, 0, 1);
    EXPECT_EQ(dseg.penx, 8);
    EXPECT_EQ(dseg.peny, 32);
    EXPECT_EQ(countPixels(5, 0, 480), size_t(16 * 32));
    EXPECT_EQ(px(8, 32), 5u);
    EXPECT_EQ(px(23, 63), 5u);
    EXPECT_EQ(px(24, 63), 0x33u);
    EXPECT_EQ(px(8, 64), 0x33u);

    // A window whose right column is left of its left one, or whose bottom row is above
    // its top one, clears nothing.
    intr69(0x0607);
    intr70(5, 1, 2, 6, 0, 1);
    intr70(1, 6, 3, 1, 0, 1);
    EXPECT_EQ(countPixels(6, 0, 480), 0u);
}

TEST_F(TextScreen, RecolourKeepsTheTextAndChangesItsColours)
{
    screen(640, 480, 8);
    put("Hi");   // attribute 7: white on black
    intr72(1, 0, 0, 0, 0x0E04);   // corners in any order
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'H', 4, 14));
    EXPECT_TRUE(cellShows(8, 0, font16, 16, 'i', 4, 14));
    EXPECT_EQ(px(16, 0), 0u) << "the cell beside the range is unchanged";
    EXPECT_EQ(dseg.penx, 16) << "the pen stays";

    // Ranges reaching off the screen change only the cells on it.
    intr72(-5, -5, 1000000, 1000000, 0x0102);
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'H', 2, 1));
}

TEST_F(TextScreen, InstalledFontDrawsInSlotZero)
{
    screen(64, 480, 8);
    intr69(0x0F01);
    // A 4-row font whose glyph g is the byte g in every row.
    std::vector<uint8_t> four(256 * 4);
    for (size_t i = 0; i < four.size(); ++i)
        four[i] = static_cast<uint8_t>(i / 4);
    intr92(4, four.data());
    EXPECT_EQ(dseg.fontheight6, 4);
    EXPECT_EQ(dseg.fontheight, 4);
    put("\xC3");
    EXPECT_TRUE(cellShows(0, 0, four.data(), 4, 0xC3, 1, 15));
    put("\n");
    EXPECT_EQ(dseg.peny, 4);

    EXPECT_EQ(intr91(0), font16) << "slot 0's address is always the built-in font";
    EXPECT_EQ(intr91(-3), font16);
    EXPECT_EQ(intr91(1), font8);
    EXPECT_EQ(intr91(2), font14);
    EXPECT_EQ(intr91(7), font14);

    // A mode switch sets slot 0's height to 16 under the 4-row font: slot 0 then draws the
    // built-in font of that height and never reads past the installed one.
    dseg.fontheight6 = 16;
    dseg.penx = dseg.peny = 0;
    put("A");
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'A', 1, 15));
    EXPECT_EQ(dseg.pfont16, four.data());
}

TEST_F(TextScreen, NothingIsWrittenOutsideTheScreen)
{
    screen(64, 48, 8, 1);
    intr69(0x0F01);
    // Pens off every edge, text windows far larger than the screen, in each window mode.
    const int32_t pens[][2] = {{-4, 0}, {60, 40}, {64, 0}, {0, 48}, {-100000, -100000}, {2147483640, 2147483640}};
    for (int32_t mode : {0, 1, 2}) {
        intr70(-3, -3, 1000000, 1000000, mode, 1);
        for (const auto& p : pens) {
            dseg.penx = p[0];
            dseg.peny = p[1];
            put("AB\n\rC");
        }
        intr70(0, 0, 7, 2, mode, 0);
        dseg.penx = 56;
        dseg.peny = 40;
        put("ZZZ\n\n\n");
        intr70(5, 2, 1, 0, mode, 0);   // right edge left of the left one, bottom above the top
        put("abc\nd\n");
    }
    // Fonts installed with odd heights.
    std::vector<uint8_t> big(256 * 100, 0xFF);
    for (int32_t h : {0, -3, 100}) {
        intr92(h, big.data());
        fullwind();
        dseg.penx = 60;
        dseg.peny = 40;
        put("x\ny\n");
    }
    SUCCEED();   // the guard bytes are checked at tear-down
}

TEST_F(TextScreen, ReadEchoesTheKeyOnTheScreen)
{
    screen(640, 480, 8);
    intr69(0x0F01);
    term().type(std::string("k\x7F", 2));
    EXPECT_EQ(chin6(), 'k');
    EXPECT_EQ(dseg.lastch, 'k');
    EXPECT_EQ(chin6(), 8) << "delete reads as back space";
    EXPECT_TRUE(cellShows(0, 0, font16, 16, 'k', 1, 15));
    EXPECT_TRUE(cellShows(8, 0, font16, 16, 0x08, 1, 15)) << "and is drawn as its glyph";
    EXPECT_EQ(chin6(), 0) << "a failed read is character 0";
}

TEST_F(TextScreen, WriteStringGoesThroughTheDeviceUpToZeroOr0xA0)
{
    screen(640, 480, 8);
    intr69(0x0F01);
    const uint8_t s[] = {'o', 'k', 0xA0, 'n', 'o', 0};
    intr71(0x106, s);
    EXPECT_EQ(dseg.nowdev, 0x106);
    EXPECT_EQ(dseg.penx, 16);
    EXPECT_TRUE(cellShows(0, 0, font8, 8, 'o', 1, 15));
    EXPECT_TRUE(cellShows(8, 0, font8, 8, 'k', 1, 15));
    const uint8_t t[] = {'z', 0, 'y'};
    intr71(6, t);
    EXPECT_EQ(dseg.penx, 24);
}

} // namespace
} // namespace rt::test
