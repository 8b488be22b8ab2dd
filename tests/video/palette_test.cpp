/*
 * Checks that a palette entry agrees in two places: the shadow that intr80 reads as 0xRRGGBB, and
 * the colour map of a simulated framebuffer. The fixture attaches the device but switches no mode,
 * so each test decides when intr45 loads the defaults. After that intr90 changes single entries,
 * and cmapWrites tells how often the device was written.
 */
#include <gtest/gtest.h>

#include <memory>

#include "runtime/base/dseg.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/default_palette.h"
#include "runtime/video/palette.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class Palette : public SimMachine {
protected:
    std::shared_ptr<SimFramebuffer> fb;

    void SetUp() override
    {
        SimMachine::SetUp();
        fb = std::make_shared<SimFramebuffer>();
        // The device is added before setfbp runs, and the fixture keeps its own pointer so that
        // the tests can read the colour map directly.
        sim().addDevice("/dev/fb0", fb);
        setfbp();
    }
};

TEST_F(Palette, DefaultPaletteAfterAn8BitSwitch)
{
    intr45(0x101);
    struct Case {
        int32_t index;
        int32_t rgb;
    };
    const Case cases[] = {
        {7, 0xA8A8A8},  {15, 0xFCFCFC}, {28, 0xB4B4B4},  {32, 0x0000FC}, {255, 0},
        {0, 0},         {6, 0xA85400},  {16, 0},         {17, 0x141414}, {31, 0xFCFCFC},
        {40, 0xFC0000}, {44, 0xFCFC00}, {48, 0x00FC00},  {52, 0x00FCFC}, {55, 0x0040FC},
        {104, 0x000070}, {247, 0x2C3040}, {248, 0},
    };
    for (Case c : cases)
        EXPECT_EQ(intr80(c.index), c.rgb) << c.index;
}

TEST_F(Palette, TheDeviceReceivesTheWholeDefaultMapInSixteenBitComponents)
{
    intr45(0x101);
    ASSERT_EQ(fb->cmapWrites, 1);
    const auto levels = defaultLevels();
    for (int i = 0; i < 256; ++i) {
        // A level of 42 becomes 42 * 1024 = 0xA800, and its high byte 0xA8 is what the shadow
        // holds.
        EXPECT_EQ(fb->red[i], levels[i][0] * 1024) << i;
        EXPECT_EQ(fb->green[i], levels[i][1] * 1024) << i;
        EXPECT_EQ(fb->blue[i], levels[i][2] * 1024) << i;
        // The shadow carries the high bytes of the same components.
        const uint32_t want = uint32_t(fb->red[i] >> 8) << 16 | uint32_t(fb->green[i] >> 8) << 8 | (fb->blue[i] >> 8);
        EXPECT_EQ(dseg.palette[i], want) << i;
    }
}

TEST_F(Palette, SetOneEntry)
{
    intr45(0x101);
    intr90(5, 255, 128, 0);
    EXPECT_EQ(intr80(5), 0xFF8000);
    EXPECT_EQ(fb->red[5], 0xFF00);
    EXPECT_EQ(fb->green[5], 0x8000);
    EXPECT_EQ(fb->blue[5], 0x0000);
    // One write for the whole map at the mode switch, one for this entry.
    EXPECT_EQ(fb->cmapWrites, 2);
    EXPECT_EQ(intr80(4), 0xA80000);   // its neighbours keep their colours
    EXPECT_EQ(fb->red[6], 42 * 1024);

    // The index and the components are taken modulo 256.
    intr90(261, 1, 2, 3);
    EXPECT_EQ(intr80(5), 0x010203);
    EXPECT_EQ(fb->blue[5], 0x0300);
    // 257 becomes 1, 514 becomes 2 and -1 becomes 0xFF.
    intr90(9, 256 + 1, 512 + 2, -1);
    EXPECT_EQ(intr80(9), 0x0102FF);
    EXPECT_EQ(intr80(9 + 256), 0x0102FF);
}

TEST_F(Palette, BeforeAnyModeSwitchOnlyTheShadowChanges)
{
    // No defaults are loaded yet, so the entry reads 0 and not 0xA8A8A8.
    EXPECT_EQ(intr80(7), 0);
    intr90(7, 10, 20, 30);
    EXPECT_EQ(intr80(7), 0x0A141E);
    EXPECT_EQ(fb->cmapWrites, 0);
    EXPECT_EQ(fb->red[7], 0);
}

TEST_F(Palette, EightBitSwitchesReloadTheDefaultsOthersLeaveTheMapAlone)
{
    intr45(0x101);
    intr90(7, 1, 2, 3);
    intr45(0x110);   // depth code 16
    EXPECT_EQ(intr80(7), 0x010203);
    EXPECT_EQ(fb->red[7], 0x0100);
    intr45(0x12);    // depth code 0 loads the defaults too
    EXPECT_EQ(intr80(7), 0xA8A8A8);
    intr90(7, 1, 2, 3);
    intr45(0x13);
    EXPECT_EQ(intr80(7), 0xA8A8A8);
    // The reload must reach the device as well as the shadow.
    EXPECT_EQ(fb->red[7], 42 * 1024);
}

} // namespace
} // namespace rt::test
