#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/io/keyboard.h"
#include "runtime/mouse/mouse.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/video/drawing.h"
#include "runtime/video/emulation.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/default_palette.h"
#include "runtime/video/palette.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class Emulated : public SimMachine {
protected:
    std::shared_ptr<SimFramebuffer> fb;
    fb_var_screeninfo bootVar{};
    fb_fix_screeninfo bootFix{};

    void boot(SimFramebuffer::Config config)
    {
        fb = std::make_shared<SimFramebuffer>(std::move(config));
        bootVar = fb->var();
        bootFix = fb->fix();
        sim().addDevice("/dev/fb0", fb);
        setfbp();
    }

    // The colour a surface pixel stands for, 0x00RRGGBB.
    static uint32_t colourOf(uint32_t v)
    {
        if (dseg.scrdepth <= 8)
            return dseg.palette[v & 0xFF] & 0xFFFFFF;
        if (dseg.scrdepth == 16) {
            uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
            return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        return v & 0xFFFFFF;
    }

    // The colour in the device's format: RGB 565 or XRGB 8888.
    uint32_t devicePixel(uint32_t rgb) const
    {
        if (fb->var().bits_per_pixel == 16)
            return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
        return rgb;
    }

    uint32_t surfacePixel(int page, int x, int y) const
    {
        const int b = bytesPerPixel(dseg.scrdepth);
        uint32_t v = 0;
        std::memcpy(&v, dseg.framebuf + ((size_t(page) * dseg.scrheight + y) * dseg.scrwidth + x) * b, b);
        return v;
    }

    uint32_t shownPixel(uint32_t x, uint32_t y) const
    {
        const uint32_t b = fb->bytesPerPixel();
        uint32_t v = 0;
        std::memcpy(&v, fb->shown() + size_t(y) * fb->fix().line_length + size_t(x) * b, b);
        return v;
    }

    // Every pixel of the real screen: the shown page converted and scaled by `scale`,
    // centred, black around it.
    void expectPresented(int page, int scale)
    {
        const int w = dseg.scrwidth, h = dseg.scrheight;
        const int dw = int(fb->displayWidth()), dh = int(fb->displayHeight());
        const int left = (dw - w * scale) / 2, top = (dh - h * scale) / 2;
        int wrong = 0;
        for (int y = 0; y < dh && wrong < 5; ++y)
            for (int x = 0; x < dw && wrong < 5; ++x) {
                const bool in = x >= left && x < left + w * scale && y >= top && y < top + h * scale;
                const uint32_t want =
                    in ? devicePixel(colourOf(surfacePixel(page, (x - left) / scale, (y - top) / scale))) : 0;
                if (shownPixel(x, y) != want) {
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shownPixel(x, y) << " != " << want;
                    ++wrong;
                }
            }
    }

    // A picture using many colours: lines, points and a copied frame.
    void drawPicture(int32_t colourStep)
    {
        std::vector<uint8_t> frame(size_t(480) * 480 * bytesPerPixel(dseg.scrdepth));
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint8_t(i * 31 / 7);
        for (int i = 0; i < 160; ++i) {
            intr43(i, 0);
            intr42(159 - i, 479, i * colourStep);
        }
        intr81(160, 0, 480, 480, frame.data(), 480);
    }
};

// Older kernels refuse the 8-bit request; newer ones raise the depth back and report the
// requested size while the screen keeps its boot mode. Both end in the same picture.
TEST_F(Emulated, DrmDevicesShowMode101CentredAtScale2)
{
    for (bool raises : {false, true})
    for (uint32_t bpp : {16u, 32u}) {
        SCOPED_TRACE(testing::Message() << bpp << (raises ? " raises the depth" : " refuses the depth"));
        resetDseg();
        term().output.clear();
        boot({.width = 1920, .height = 1080, .bpp = bpp, .drm = true, .drmRaisesDepth = raises});
        intr45(0x101);
        // Refused or not, the mode is shown by emulation: nothing to say.
        EXPECT_EQ(screenText().find("Error setting variable information."), std::string::npos);
        EXPECT_EQ(dseg.scrwidth, 640);
        EXPECT_EQ(dseg.scrheight2, 960);
        EXPECT_EQ(dseg.scrdepth, 8);
        EXPECT_NE(dseg.emulated, 0);
        EXPECT_NE(dseg.framebuf, fb->memory());
        EXPECT_EQ(intr80(15), 0xFCFCFC);   // the palette shadow works as before
        EXPECT_EQ(0, std::memcmp(&fb->var(), &bootVar, sizeof bootVar));

        drawPicture(1);
        const EmulationStats st = emulationstats();
        EXPECT_EQ(st.scale, 2);
        EXPECT_EQ(st.left, 320);
        EXPECT_EQ(st.top, 60);
        expectPresented(0, 2);
    }
}

