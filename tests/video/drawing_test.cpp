/*
 * Runs the drawing, block, image and text calls against a simulated framebuffer and compares the
 * bytes they leave with expected pixels; the memory moves and fills run on plain buffers. The
 * Drawing fixture boots a device, after which calls such as intr43 (place the pen) and intr42
 * (line from the pen) work through the shared dseg state, while raw, setRaw and lit reach the
 * memory directly. Loops over depths reset dseg before booting again, because depth, mapping size
 * and pen position live there. referenceLine is an independent model that several line tests
 * compare with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/video/drawing.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/graphics_text.h"
#include "runtime/io/dispatch.h"
#include "runtime/mouse/mouse.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using Points = std::set<std::pair<int, int>>;

constexpr int32_t W = 64;   // a small screen keeps whole-surface checks cheap
constexpr int32_t H = 32;
constexpr int32_t allDepths[] = {0, 8, 16, 24, 32};

class Drawing : public SimMachine {
protected:
    // Shared with the simulated device, so the tests see the bytes that drawing calls store.
    // Booting replaces it, so a pointer taken from memory() must not be kept across a boot.
    std::shared_ptr<SimFramebuffer> fb;

    // A console of W x H at `bpp`, optionally switched to W x H with depth code `code`.
    void boot(int32_t code, bool switchMode = true, uint32_t bpp = 8, uint32_t padding = 0)
    {
        fb = std::make_shared<SimFramebuffer>(
            SimFramebuffer::Config{.width = W, .height = H, .bpp = bpp, .maxWidth = W, .maxHeight = H, .linePadding = padding});
        sim().addDevice("/dev/fb0", fb);
        // Must come after the device is added and before the mode switch: it fills dseg with the
        // start-up console's depth, line length and mapping size, which tests without a switch
        // then rely on.
        setfbp();
        if (switchMode)
            intr84(W, H, code);
    }

    // Follows the depth code now in dseg, not the console's bits per pixel. Changing scrdepth by
    // hand therefore also changes what raw, setRaw and lit address.
    int bpp() const { return bytesPerPixel(dseg.scrdepth); }

    uint32_t raw(int x, int y) const
    {
        // Starting from zero keeps the unused high bytes clear when a pixel is narrower than four
        // bytes; the copy fills the low bytes on a little-endian host. The offset assumes lines of
        // exactly W pixels, so these helpers do not suit a padded console.
        uint32_t v = 0;
        std::memcpy(&v, fb->memory() + (size_t(y) * W + x) * bpp(), bpp());
        return v;
    }

    void setRaw(int x, int y, uint32_t v) { std::memcpy(fb->memory() + (size_t(y) * W + x) * bpp(), &v, bpp()); }

    // Every pixel of both pages that is not zero.
    Points lit() const
    {
        // Scans 2 * H rows so that a stray write to page 1 shows up as well. In depth code 24 a
        // drawn black pixel counts as lit, since it is stored as 0xFF000000.
        Points p;
        for (int y = 0; y < 2 * H; ++y)
            for (int x = 0; x < W; ++x)
                if (raw(x, y) != 0)
                    p.insert({x, y});
        return p;
    }

    void clearAll() { std::memset(fb->memory(), 0, fb->memorySize()); }
};

// The line as a plain step-by-step walk, every point clipped on its own.
Points referenceLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t pattern, int w, int h2)
{
    // Works in 64 bits so that neither the differences nor the doubled error term can overflow for
    // 32-bit end points. It visits each point of the line, so it suits only short lines.
    Points pts;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    bool xmajor = dx >= dy;
    int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
    // The error term decides when the minor axis moves, and a tie (e == 0) takes the diagonal
    // step. For (0,0) to (3,1) e starts at -1: step to (1,0) with e = 1, then diagonally to (2,1)
    // with e = -3, then to (3,1).
    int64_t e = 2 * minor - major;
    int64_t x = x0, y = y0;
    for (int64_t i = 0; i <= major; ++i) {
        if (i > 0) {
            if (e < 0) {
                e += 2 * minor;
                (xmajor ? x : y) += xmajor ? sx : sy;
            } else {
                e += 2 * (minor - major);
                x += sx;
                y += sy;
            }
        }
        // A set top bit leaves the point out, and the byte rotates once per point, clipped ones
        // included, so the pattern's phase counts from the line's start and not from the screen
        // edge. With 0xAA the first point is a gap and the second is drawn.
        bool gap = pattern & 0x80;
        pattern = uint8_t(pattern << 1 | pattern >> 7);
        if (!gap && x >= 0 && x < w && y >= 0 && y < h2)
            pts.insert({int(x), int(y)});
    }
    return pts;
}

TEST_F(Drawing, ClearZeroesPage0InEveryDepthAndLeavesPage1)
{
    for (int32_t code : allDepths) {
        SCOPED_TRACE(code);
        resetDseg();
        boot(code);
        std::memset(fb->memory(), 0xAB, fb->memorySize());
        // Moves the pen away from the origin first; otherwise the zero pen checks after the clear
        // would prove nothing.
        intr41(3, 4, 1);
        intr40();
        const size_t page = size_t(W) * H * bpp();
        const uint8_t* m = fb->memory();
        EXPECT_EQ(size_t(std::count(m, m + page, 0)), page);
        EXPECT_EQ(size_t(std::count(m + page, m + 2 * page, 0xAB)), page);
        EXPECT_EQ(dseg.penx, 0);
        EXPECT_EQ(dseg.peny, 0);
    }
}

TEST_F(Drawing, ClearFollowsThePaddedLineLengthInsideTheMapping)
{
    // The start-up console with padded lines: the clear steps by the line length and stops
    // at the last line that fits in the one-page mapping (W x H bytes).
    boot(8, false, 8, 64);
    ASSERT_EQ(dseg.bytesPerLine, W + 64);
    std::memset(fb->memory(), 0xAB, fb->memorySize());
    intr40();
    const uint8_t* m = fb->memory();
    // A line fits when its W visible bytes end inside the mapping: (2048 - 64) / 128 + 1 = 16
    // lines. The last one starts at byte 1920 and its visible part ends at 1984.
    const int fit = (W * H - W) / (W + 64) + 1;
    for (int y = 0; y < H; ++y) {
        const uint8_t* line = m + size_t(y) * (W + 64);
        if (line + W > m + dseg.fbbytes)
            break;
        EXPECT_EQ(std::count(line, line + W, 0), y < fit ? W : 0) << y;
        if (line + W + 64 <= m + dseg.fbbytes) {
            EXPECT_EQ(std::count(line + W, line + W + 64, 0xAB), 64) << y;
        }
    }
    // Counting over the whole device memory, not just the mapping, also catches zeroes written
    // past its end.
    EXPECT_EQ(std::count(m, m + fb->memorySize(), 0), fit * W);
}

TEST_F(Drawing, PointStoresByDepthCode)
{
    struct Case {
        int32_t code;
        uint32_t old, colour, stored;
        int32_t read;
    };
    // In code 0, bit 7 of the colour selects exclusive-or with the low seven bits: 0x03 ^ 0x05 =
    // 0x06. Code 24 forces the stored top byte to 0xFF and reads it back without it. The code 32
    // values fit (colour * a + old * (255 - a)) >> 8 per channel, with a the top byte: red 0xFF at
    // a = 0x80 gives 0x7F, and the old blue 0xFF gives 0x7E. Even full opacity turns 0xFF into
    // 0xFE.
    const Case cases[] = {
        {0, 0x03, 0x85, 0x06, 0x06},   // exclusive-or
        {0, 0x06, 0x85, 0x03, 0x03},   // ... and back
        {0, 0x03, 0x05, 0x05, 0x05},
        {0, 0x00, 0x1234, 0x34, 0x34},
        {8, 0x77, 0xAA1234, 0x34, 0x34},
        {16, 0x1111, 0xABCD1234, 0x1234, 0x1234},
        {24, 0, 0x00123456, 0xFF123456, 0x123456},
        {24, 0, 0x7F123456, 0xFF123456, 0x123456},
        {32, 0x12345678, 0xFFFFFFFF, 0xFFFEFEFE, int32_t(0xFFFEFEFE)},
        {32, 0xFF010203, 0x00000000, 0xFF000102, int32_t(0xFF000102)},
        {32, 0xFF0000FF, 0x80FF0000, 0xFF7F007E, int32_t(0xFF7F007E)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << std::hex << c.colour);
        resetDseg();
        boot(c.code);
        setRaw(5, 7, c.old);
        intr41(5, 7, int32_t(c.colour));
        EXPECT_EQ(raw(5, 7), c.stored);
        EXPECT_EQ(intr44(5, 7), c.read);
        // The neighbours on both sides must stay zero, which shows that the store is exactly one
        // pixel wide.
        EXPECT_EQ(raw(4, 7), 0u);
        EXPECT_EQ(raw(6, 7), 0u);
        EXPECT_EQ(dseg.penx, 5);
        EXPECT_EQ(dseg.peny, 7);
    }
}

TEST_F(Drawing, PointsOffTheDrawableAreaOnlyMoveThePen)
{
    for (int32_t code : allDepths) {
        SCOPED_TRACE(code);
        resetDseg();
        boot(code);
        clearAll();
        // Covers one step past each edge, with 2 * H being the first row after page 1, and extreme
        // values whose offset would overflow in 32-bit arithmetic.
        const std::pair<int32_t, int32_t> outside[] = {
            {-1, 5}, {W, 0}, {0, 2 * H}, {0, -1}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 3}, {3, INT32_MAX}};
        for (auto [x, y] : outside) {
            intr41(x, y, 0x7F7F7F7F);
            EXPECT_EQ(dseg.penx, x);
            EXPECT_EQ(dseg.peny, y);
            EXPECT_EQ(intr44(x, y), 0);
        }
        EXPECT_TRUE(lit().empty());
        // Page 1 is drawable after a mode switch.
        intr41(2, H, 0x11);
        EXPECT_EQ(lit(), (Points{{2, H}}));
    }
}

TEST_F(Drawing, SavedBlocksGoBackAsTheyWereStored)
{
    // What the pointer saves and puts back: no exclusive-or, no blend, the pen left alone.
    const std::pair<int32_t, uint32_t> cases[] = {
        {0, 0xC5}, {8, 0xFE}, {16, 0xF81F}, {24, 0xFF123456}, {32, 0x80123456},
    };
    for (auto [code, stored] : cases) {
        SCOPED_TRACE(code);
        resetDseg();
        boot(code);
        clearAll();
        // The stored values are ones that intr41 would alter: 0xC5 has the exclusive-or bit for
        // code 0, and 0x80123456 would blend in code 32. An exact round trip shows that
        // restoreblock takes another path.
        setRaw(5, 7, stored);
        setRaw(W - 1, 2 * H - 1, stored);
        // Parks the pen at a known place; the checks at the end of the loop body expect it still
        // there after the saves and restores.
        intr43(1, 2);
        // A 3 x 2 block around (5, 7), and one hanging over the bottom-right corner.
        int32_t inside[6], corner[6];
        // Blocks are stored row by row, so (5, 7) lands at index 1 of the block that starts at (4,
        // 7). In the corner block only index 0 is on the screen.
        saveblock(4, 7, 3, 2, inside);
        saveblock(W - 1, 2 * H - 1, 3, 2, corner);
        EXPECT_EQ(inside[1], intr44(5, 7));
        EXPECT_EQ(corner[0], intr44(W - 1, 2 * H - 1));
        for (int i : {0, 2, 3, 4, 5})
            EXPECT_EQ(inside[i], 0) << i;
        for (int i : {1, 2, 3, 4, 5})
            EXPECT_EQ(corner[i], 0) << "off the screen " << i;

        std::memset(fb->memory(), 0x5A, fb->memorySize());
        restoreblock(4, 7, 3, 2, inside);
        restoreblock(W - 1, 2 * H - 1, 3, 2, corner);
        EXPECT_EQ(raw(5, 7), stored);
        // Saved as 0 at index 3. Code 24 puts the 0xFF top byte back on restoring, so a zero entry
        // becomes opaque black there and plain zero in the other depths.
        EXPECT_EQ(raw(4, 8), code == 24 ? 0xFF000000u : 0u);
        EXPECT_EQ(raw(W - 1, 2 * H - 1), stored);
        // Trims the 0x5A fill to one pixel's width: one byte per pixel shifts by 24 and leaves
        // 0x5A, two bytes leave 0x5A5A.
        EXPECT_EQ(raw(W - 2, 2 * H - 1), 0x5A5A5A5Au & (0xFFFFFFFFu >> (32 - 8 * bpp()))) << "outside the block";
        // Blocks wholly off the screen, or wrapping round at 32 bits, change nothing.
        const std::vector<uint8_t> before(fb->memory(), fb->memory() + fb->memorySize());
        restoreblock(-3, 5, 3, 2, inside);
        restoreblock(W, 0, 3, 2, inside);
        restoreblock(INT32_MAX, INT32_MAX, 3, 2, inside);
        EXPECT_EQ(std::vector<uint8_t>(fb->memory(), fb->memory() + fb->memorySize()), before);
        EXPECT_EQ(dseg.penx, 1);
        EXPECT_EQ(dseg.peny, 2);
    }
    // A depth code without pixels reads as 0 and puts nothing back.
    dseg.scrdepth = 15;
    // Filled with 7 beforehand so that the zeroes must come from saveblock and not from an
    // untouched array.
    int32_t block[6] = {7, 7, 7, 7, 7, 7};
    saveblock(0, 0, 3, 2, block);
    for (int32_t v : block)
        EXPECT_EQ(v, 0);
    const std::vector<uint8_t> before(fb->memory(), fb->memory() + fb->memorySize());
    restoreblock(0, 0, 3, 2, block);
    EXPECT_EQ(std::vector<uint8_t>(fb->memory(), fb->memory() + fb->memorySize()), before);
}

TEST_F(Drawing, BeforeAModeSwitchOnlyTheStartUpPageIsDrawable)
{
    boot(8, false);
    std::memset(fb->memory(), 0, fb->memorySize());
    // Row H is the first one past the start-up page and must be dropped, while the last row of the
    // page, drawn next, must appear.
    intr41(2, H, 9);
    intr41(2, H - 1, 9);
    EXPECT_EQ(lit(), (Points{{2, H - 1}}));
}

TEST_F(Drawing, StartUpDepthsWiderThanTheMappingStayInsideIt)
{
    // A 24 bits-per-pixel console: the depth code 24 stores four bytes, the mapping holds three.
    boot(24, false, 24);
    ASSERT_EQ(dseg.scrdepth, 24);
    ASSERT_EQ(dseg.fbbytes, size_t(W) * H * 3);
    std::memset(fb->memory(), 0xCD, fb->memorySize());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            intr41(x, y, 0x010203);
    intr42(W - 1, H - 1, 0x010203);
    intr42(0, H - 1, 0x010203);
    // The first byte past the mapping acts as a guard; it lies in the device's memory, so a stray
    // write changes it instead of faulting.
    EXPECT_EQ(fb->memory()[dseg.fbbytes], 0xCD);
    intr40();
    EXPECT_EQ(fb->memory()[dseg.fbbytes], 0xCD);
}

// Before any mode switch the screen is the console's own: its depth may store fewer bytes a
// pixel than the depth code draws (24 bits per pixel: three bytes in the mapping, four drawn),
// and its fixed information may give no line length. Every drawing path, anywhere on the
// screen and on its last row, must stay inside the start-up mapping.
TEST_F(Drawing, EveryPathStaysInsideTheStartUpMapping)
{
    struct Console {
        uint32_t bpp;
        bool noLineLength;
        uint32_t padding;
    };
    const Console consoles[] = {
        {24, false, 0}, {24, true, 0}, {32, true, 0}, {16, true, 0}, {8, true, 0}, {16, false, 8},
    };
    // Sized for four bytes per pixel, the widest depth, so that the same image serves all the
    // consoles without reading past its end.
    const std::vector<uint8_t> image(size_t(W) * H * 4, 0x5A);
    const uint8_t text[] = {'W', 'W', 'W', 'W', '\r', '\n' | 0x80};
    // The lambdas capture nothing, so they convert to plain function pointers; that is why the
    // image and text are handed in as arguments.
    struct Path {
        const char* name;
        void (*draw)(const std::vector<uint8_t>& image, const uint8_t* text);
    };
    const Path paths[] = {
        {"points everywhere", [](auto&, auto) {
             for (int32_t y = -1; y <= H; ++y)
                 for (int32_t x = -1; x <= W; ++x)
                     intr41(x, y, 0x7F0102);
         }},
        {"runs on every row", [](auto&, auto) {
             for (int32_t y = 0; y < H; ++y) {
                 // Both ends lie off the screen, so the run has to be clipped on the left and on
                 // the right.
                 intr43(-5, y);
                 intr42(W + 5, y, 0x21);
             }
         }},
        {"lines to the corners and along the last row and column", [](auto&, auto) {
             intr43(0, 0);
             intr42(W - 1, H - 1, 0x7F0102);
             intr42(0, H - 1, 0x33330000);   // a patterned line walks point by point
             intr42(W - 1, 0, 0x7F0102);
             intr42(W - 1, H - 1, 0x7F0102);
         }},
        {"the clear", [](auto&, auto) { intr40(); }},
        {"an image over the whole screen", [](auto& img, auto) { intr81(0, 0, W, H, img.data(), 0); }},
        {"text down to the last row, and scrolling", [](auto&, auto t) {
             for (int i = 0; i < 3 * H; ++i)
                 intr12(6, t);
         }},
        {"text cells inverted and a window cleared", [](auto&, auto) {
             intr72(0, 0, W / 8, H / 8, 0x70);
             intr70(0, 0, W / 8, H / 8, 0, 1);
         }},
        {"the pointer over the bottom right corner", [](auto&, auto) {
             dseg.micex = W - 6;
             dseg.micey = H - 10;
             intr77(1);
         }},
    };
    for (const Console& c : consoles) {
        for (const Path& path : paths) {
            SCOPED_TRACE(testing::Message() << c.bpp << " bpp, line length " << (c.noLineLength ? "0" : "given")
                                            << ", padding " << c.padding << ": " << path.name);
            resetDseg();
            sim().removeDevice("/dev/fb0");
            fb = std::make_shared<SimFramebuffer>(SimFramebuffer::Config{
                .width = W, .height = H, .bpp = c.bpp, .maxWidth = W, .maxHeight = H, .linePadding = c.padding,
                .noLineLength = c.noLineLength});
            sim().addDevice("/dev/fb0", fb);
            setfbp();
            fullwind();
            openo6();
            ASSERT_EQ(dseg.scrdepth, int32_t(c.bpp));
            ASSERT_EQ(dseg.fbbytes, size_t(W) * H * c.bpp / 8);
            // Without a line length the step is 2 * W = 128 bytes whatever the depth. At 8 bits
            // per pixel, row 16 then already starts at byte 2048, the end of the mapping, so the
            // lower rows have no room.
            ASSERT_EQ(dseg.bytesPerLine, c.noLineLength ? 2 * W : int32_t(W * c.bpp / 8 + c.padding));
            std::memset(fb->memory(), 0xCD, fb->memorySize());
            path.draw(image, text);
            const uint8_t* m = fb->memory();
            const size_t outside = size_t(std::count(m + dseg.fbbytes, m + fb->memorySize(), 0xCD));
            EXPECT_EQ(outside, fb->memorySize() - dseg.fbbytes) << "bytes past the mapping were written";
            // Guards against a hollow pass: a path that drew nothing would also leave the bytes
            // past the mapping untouched.
            EXPECT_NE(size_t(std::count(m, m + dseg.fbbytes, 0xCD)), dseg.fbbytes) << "nothing was drawn";
        }
    }
}

TEST_F(Drawing, LineExamples)
{
    struct Case {
        int32_t x0, y0, x1, y1, colour;
        Points points;
    };
    // In this depth bits 8-15 of the colour hold the pattern and the low byte the pixel. 0xF00F
    // starts with four gaps, so the line from (0,0) to (0,7) keeps only rows 4 to 7.
    const Case cases[] = {
        {0, 0, 3, 1, 5, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 2, 2, 5, {{0, 0}, {1, 1}, {2, 2}}},
        {3, 1, 0, 0, 5, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {7, 9, 7, 9, 5, {{7, 9}}},
        {7, 9, 7, 9, 0x8005, {}},   // the pattern's bit 7 leaves the only point out
        {0, 3, 15, 3, 0xAA0F, {{1, 3}, {3, 3}, {5, 3}, {7, 3}, {9, 3}, {11, 3}, {13, 3}, {15, 3}}},
        {0, 0, 0, 7, 0xF00F, {{0, 4}, {0, 5}, {0, 6}, {0, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        resetDseg();
        boot(8);
        clearAll();
        intr43(c.x0, c.y0);
        intr42(c.x1, c.y1, c.colour);
        EXPECT_EQ(lit(), c.points);
        EXPECT_EQ(dseg.penx, c.x1);
        EXPECT_EQ(dseg.peny, c.y1);
    }
}

TEST_F(Drawing, LinePatternsInEveryDepth)
{
    // The pattern byte sits in bits 8-15 for the 8-bit codes and in the top byte for 16 and
    // 24; depth code 32 has none (its top byte is the opacity).
    struct Case {
        int32_t code;
        uint32_t colour;
        bool patterned;
    };
    const Case cases[] = {{0, 0xAA05, true}, {8, 0xAA05, true}, {16, 0xAA000005, true},
                          {24, 0xAA000005, true}, {32, 0xAA000005, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        resetDseg();
        boot(c.code);
        clearAll();
        intr43(0, 0);
        intr42(9, 9, int32_t(c.colour));
        // Code 32 is compared with pattern 0, a solid line, because 0xAA acts as its opacity. The
        // blended points still count as lit, since their stored top byte is 0xFF.
        EXPECT_EQ(lit(), referenceLine(0, 0, 9, 9, c.patterned ? 0xAA : 0, W, 2 * H));
    }
}

TEST_F(Drawing, HorizontalRunsFillThroughTheClippedSpanInEveryDepth)
{
    struct Case {
        int32_t code;
        uint32_t colour, stored;
    };
    // The colours carry no pattern, and the code 0 one leaves bit 7 clear so that no exclusive-or
    // applies. Code 32 needs a top byte of 0xFF here, because other opacities blend instead of
    // storing the colour.
    const Case cases[] = {{0, 0x05, 0x05}, {8, 0xC3, 0xC3}, {16, 0xBEEF, 0xBEEF},
                          {24, 0x123456, 0xFF123456}, {32, 0xFF123456, 0xFF123456}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        resetDseg();
        boot(c.code);
        clearAll();
        intr43(-10, 5);
        intr42(W + 10, 5, int32_t(c.colour));
        // Clipping limits only the pixels; the pen goes to the end point that was asked for, 10
        // past the right edge.
        EXPECT_EQ(dseg.penx, W + 10);
        EXPECT_EQ(dseg.peny, 5);
        Points row;
        for (int x = 0; x < W; ++x) {
            row.insert({x, 5});
            EXPECT_EQ(raw(x, 5), c.stored) << x;
        }
        EXPECT_EQ(lit(), row);
        // Backwards, wholly off to one side, and on a line outside the drawable area.
        clearAll();
        intr43(W + 50, 6);
        intr42(W - 2, 6, int32_t(c.colour));
        intr43(-50, 7);
        intr42(-1, 7, int32_t(c.colour));
        intr43(W, 8);
        intr42(W + 9, 8, int32_t(c.colour));
        intr43(0, 2 * H);
        intr42(W, 2 * H, int32_t(c.colour));
        EXPECT_EQ(dseg.penx, W);
        EXPECT_EQ(lit(), (Points{{W - 2, 6}, {W - 1, 6}}));
    }
}

TEST_F(Drawing, Depth32RunsWriteTheColourWhileThePointBlends)
{
    boot(32);
    clearAll();
    intr43(0, 1);
    intr42(3, 1, int32_t(0xFF123456));
    EXPECT_EQ(raw(2, 1), 0xFF123456u);
    intr41(2, 2, int32_t(0xFF123456));
    // The same colour gives a different pixel as a point: even over black at full opacity,
    // blending lowers each nonzero channel by one, so 0x12 becomes 0x11.
    EXPECT_EQ(raw(2, 2), blend(0xFF123456, 0));
    EXPECT_NE(raw(2, 2), 0xFF123456u);
    // A run with another opacity goes through the point step, blending.
    setRaw(1, 3, 0xFF0000FF);
    intr43(1, 3);
    intr42(1, 3, int32_t(0x80FF0000));
    EXPECT_EQ(raw(1, 3), 0xFF7F007Eu);
}

TEST_F(Drawing, ExclusiveOrLinesAreNotFilledRuns)
{
    boot(0);
    clearAll();
    // One pixel already set in the middle of the run tells the two ways apart: exclusive-or gives
    // 0x03 ^ 0x05 = 0x06 there, while a fill would store the same value along the whole run.
    setRaw(2, 4, 0x03);
    intr43(0, 4);
    intr42(3, 4, 0x85);
    EXPECT_EQ(raw(0, 4), 0x05u);
    EXPECT_EQ(raw(2, 4), 0x06u);
}

TEST_F(Drawing, ClippedLinesDrawExactlyTheVisiblePointsOfTheWholeWalk)
{
    boot(8);
    // The fixed seed makes a failing line come up again at the same step of each run with the same
    // library.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> xs(-3 * W, 4 * W), ys(-3 * H, 6 * H), pats(0, 255);
    // First lines whose first visible point falls on a halfway step of the minor axis.
    const int32_t ties[][4] = {{-1, 0, 1, 1}, {-3, -1, 5, 3}, {0, -1, 1, 1}, {W + 1, 0, W - 3, 2}, {-7, 2 * H + 1, 9, 2 * H - 7}};
    for (int i = 0; i < 405; ++i) {
        int32_t x0 = xs(rng), y0 = ys(rng), x1 = xs(rng), y1 = ys(rng);
        // On the line from (-3, -1) to (5, 3) the walk goes through (-2, 0) and (-1, 0) with the
        // error term back at zero, so the first visible point is the diagonal step to (0, 1).
        // Clipping that rounds the tie the other way would start at (0, 0).
        if (i < 5) {
            x0 = ties[i][0], y0 = ties[i][1], x1 = ties[i][2], y1 = ties[i][3];
        }
        uint8_t pattern = i % 3 ? uint8_t(pats(rng)) : 0;
        if (i % 5 == 0)
            y1 = y0;   // horizontal, through the general path when patterned
        SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1 << " pattern " << int(pattern));
        clearAll();
        intr43(x0, y0);
        intr42(x1, y1, int32_t(pattern) << 8 | 1);
        ASSERT_EQ(lit(), referenceLine(x0, y0, x1, y1, pattern, W, 2 * H));
    }
}

TEST_F(Drawing, LinesFromFarOffTheScreenKeepTheirSlopeAndPhase)
{
    boot(8);
    clearAll();
    // Slope 1/2 through the origin: points (j, (j + 1) / 2), as on the short line with the
    // same slope and phase.
    intr43(-2000000000, -1000000000);
    // The major axis spans four billion steps, so the visible part has to be computed directly for
    // this to finish quickly.
    intr42(2000000000, 1000000000, 1);
    // The short line matches because both starts lie an even number of steps before x = 0 and so
    // reach the origin with the same error term. From there the points are (1,1), (2,1), (3,2).
    EXPECT_EQ(lit(), referenceLine(-2, -1, 2 * W, W, 0, W, 2 * H));
    EXPECT_EQ(dseg.penx, 2000000000);
    EXPECT_EQ(dseg.peny, 1000000000);
    // The extreme corners, with a pattern: the diagonal's phase at the origin is fixed by the
    // number of points before it.
    clearAll();
    intr43(INT32_MIN, INT32_MIN);
    intr42(INT32_MAX, INT32_MAX, 0xF001);
    Points want;
    for (int64_t j = 0; j < W; ++j) {
        const int64_t k = j - int64_t(INT32_MIN);   // index of point (j, j)
        // Tests the pattern from the top bit down, as the rotation does. The 2^31 points before
        // the origin are a multiple of 8, so the phase there is 0: j = 0 to 3 are gaps, and 4 to 7
        // are drawn.
        if (!((0xF0 >> (7 - (k & 7))) & 1))
            want.insert({int(j), int(j)});
    }
    EXPECT_EQ(lit(), want);
}

TEST_F(Drawing, ImageCopyPlacesRowsInEveryDepth)
{
    for (int32_t code : allDepths) {
        SCOPED_TRACE(code);
        resetDseg();
        boot(code);
        clearAll();
        const int b = bpp();
        const int iw = 32, ih = 8;
        std::vector<uint8_t> image(size_t(iw) * ih * b);
        // Multiplying by an odd number gives 256 different bytes before the sequence repeats, so a
        // shifted or swapped row is noticed.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 7 + 1);
        intr81(16, 4, iw, ih, image.data(), 12345);
        for (int y = 0; y < 2 * H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inside = x >= 16 && x < 16 + iw && y >= 4 && y < 4 + ih;
                uint32_t want = 0;
                // The expected pixel is the image's bytes unchanged: the copy applies no
                // exclusive-or, blending or forced opacity in any depth.
                if (inside)
                    std::memcpy(&want, &image[(size_t(y - 4) * iw + (x - 16)) * b], b);
                ASSERT_EQ(raw(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(Drawing, ImageCopyLeavesOutRowsBeyondTheMapping)
{
    boot(8);
    std::memset(fb->memory(), 0xEE, fb->memorySize());
    const std::vector<uint8_t> image(size_t(W) * 8, 0x11);
    intr81(0, 2 * H - 3, W, 8, image.data(), 0);   // three rows fit
    intr81(0, -5, W, 8, image.data(), 0);          // three rows fit
    const uint8_t* m = fb->memory();
    EXPECT_EQ(m[dseg.fbbytes], 0xEE);
    // Rows 61 to 63 come from the first call and rows 0 to 2 from the second, whose first five
    // image rows fall above the screen: 6 * 64 = 384 bytes.
    EXPECT_EQ(std::count(m, m + dseg.fbbytes, 0x11), 6 * W);
    EXPECT_EQ(m[size_t(2 * H - 3) * W], 0x11);
    EXPECT_EQ(m[size_t(2) * W], 0x11);
    EXPECT_EQ(m[size_t(3) * W], 0xEE);
}

TEST_F(Drawing, MoveAllowsOverlapBothWays)
{
    uint8_t a[] = "0123456789";
    // The destination overlaps the source from above, so a plain ascending byte copy would
    // overwrite bytes not yet read and give "0101010189".
    intr100(a + 2, a, 6);
    EXPECT_STREQ(reinterpret_cast<char*>(a), "0101234589");
    uint8_t b[] = "0123456789";
    intr100(b, b + 2, 6);
    EXPECT_STREQ(reinterpret_cast<char*>(b), "2345676789");
    // Moving a block onto itself and moving zero bytes must both leave the buffer as it was.
    intr100(b, b, 6);
    intr100(b + 1, b, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(b), "2345676789");
}

TEST_F(Drawing, FillsStoreCountElementsAtAnyAlignment)
{
    for (int offset = 0; offset < 4; ++offset)
        for (int32_t count : {0, 1, 7, 37}) {
            SCOPED_TRACE(testing::Message() << offset << " " << count);
            std::vector<uint8_t> buf(256, 0xEE);
            // Starting 16 bytes in makes p[-1] valid, and the largest case, offset 3 with 37
            // words, ends at byte 167 of 256, leaving room for the guard after it.
            uint8_t* p = buf.data() + 16 + offset;
            intr101(p, 0x1A5, count);
            // Only the low byte of 0x1A5 is stored. Counting over the whole buffer also finds
            // strays, and with count 0 it requires that nothing was written.
            EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xA5), count);
            EXPECT_EQ(p[-1], 0xEE);
            EXPECT_EQ(p[count], 0xEE);

            std::fill(buf.begin(), buf.end(), 0xEE);
            // The extra high digit must be dropped: only the low 16 bits, 0xABCD, are stored per
            // element.
            fillhalfwords(p, 0x7ABCD, count);
            for (int i = 0; i < count; ++i) {
                uint16_t v;
                // Copied out with memcpy because p may be odd, where reading through a uint16_t
                // pointer would be undefined.
                std::memcpy(&v, p + 2 * i, 2);
                ASSERT_EQ(v, 0xABCD);
            }
            EXPECT_EQ(p[-1], 0xEE);
            EXPECT_EQ(p[2 * count], 0xEE);

            std::fill(buf.begin(), buf.end(), 0xEE);
            fillwords(p, int32_t(0xDEADBEEF), count);
            for (int i = 0; i < count; ++i) {
                uint32_t v;
                std::memcpy(&v, p + 4 * i, 4);
                ASSERT_EQ(v, 0xDEADBEEFu);
            }
            EXPECT_EQ(p[-1], 0xEE);
            EXPECT_EQ(p[4 * count], 0xEE);
        }
}

} // namespace
} // namespace rt::test
