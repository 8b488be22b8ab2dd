// The test screen: on the simulated framebuffer in mode 0x101, the three fonts with all
// their glyphs, lines in several line patterns, text in a few attributes and the mouse
// pointer, saved as test-screen.png in the build folder for a person to look at. The test
// also checks a few things the picture must show.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "session/pictures/screenshot.h"
#include "runtime/base/dseg.h"
#include "runtime/io/dispatch.h"
#include "runtime/mouse/mouse.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/video/drawing.h"
#include "runtime/video/fonts/builtin_fonts.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/io/graphics_input.h"
#include "runtime/video/graphics_text.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class TestScreen : public SimMachine {
protected:
    std::shared_ptr<SimFramebuffer> fb;
    std::shared_ptr<SimFrameMouse> mouse;

    void SetUp() override
    {
        SimMachine::SetUp();
        StandardDevices devices = buildStandardMachine(sim());
        fb = devices.framebuffer;
        mouse = devices.mouse;
        setfbp();
        intr45(0x101);
    }

    void write(int32_t device, int32_t x, int32_t y, const std::string& s)
    {
        dseg.penx = x;
        dseg.peny = y;
        intr71(device, reinterpret_cast<const uint8_t*>(s.c_str()));
    }

    // All 256 glyphs of a font as a 32 x 8 grid of cells with its top-left corner at (x, y).
    // Carriage return and line feed move the pen instead of drawing, so those two cells are
    // plotted from the font's bits.
    void glyphGrid(int32_t device, const uint8_t* font, int32_t h, int32_t x, int32_t y)
    {
        const TextColours c = textColours(dseg.attrib, dseg.scrdepth);
        for (int32_t g = 0; g < 256; ++g) {
            const int32_t cx = x + (g % 32) * 8, cy = y + (g / 32) * h;
            if (g == 10 || g == 13) {
                for (int32_t r = 0; r < h; ++r)
                    for (int32_t i = 0; i < 8; ++i)
                        intr41(cx + i, cy + r, static_cast<int32_t>((font[g * h + r] & (0x80 >> i)) ? c.fg : c.bg));
                continue;
            }
            dseg.penx = cx;
            dseg.peny = cy;
            intr8(device, g);
        }
    }
};

TEST_F(TestScreen, FontsLinesAndPointer)
{
    // A clipping window as wide as the screen and tall enough for 8-row text at the bottom,
    // so that nothing scrolls.
    intr70(0, 0, 79, 59, 2, 0);
    intr69(0x0F);
    write(6, 8, 0, "Test screen: mode 0x101, 640 x 480, 256 colours");

    intr69(0x010F);   // white on blue shows every cell's extent
    write(0x106, 8, 20, "font16: 8 x 16 (device 6)");
    glyphGrid(6, font16, 16, 8, 30);
    write(0x106, 8, 164, "font14: 8 x 14 (device 0x206)");
    glyphGrid(0x206, font14, 14, 8, 174);
    write(0x106, 8, 292, "font8: 8 x 8 (device 0x106)");
    glyphGrid(0x106, font8, 8, 8, 302);

    // A box drawn with box characters, the way a program frames a panel.
    intr69(0x0E);
    write(6, 8, 376, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    write(6, 8, 392, "\xBA Box \x18\x19\x1A\x1B \x10\x11\xB0\xB1\xB2\xBA");
    write(6, 8, 408, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    intr69(0x0E01);
    write(6, 160, 392, "Yellow on blue");
    intr69(0x0F);
    write(0x206, 8, 436, "The quick brown fox jumps over the lazy dog 0123456789");
    write(0x106, 8, 456, "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

    // Lines in each line pattern (bits 8-15 of the colour in depth code 8), horizontal and
    // slanted, with the pattern written beside them.
    const int32_t patterns[] = {0x00, 0x80, 0xAA, 0xCC, 0xF0, 0x55, 0xFE, 0x0F};
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t y = 40 + i * 14;
        char label[8];
        std::snprintf(label, sizeof label, "%02X", patterns[i]);
        intr69(0x0F);
        write(0x106, 296, y - 4, label);
        intr43(320, y);
        intr42(500, y, (patterns[i] << 8) | (32 + i * 3));
        intr43(510, y - 5);
        intr42(630, y + 40, (patterns[i] << 8) | 0x0C);
    }
    // A fan of plain lines.
    for (int32_t i = 0; i <= 8; ++i) {
        intr43(460, 300);
        intr42(300 + i * 40, 180, 40 + i * 8);
        intr43(460, 300);
        intr42(300 + i * 40, 420, 0x0A);
    }

    // The mouse pointer, half over a red patch, moved there by a packet.
    for (int32_t y = 330; y < 380; ++y) {
        intr43(560, y);
        intr42(600, y, 4);
    }
    mouse->queueMove(-30, 110, 0);
    intr86();
    ASSERT_EQ(dseg.micex, 290);
    ASSERT_EQ(dseg.micey, 350);
    dseg.micex = 590;
    intr77(1);

    const std::string path = std::string(TORUS_BINARY_DIR) + "/test-screen.png";
    const screenshot::Surface shown = screenshot::displayed(*fb);
    ASSERT_TRUE(screenshot::writePng(path, shown));

    // What the picture must show.
    screenshot::Image image;
    ASSERT_TRUE(screenshot::readPng(path, image));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    for (uint32_t y = 0; y < 480; y += 7)
        for (uint32_t x = 0; x < 640; x += 5)
            ASSERT_EQ(image.indices[y * 640 + x], intr44(int32_t(x), int32_t(y)));
    // Glyph 0xC9 of the 14-row font, in its grid cell, white on blue.
    for (int32_t r = 0; r < 14; ++r)
        for (int32_t i = 0; i < 8; ++i)
            ASSERT_EQ(intr44(8 + 9 * 8 + i, 174 + 6 * 14 + r), (font14[0xC9 * 14 + r] & (0x80 >> i)) ? 15 : 1);
    // The 0xAA line leaves every other point out, starting with the first.
    EXPECT_EQ(intr44(320, 68), 0);
    EXPECT_EQ(intr44(321, 68), 38);
    // The pointer: its tip in colour 0 over the red patch, white inside, the patch around it.
    EXPECT_EQ(intr44(590, 350), 0);
    EXPECT_EQ(intr44(591, 352), 0x1F);
    EXPECT_EQ(intr44(599, 350), 4);
    EXPECT_EQ(screenshot::rgbAt(shown, 591, 352), 0xFCFCFCu);
}

} // namespace
} // namespace rt::test