TEST_F(Emulated, TrueColourModesConvertToTheDeviceFormat)
{
    struct Case {
        uint32_t bpp;
        int32_t mode;
    };
    for (bool raises : {false, true})
    for (Case c : {Case{16, 0x110}, Case{32, 0x110}, Case{16, 0x112}, Case{32, 0x112}}) {
        SCOPED_TRACE(testing::Message() << c.bpp << " " << std::hex << c.mode << (raises ? " raises" : ""));
        resetDseg();
        term().output.clear();
        boot({.width = 1920, .height = 1080, .bpp = c.bpp, .drm = true, .drmRaisesDepth = raises});
        intr45(c.mode);
        // A put that fits "succeeds" and changes nothing on the screen; one that does not is
        // refused, and the mode is emulated all the same.
        EXPECT_EQ(screenText().find("Error setting variable information."), std::string::npos);
        EXPECT_EQ(0, std::memcmp(&fb->var(), &bootVar, sizeof bootVar));
        ASSERT_NE(dseg.emulated, 0);
        intr43(0, 10);
        intr42(639, 10, 0xF800);
        intr41(5, 5, 0x123456);
        intr41(6, 5, 0x07E0);
        drawPicture(0x0841);
        expectPresented(0, 2);
    }
}

TEST_F(Emulated, PagesPaletteChangesAndTheRefreshInterval)
{
    boot({.width = 1920, .height = 1080, .bpp = 32, .drm = true});
    intr45(0x101);
    intr43(0, 480 + 7);
    intr42(639, 480 + 7, 5);
    EXPECT_EQ(intr99(1), 0);   // shows page 1: presents at once, the device does not pan
    EXPECT_EQ(fb->var().yoffset, 0u);
    EXPECT_EQ(shownPixel(320 + 10, 60 + 2 * 7), 0xA800A8u);

    // Within one refresh interval a change waits for the next presenting point.
    intr90(5, 255, 0, 0);
    EXPECT_EQ(shownPixel(320 + 10, 60 + 2 * 7), 0xA800A8u);
    sim().advanceClock(presentInterval);
    intr90(6, 1, 2, 3);
    EXPECT_EQ(shownPixel(320 + 10, 60 + 2 * 7), 0xFF0000u);
    expectPresented(1, 2);

    // The retrace wait presents regardless and then waits on the real device.
    intr41(0, 480, 6);
    EXPECT_EQ(intr98(), 0);
    EXPECT_EQ(fb->vsyncs, 1);
    EXPECT_EQ(shownPixel(320, 60), 0x010203u);
    sim().advanceClock(presentInterval);
    EXPECT_EQ(intr99(0), 0);
    expectPresented(0, 2);

    // A clock set back an hour does not hold the picture back for an hour.
    sim().advanceClock(-3600LL * 1000000);
    intr41(0, 0, 9);
    EXPECT_EQ(intr33(), 0);
    expectPresented(0, 2);
}

TEST_F(Emulated, OnlyChangedRowsAreConvertedAgain)
{
    boot({.width = 1920, .height = 1080, .bpp = 16, .drm = true});
    intr45(0x101);
    EXPECT_EQ(intr98(), 0);
    const int64_t rows = emulationstats().rowsConverted;
    EXPECT_EQ(rows, 480);
    intr98();
    EXPECT_EQ(emulationstats().rowsConverted, rows);
    intr41(100, 200, 9);
    intr41(101, 200, 9);
    intr41(7, 300, 9);
    intr98();
    EXPECT_EQ(emulationstats().rowsConverted, rows + 2);
    expectPresented(0, 2);
}

TEST_F(Emulated, ModesLargerThanAWholeScaleAreShownUnscaled)
{
    boot({.width = 1920, .height = 1080, .bpp = 16, .drm = true});
    intr45(0x119);   // 1280 x 1024 x 16
    EXPECT_EQ(emulationstats().scale, 1);
    EXPECT_EQ(emulationstats().left, 320);
    EXPECT_EQ(emulationstats().top, 28);
    intr43(0, 1023);
    intr42(1279, 0, 0xFFFF);
    intr98();
    expectPresented(0, 1);
}

