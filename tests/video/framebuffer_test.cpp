/*
 * Checks start-up, mode switching, page showing and screenshots against a simulated /dev/fb0. A
 * test puts a SimFramebuffer into the simulated machine and lets setfbp read its geometry and map
 * it; intr45 or intr84 may then ask for a mode. Results are read from several sides: the
 * run-time's own record in dseg, the variable information and counters kept by the device, the log
 * of system calls, and the terminal output. dseg outlives a pass of a loop, so the loops that boot
 * a new device in each pass call resetDseg first.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/pictures/screenshot.h"
#include "runtime/base/dseg.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/video/drawing.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/default_palette.h"
#include "runtime/video/palette.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class Framebuffer : public SimMachine {
protected:
    // Shared with the simulated machine, so a test can go on looking at the device's memory, last
    // requests and counters while the run-time uses it through /dev/fb0.
    std::shared_ptr<SimFramebuffer> fb;

    // The device has to be registered before setfbp runs, because setfbp opens it and takes the
    // start-up geometry from it. Calling boot again puts a fresh device under the same path.
    void boot(SimFramebuffer::Config config = {})
    {
        fb = std::make_shared<SimFramebuffer>(std::move(config));
        sim().addDevice("/dev/fb0", fb);
        setfbp();
    }

    // The requests the run-time sent to the framebuffer among `calls`, in order.
    template <class Calls>
    static std::vector<unsigned long> fbRequests(const Calls& calls)
    {
        std::vector<unsigned long> r;
        for (const SimCall& c : calls)
            if (c.kind == SimCallKind::Ioctl && c.path == "/dev/fb0")
                r.push_back(c.request);
        return r;
    }

    // Lengths of the successful mappings of the framebuffer in the whole call log, oldest first.
    // Refused mappings are left out by the test for result 0, and back() is the mapping made last.
    std::vector<size_t> mmapLengths()
    {
        std::vector<size_t> r;
        for (const auto& c : sim().calls)
            if (c.kind == SimCallKind::Mmap && c.path == "/dev/fb0" && c.result == 0)
                r.push_back(c.count);
        return r;
    }
};

// The viewer asks before it sets anything up whether it has a screen at all: the answer is
// the system's reason, and the device is left as it was, closed again.
TEST_F(Framebuffer, WhetherTheDeviceOpensIsAskedWithoutTouchingIt)
{
    // Stands for a device node that exists but may not be opened, so the answer must be EACCES and
    // not the ENOENT of a path with no device.
    struct Refusing : SimDevice {
        int open(int) override { return fail(EACCES); }
    };
    EXPECT_EQ(fbopenerror(), ENOENT);
    sim().addDevice("/dev/fb0", std::make_shared<Refusing>());
    EXPECT_EQ(fbopenerror(), EACCES);
    sim().removeDevice("/dev/fb0");
    fb = std::make_shared<SimFramebuffer>();
    sim().addDevice("/dev/fb0", fb);
    // The earlier attempts are in the log too; the mark limits the comparison below to the one
    // successful query.
    const uint64_t mark = sim().calls.mark();
    EXPECT_EQ(fbopenerror(), 0);
    std::vector<SimCallKind> kinds;
    for (const SimCall& c : sim().calls.since(mark))
        kinds.push_back(c.kind);
    EXPECT_EQ(kinds, (std::vector<SimCallKind>{SimCallKind::Open, SimCallKind::Close}));
    EXPECT_EQ(fb->puts, 0);
}

TEST_F(Framebuffer, StartUpTakesTheConsoleGeometryAndMapsOnePage)
{
    struct Case {
        uint32_t w, h, bpp, padding;
    };
    for (Case c : {Case{1280, 720, 16, 0}, Case{1920, 1080, 32, 128}, Case{800, 600, 8, 0}}) {
        SCOPED_TRACE(c.w);
        // mmapLengths and fbRequests below read the log from its beginning, so the calls of the
        // previous case have to go or the exact comparisons would fail from the second case on.
        sim().calls.clear();
        resetDseg();
        boot({.width = c.w, .height = c.h, .bpp = c.bpp, .linePadding = c.padding});
        const ScreenRecord& s = *intr97();
        EXPECT_EQ(s.scrwidth, int32_t(c.w));
        EXPECT_EQ(s.scrwidth0, int32_t(c.w));
        EXPECT_EQ(s.scrheight, int32_t(c.h));
        EXPECT_EQ(s.scrheight0, int32_t(c.h));
        // Start-up has one page, so the total height equals the visible height. After a mode
        // switch it is twice the visible height.
        EXPECT_EQ(s.scrheight2, int32_t(c.h));
        EXPECT_EQ(s.scrdepth, int32_t(c.bpp));   // bits per pixel, not a depth code
        EXPECT_EQ(s.scrdepth0, int32_t(c.bpp));
        // The line length includes the device's padding: 1920 pixels of 32 bits with 128 bytes of
        // padding give 7680 + 128 = 7808.
        EXPECT_EQ(s.bytesPerLine, int32_t(c.w * c.bpp / 8 + c.padding));
        EXPECT_EQ(s.framebuf, fb->memory());
        // The mapped length is computed from the visible pixels and leaves padding out: 1920 x
        // 1080 x 4 = 8294400 bytes, although the lines of that case are 7808 bytes long.
        EXPECT_EQ(mmapLengths(), std::vector<size_t>{size_t{c.w} * c.h * c.bpp / 8});
        EXPECT_EQ(fbRequests(sim().calls), (std::vector<unsigned long>{lx::FbioGetVScreenInfo, lx::FbioGetFScreenInfo}));
        EXPECT_GE(dseg.fbfd, 0);
        EXPECT_EQ(dseg.palfbfd, -1);
        EXPECT_EQ(fb->puts, 0);   // start-up changes nothing on the device
    }
}

TEST_F(Framebuffer, StartUpWithoutLineLengthAssumesTwoBytesPerPixel)
{
    boot({.failing = {lx::FbioGetFScreenInfo}});
    EXPECT_EQ(dseg.bytesPerLine, 2 * 1280);
}

TEST_F(Framebuffer, Mode101ProgramsTwoPagesOf640x480x8)
{
    boot();
    // Fills the memory with a value other than zero, so that the checks at the end can tell a page
    // that was cleared from one that was not touched.
    std::memset(fb->memory(), 0x5A, fb->memorySize());
    // Taken after start-up, so the request sequence checked below holds the mode switch alone.
    const uint64_t from = sim().calls.mark();
    intr45(0x101);

    const ScreenRecord* s = intr97();
    EXPECT_EQ(s, screenRecord());
    EXPECT_EQ(s->scrwidth, 640);
    EXPECT_EQ(s->scrheight, 480);
    EXPECT_EQ(s->scrdepth, 8);
    EXPECT_EQ(s->scrheight2, 960);
    EXPECT_EQ(s->bytesPerLine, 640);
    EXPECT_EQ(s->scrwidth0, 1280);   // the start-up geometry is kept
    EXPECT_EQ(s->scrdepth0, 16);
    EXPECT_EQ(dseg.fontheight, 16);

    // The request sequence and the record the device received.
    // The put is read back, to see whether the device holds the mode.
    EXPECT_EQ(fbRequests(sim().calls.since(from)), (std::vector<unsigned long>{lx::FbioGetVScreenInfo, lx::FbioPutVScreenInfo,
                                                           lx::FbioGetVScreenInfo, lx::FbioGetFScreenInfo,
                                                           lx::FbioPutCmap}));
    EXPECT_EQ(fb->lastPut.xres, 640u);
    EXPECT_EQ(fb->lastPut.yres, 480u);
    EXPECT_EQ(fb->lastPut.xres_virtual, 640u);
    EXPECT_EQ(fb->lastPut.yres_virtual, 960u);
    EXPECT_EQ(fb->lastPut.bits_per_pixel, 8u);
    EXPECT_EQ(fb->var().yres_virtual, 960u);
    EXPECT_EQ(fb->var().bits_per_pixel, 8u);
    // The first mapping in the log is the one start-up made; the last has to cover both pages, 640
    // x 480 x 2 = 614400 bytes.
    EXPECT_EQ(mmapLengths().back(), size_t{640 * 480 * 2});
    EXPECT_EQ(s->framebuf, fb->memory());
    EXPECT_EQ(dseg.fbbytes, size_t{640 * 480 * 2});
    // The palette goes through the same descriptor as the screen in this 8-bit mode; after
    // start-up alone palfbfd is -1.
    EXPECT_EQ(dseg.palfbfd, dseg.fbfd);
    EXPECT_EQ(dseg.pan.xres, 640);
    EXPECT_EQ(dseg.pan.yvres, 480);
    EXPECT_EQ(dseg.pan.pixbits, 8);

    // Page 0 is cleared, page 1 is not.
    const uint8_t* m = fb->memory();
    // At one byte per pixel page 0 is the first 307200 bytes, so index 307200 is the first pixel
    // of page 1 and must still hold the fill value.
    EXPECT_EQ(std::count(m, m + 640 * 480, 0), 640 * 480);
    EXPECT_EQ(m[640 * 480], 0x5A);
    EXPECT_EQ(s->penx, 0);
    EXPECT_EQ(s->peny, 0);

    // The text cursor is hidden by the switch and stays hidden for a mode above 3.
    const std::string out = term().output;
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
}

TEST_F(Framebuffer, ModeNumbersSelectTheirRow)
{
    struct Case {
        int32_t mode;
        // code is the depth the run-time records, bpp what the device is asked for. They differ in
        // places: code 24 is programmed as 32 bits per pixel and code 0 as 8.
        int32_t w, h, code;
        uint32_t bpp;
        int32_t font;
        bool cursor;
    };
    // The numbers -1, 0x1234 and 300 all end in 640 x 480 with 8 bits. Mode 2 gives the geometry
    // start-up found, here 1280 x 720 x 16, even though other modes were set in between.
    const Case cases[] = {
        {0x112, 640, 480, 24, 32, 16, false}, {0x13, 320, 200, 8, 8, 8, false},
        {0x0F, 640, 350, 0, 8, 14, false},    {0x10F, 320, 200, 24, 32, 8, false},
        {0x225, 848, 480, 24, 32, 16, false}, {-1, 640, 480, 8, 8, 16, false},
        {0x1234, 640, 480, 8, 8, 16, false},  {300, 640, 480, 8, 8, 16, false},
        {2, 1280, 720, 16, 16, 16, true},     {0, 320, 200, 0, 8, 8, true},
    };
    boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        term().output.clear();
        intr45(c.mode);
        EXPECT_EQ(dseg.scrwidth, c.w);
        EXPECT_EQ(dseg.scrheight, c.h);
        EXPECT_EQ(dseg.scrdepth, c.code);
        EXPECT_EQ(dseg.scrheight2, 2 * c.h);
        EXPECT_EQ(dseg.fontheight, c.font);
        EXPECT_EQ(fb->var().xres, uint32_t(c.w));
        EXPECT_EQ(fb->var().yres_virtual, uint32_t(2 * c.h));
        EXPECT_EQ(fb->var().bits_per_pixel, c.bpp);
        const std::string& out = term().output;
        // Compares the last "show cursor" with the last "hide cursor", since a switch may write
        // both and the later one decides what the user sees.
        EXPECT_EQ(out.rfind("\x1b[?25h") != std::string::npos && out.rfind("\x1b[?25h") > out.rfind("\x1b[?25l"),
                  c.cursor);
    }
}

TEST_F(Framebuffer, GeometryRequestsTakeADepthCodeAndAFontHeight)
{
    struct Case {
        int32_t h, depth, code;
        uint32_t bpp;
        int32_t font;
    };
    // The depths show that odd requests are mapped, not refused: 12 becomes 8, 40 and 56 become
    // 32, while 4 and 64 become 0. The heights sit on the font limits: 200 lines still take the
    // 8-line font, 201 to 352 the 14-line font, and 353 the 16-line font.
    const Case cases[] = {
        {480, 40, 32, 32, 16}, {480, 12, 8, 8, 16}, {480, 4, 0, 8, 16},   {480, 64, 0, 8, 16},
        {480, 24, 24, 32, 16}, {480, 16, 16, 16, 16}, {480, 56, 32, 32, 16}, {200, 8, 8, 8, 8},
        {201, 8, 8, 8, 14},    {352, 8, 8, 8, 14},  {353, 8, 8, 8, 16},
    };
    boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.depth);
        intr84(320, c.h, c.depth);
        EXPECT_EQ(dseg.scrdepth, c.code);
        EXPECT_EQ(dseg.fontheight, c.font);
        EXPECT_EQ(dseg.fontheight6, c.font);
        EXPECT_EQ(fb->lastPut.bits_per_pixel, c.bpp);
        EXPECT_EQ(fb->var().yres, uint32_t(c.h));
        // Room for two pages at the recorded depth; the last case gives 320 x 353 x 2 x 1 = 225920
        // bytes.
        EXPECT_EQ(dseg.fbbytes, size_t{320} * c.h * 2 * bytesPerPixel(c.code));
    }
}

TEST_F(Framebuffer, Mode3PutsTheStartUpGeometryBackAndShowsTheCursor)
{
    struct Case {
        uint32_t w, h, bpp;
        int32_t code;
    };
    for (Case c : {Case{1280, 720, 16, 16}, Case{1920, 1080, 32, 32}}) {
        SCOPED_TRACE(c.w);
        resetDseg();
        // The descriptor count at the end of the pass is taken over the whole log, so it must
        // start empty for each device.
        sim().calls.clear();
        boot({.width = c.w, .height = c.h, .bpp = c.bpp});
        intr45(0x101);
        term().output.clear();
        intr45(3);
        EXPECT_EQ(dseg.scrwidth, int32_t(c.w));
        EXPECT_EQ(dseg.scrheight, int32_t(c.h));
        EXPECT_EQ(dseg.scrdepth, c.code);
        EXPECT_EQ(dseg.scrheight2, int32_t(2 * c.h));
        EXPECT_EQ(fb->lastPut.xres, c.w);
        EXPECT_EQ(fb->lastPut.yres, c.h);
        // Start-up mapped a single page, but mode 3 asks for the same geometry with two, so the
        // virtual height is doubled here as well.
        EXPECT_EQ(fb->lastPut.yres_virtual, 2 * c.h);
        EXPECT_EQ(fb->var().bits_per_pixel, c.bpp);
        const std::string& out = term().output;
        ASSERT_GE(out.size(), 6u);
        // The sequence is six characters long and has to be the very last output, so nothing may
        // be printed after the cursor is shown again.
        EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
        // Each switch gives the previous descriptor back: one stays open.
        EXPECT_EQ(sim().calls.count(SimCallKind::Open, "/dev/fb0") - sim().calls.count(SimCallKind::Close, "/dev/fb0"), 1u);
    }
}

TEST_F(Framebuffer, FailedStepsPrintTheirLineAndTheSwitchGoesOn)
{
    struct Case {
        SimFramebuffer::Config config;
        const char* line;
    };
    // Each device fails at a different step of the switch. The text is searched for the line, not
    // compared whole, because one failing step can bring further messages with it.
    Case cases[] = {
        // Refused, and not shown by emulation either: the device cannot be mapped.
        {{.fixedDepth = true, .refuseMmap = true}, "Error setting variable information.\n"},
        {{.failing = {lx::FbioGetFScreenInfo}}, "Error reading fixed information.\n"},
        {{.refuseMmap = true}, "Failed to mmap.\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetDseg();
        boot(c.config);
        // Cleared after boot, so that the line looked for must come from the mode switch and not
        // from start-up.
        term().output.clear();
        intr45(0x101);
        const std::string out = screenText();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // No run-time error; the screen record describes the mode asked for.
        EXPECT_EQ(dseg.errnum, 0);
        EXPECT_EQ(dseg.scrwidth, 640);
        EXPECT_EQ(dseg.scrdepth, 8);
        EXPECT_EQ(dseg.scrheight2, 960);
    }
}

TEST_F(Framebuffer, AMessageLineOfAnyLengthIsWrittenWhole)
{
    // 63, 64 and 65 lie on both sides of a 64-character boundary, 4000 is many times longer, and 0
    // must still give the newline.
    for (size_t length : {size_t{0}, size_t{63}, size_t{64}, size_t{65}, size_t{4000}}) {
        SCOPED_TRACE(length);
        term().output.clear();
        std::string line(length, 'x');
        // Running letters make misplaced pieces visible: 64 is not a multiple of 26, so blocks of
        // 64 characters that changed places would not match, as they would in a line of one
        // repeated letter.
        for (size_t i = 0; i < length; ++i)
            line[i] = char('a' + i % 26);
        say(line.c_str());
        EXPECT_EQ(screenText(), line + "\n");
    }
}

TEST_F(Framebuffer, ADeviceRefusingTheDepthKeepsItsModeAndDrawingStaysInTheMapping)
{
    boot({.fixedDepth = true});
    intr45(0x101);
    // The refused request, then the start-up information put back.
    EXPECT_EQ(fb->puts, 2);
    EXPECT_EQ(fb->lastPut.xres, 1280u);
    EXPECT_EQ(fb->lastPut.bits_per_pixel, 16u);
    EXPECT_EQ(fb->var().bits_per_pixel, 16u);
    EXPECT_EQ(fb->var().xres, 1280u);
    // The run-time still draws its 8-bit mode into the mapping it made.
    EXPECT_EQ(dseg.fbbytes, size_t{640 * 480 * 2});
    // The last pixel of the second page: 959 x 640 + 639 = 614399, the last byte of the 614400
    // mapped. Writing and reading it back shows that the whole two-page surface can be used.
    intr41(639, 959, 7);
    EXPECT_EQ(intr44(639, 959), 7);
}

TEST_F(Framebuffer, NoDeviceMeansNoScreenAndNoCrash)
{
    // Called directly and not through boot, so no device is registered and the open fails.
    setfbp();
    EXPECT_EQ(dseg.fbfd, -1);
    EXPECT_EQ(dseg.framebuf, nullptr);
    EXPECT_EQ(dseg.scrwidth, 0);
    intr45(0x101);
    const std::string out = screenText();
    const size_t a = out.find("Error setting variable information.\n");
    const size_t b = out.find("Error reading fixed information.\n");
    const size_t c = out.find("Failed to mmap.\n");
    // The three positions must be real before they are compared, because npos is the largest value
    // and would make the order checks meaningless.
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(dseg.framebuf, nullptr);
    // Every drawing operation does nothing.
    const std::vector<uint8_t> image(640 * 480, 1);
    // There is no surface behind these calls, so each has to notice the null framebuf before it
    // writes; reading a pixel then gives 0, and the two calls that need the device give -1.
    intr40();
    intr41(5, 5, 1);
    intr42(100, 5, 1);
    intr42(200, 300, 0x5501);
    intr81(160, 0, 480, 480, image.data(), 480);
    EXPECT_EQ(intr44(5, 5), 0);
    EXPECT_EQ(intr98(), -1);
    EXPECT_EQ(intr99(1), -1);
}

TEST_F(Framebuffer, ShowPageSendsAWholeVariableRecordWithThePanFields)
{
    boot();
    intr45(0x101);
    // Page 3 shows the second page and page 2, further down, the first: with two pages the odd
    // number gives offset 480 and the even one 0. An offset of 3 x 480 = 1440 would lie outside
    // the 960 virtual lines.
    EXPECT_EQ(intr99(3), 0);
    EXPECT_EQ(fb->var().yoffset, 480u);
    EXPECT_EQ(dseg.pan.yoff, 480);
    // Beyond the eight pan fields the record is the current variable information.
    EXPECT_EQ(fb->lastPan.yoffset, 480u);
    EXPECT_EQ(fb->lastPan.xres, 640u);
    // This is the value from dseg.pan, whose yvres is the height of one page, and not the 960
    // lines the device was programmed with.
    EXPECT_EQ(fb->lastPan.yres_virtual, 480u);
    EXPECT_EQ(fb->lastPan.bits_per_pixel, 8u);
    EXPECT_EQ(fb->lastPan.red.length, dseg.vinfo.red.length);
    EXPECT_EQ(fb->lastPan.pixclock, dseg.vinfo.pixclock);
    EXPECT_EQ(intr99(2), 0);
    EXPECT_EQ(fb->var().yoffset, 0u);
    EXPECT_EQ(fb->pans, 2);
}

TEST_F(Framebuffer, ShowPageBeforeAModeSwitchIsRefusedByTheOnePageConsole)
{
    boot();
    EXPECT_EQ(intr99(1), -1);   // offset 720 in a 720-line virtual screen
    EXPECT_EQ(fb->var().yoffset, 0u);
    EXPECT_EQ(intr99(0), 0);
}

TEST_F(Framebuffer, RetraceWaitAsksTheDeviceForDisplayZero)
{
    boot();
    EXPECT_EQ(intr98(), 0);
    EXPECT_EQ(intr98(), 0);
    EXPECT_EQ(fb->vsyncs, 2);
    // The second device refuses the wait request, and that failure has to reach the caller as -1.
    boot({.failing = {lx::FbioWaitForVSync}});
    EXPECT_EQ(intr98(), -1);
}

TEST_F(Framebuffer, ScreenshotOfAn8BitModeKeepsIndicesAndPalette)
{
    boot();
    intr45(0x101);
    // Changes one entry from its default, so the palette comparison below also covers a colour set
    // by the program after the switch.
    intr90(200, 1, 2, 3);
    // Puts all 256 indices on the screen, one per column and spread over rows 0 to 6, so a picture
    // that lost or remapped an index would differ.
    for (int i = 0; i < 256; ++i)
        intr41(i, i % 7, i);
    const std::string path = tempDir() + "/shot.png";
    ASSERT_TRUE(screenshot::writePng(path, screenshot::displayed(*fb)));
    screenshot::Image img;
    ASSERT_TRUE(screenshot::readPng(path, img));
    ASSERT_TRUE(img.indexed);
    EXPECT_EQ(img.width, 640u);
    EXPECT_EQ(img.height, 480u);
    // The picture can be compared with the memory from its first byte because page 0 is shown and
    // this device's lines are 640 bytes, with no padding between them.
    EXPECT_TRUE(std::equal(img.indices.begin(), img.indices.end(), fb->memory()));
    ASSERT_EQ(img.palette.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(img.palette[i], uint32_t(intr80(i))) << i;
}

TEST_F(Framebuffer, ScreenshotOfTrueColourModesExpandsToRgb)
{
    // colour is the pixel as the mode stores it, rgb what the picture must hold. In 16 bits 0xF800
    // is red 31 of 31, which has to become a full 0xFF and not 0xF8; in mode 0x112 the value
    // passes unchanged.
    struct Case {
        int32_t mode;
        int32_t colour;
        uint32_t rgb;
    };
    for (Case c : {Case{0x110, 0xF800, 0xFF0000}, Case{0x110, 0x07E0, 0x00FF00}, Case{0x112, 0x123456, 0x123456}}) {
        SCOPED_TRACE(c.mode);
        resetDseg();
        boot();
        intr45(c.mode);
        intr41(10, 20, c.colour);
        intr99(0);
        const std::string path = tempDir() + "/shot.png";
        ASSERT_TRUE(screenshot::writePng(path, screenshot::displayed(*fb)));
        screenshot::Image img;
        ASSERT_TRUE(screenshot::readPng(path, img));
        ASSERT_FALSE(img.indexed);
        EXPECT_EQ(img.rgb[20 * 640 + 10], c.rgb);
        // The neighbour was not drawn, so it must be black; this catches a pixel written too wide
        // or a picture read with the wrong pixel size.
        EXPECT_EQ(img.rgb[20 * 640 + 11], 0u);
    }
}

} // namespace
} // namespace rt::test