TEST_F(Emulated, Mode3GivesTheDeviceBackAsStartUpFoundIt)
{
    boot({.width = 1920, .height = 1080, .bpp = 16, .drm = true});
    intr45(0x101);
    intr99(1);
    term().output.clear();
    intr45(3);
    EXPECT_EQ(0, std::memcmp(&fb->var(), &bootVar, sizeof bootVar));
    EXPECT_EQ(0, std::memcmp(&fb->fix(), &bootFix, sizeof bootFix));
    EXPECT_EQ(dseg.scrwidth, 1920);
    EXPECT_EQ(dseg.scrdepth, 16);
    const std::string out = term().output;
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
}

TEST_F(Emulated, OverAllocationDecidesWhetherTheBootModeHasTwoPages)
{
    // With room for two pages the console's own mode is programmed natively.
    boot({.width = 1280, .height = 720, .bpp = 16, .drm = true, .overalloc = 200});
    intr45(2);
    EXPECT_EQ(dseg.emulated, 0);
    EXPECT_EQ(dseg.framebuf, fb->memory());
    EXPECT_EQ(dseg.fbbytes, size_t{1280} * 720 * 2 * 2);
    EXPECT_EQ(intr99(1), 0);
    EXPECT_EQ(fb->var().yoffset, 720u);

    // Without it the put is refused, the device keeps start-up's information and the two
    // pages are emulated; the refusal is no error of the user's.
    resetDseg();
    term().output.clear();
    boot({.width = 1280, .height = 720, .bpp = 16, .drm = true});
    intr45(2);
    EXPECT_EQ(screenText().find("Error setting variable information."), std::string::npos);
    EXPECT_NE(dseg.emulated, 0);
    EXPECT_EQ(dseg.fbbytes, size_t{1280} * 720 * 2 * 2);
    EXPECT_EQ(0, std::memcmp(&fb->var(), &bootVar, sizeof bootVar));
}

// A device whose boot mode is exactly the mode asked for, with room for one page only,
// still gives the program two pages: drawable, and shown by operation 99, at scale 1.
TEST_F(Emulated, TheBootModesOwnGeometryStillHasTwoPages)
{
    struct Case {
        const char* what;
        SimFramebuffer::Config config;
        void (*select)();
    };
    const Case cases[] = {
        {"mode 2 on 1280x720x16", {.width = 1280, .height = 720, .bpp = 16, .drm = true}, [] { intr45(2); }},
        {"mode 2 on 1280x720x16, depth raised", {.width = 1280, .height = 720, .bpp = 16, .drm = true, .drmRaisesDepth = true},
         [] { intr45(2); }},
        {"its geometry on 1280x720x16", {.width = 1280, .height = 720, .bpp = 16, .drm = true},
         [] { intr84(1280, 720, 16); }},
        {"mode 0x112 on 640x480x32", {.width = 640, .height = 480, .bpp = 32, .drm = true}, [] { intr45(0x112); }},
        {"mode 3 after mode 0x101 on 1920x1080x16", {.width = 1920, .height = 1080, .bpp = 16, .drm = true},
         [] { intr45(0x101); intr45(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDseg();
        boot(c.config);
        c.select();
        const int32_t w = int32_t(c.config.width), h = int32_t(c.config.height);
        EXPECT_EQ(dseg.scrwidth, w);
        EXPECT_EQ(dseg.scrheight2, 2 * h);
        EXPECT_NE(dseg.emulated, 0);
        EXPECT_EQ(dseg.fbbytes, size_t(w) * h * 2 * bytesPerPixel(dseg.scrdepth));
        EXPECT_EQ(0, std::memcmp(&fb->var(), &bootVar, sizeof bootVar));

        intr43(0, h + 3);
        intr42(w - 1, 2 * h - 1, 0x00F81F);
        intr41(7, h, 0x07E0);
        EXPECT_EQ(intr44(7, h), 0x07E0);
        EXPECT_EQ(intr99(1), 0);
        EXPECT_EQ(emulationstats().scale, 1);
        expectPresented(1, 1);
        EXPECT_NE(shownPixel(7, 0), 0u);
    }
}

// The colour map of a true-colour device holds the console's text colours: the emulated
// palette never reaches it, and the picture still shows the program's colours.
TEST_F(Emulated, TheConsolesColourMapIsLeftAlone)
{
    boot({.width = 1920, .height = 1080, .bpp = 16, .drm = true, .drmRaisesDepth = true});
    const auto red = fb->red, green = fb->green, blue = fb->blue;
    intr45(0x101);
    EXPECT_EQ(intr80(7), 0xA8A8A8);
    for (int i = 0; i < 16; ++i)
        intr90(i, 255, i, 0);
    EXPECT_EQ(intr80(3), 0xFF0300);
    intr41(0, 0, 3);
    intr98();
    EXPECT_EQ(shownPixel(320, 60), devicePixel(0xFF0300));
    expectPresented(0, 2);
    intr45(3);
    for (const auto& c : sim().calls)
        EXPECT_FALSE(c.kind == SimCallKind::Ioctl && c.request == lx::FbioPutCmap);
    EXPECT_EQ(fb->cmapWrites, 0);
    EXPECT_EQ(fb->red, red);
    EXPECT_EQ(fb->green, green);
    EXPECT_EQ(fb->blue, blue);
}

// What the kernel reports after a request that fits is the request, with its depth raised
// back; the screen goes on showing the whole boot mode.
TEST_F(Emulated, AFittingRequestIsReportedWhileTheScreenKeepsItsMode)
{
    for (bool raises : {false, true}) {
        SCOPED_TRACE(raises);
        boot({.width = 1920, .height = 1080, .bpp = 32, .drm = true, .drmRaisesDepth = raises});
        fb_var_screeninfo v = fb->var();
        v.bits_per_pixel = 8;
        v.xres = 640;
        v.yres = 480;
        EXPECT_EQ(fb->ioctl(lx::FbioPutVScreenInfo, &v), raises ? 0 : -1);
        v.red = v.green = v.blue = fb_bitfield{};
        EXPECT_EQ(fb->ioctl(lx::FbioPutVScreenInfo, &v), 0);
        EXPECT_EQ(v.bits_per_pixel, 32u);
        EXPECT_EQ(v.red.offset, 16u);
        EXPECT_EQ(fb->var().xres, 640u);
        EXPECT_EQ(fb->var().xres_virtual, 1920u);
        EXPECT_EQ(fb->displayWidth(), 1920u);
        EXPECT_EQ(fb->fix().line_length, 1920u * 4);
        v.bits_per_pixel = 64;
        EXPECT_EQ(fb->ioctl(lx::FbioPutVScreenInfo, &v), -1);
    }
}

TEST_F(Emulated, PaddedLinesOnALegacyDeviceArePresentedWithTheirLength)
{
    boot({.width = 800, .height = 600, .bpp = 8, .maxWidth = 800, .maxHeight = 600, .linePadding = 64});
    intr45(0x101);
    EXPECT_EQ(fb->var().xres, 640u);   // the device took the mode, with 704-byte lines
    EXPECT_EQ(fb->fix().line_length, 704u);
    ASSERT_NE(dseg.emulated, 0);
    drawPicture(1);
    EXPECT_EQ(emulationstats().scale, 1);
    for (int y = 0; y < 480; ++y)
        ASSERT_EQ(0, std::memcmp(fb->shown() + size_t(y) * 704, dseg.framebuf + size_t(y) * 640, 640)) << y;
    // An 8-bit device shows palette indices: the palette goes to its colour map.
    intr90(5, 1, 2, 3);
    EXPECT_EQ(fb->red[5], 0x0100);
    EXPECT_EQ(fb->blue[5], 0x0300);
}

} // namespace
} // namespace rt::test

namespace rt::test {
namespace {

TEST_F(Emulated, KeyboardPollsAndReadsBringTheDrawingToTheScreen)
{
    boot({.width = 1920, .height = 1080, .bpp = 32, .drm = true});
    intr45(0x101);
    sim().advanceClock(presentInterval);

    const uint32_t red = colourOf(4);
    ASSERT_NE(shownPixel(320, 60), red);
    intr41(0, 0, 4);
    EXPECT_EQ(intr33(), 0);
    EXPECT_EQ(shownPixel(320, 60), red) << "a key poll presents";

    // A key read may wait for the user, so it presents at once, interval or not.
    intr41(1, 0, 4);
    term().type("k");
    EXPECT_EQ(readstd(), 'k');
    EXPECT_EQ(shownPixel(320 + 2, 60), red);
}

} // namespace
} // namespace rt::test

namespace rt::test {
namespace {

TEST_F(Emulated, MousePollsBringTheDrawingToTheScreen)
{
    boot({.width = 1920, .height = 1080, .bpp = 16, .drm = true});
    intr45(0x101);
    const uint32_t red = devicePixel(colourOf(4));
    for (auto poll : {+[] { (void)intr86(); }, +[] { (void)intr87(); }}) {
        sim().advanceClock(presentInterval);
        intr41(5, 5, 4);
        ASSERT_NE(shownPixel(320 + 10, 60 + 10), red);
        poll();
        EXPECT_EQ(shownPixel(320 + 10, 60 + 10), red);
        intr41(5, 5, 0);
        sim().advanceClock(presentInterval);
        poll();
    }
}

} // namespace
} // namespace rt::test
