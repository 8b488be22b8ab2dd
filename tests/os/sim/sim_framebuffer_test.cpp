/*
 * Drives a simulated framebuffer directly through its ioctl and mmap calls, without a descriptor,
 * and compares return values, errno, records and counters with what Linux framebuffer drivers
 * give. The tests are tables of cases: each case builds a new device from a configuration, so no
 * mode, offset or counter carries over to the next. Two families are told apart throughout: legacy
 * devices, which really change mode within a fixed amount of memory, and DRM emulation, whose
 * buffer and displayed mode stay as allocated at start-up. Mode requests are built by small
 * editing functions applied to a record first read from the device.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_framebuffer.h"

namespace rt::test {
namespace {

using Config = SimFramebuffer::Config;
using Edit = std::function<void(fb_var_screeninfo&)>;

// The configurations below name only what differs from these defaults, so a change of a default
// shifts the expected numbers of several tables at once.
const Config legacy{};   // 1280 x 720 x 16, modes up to 1920 x 1080, two pages of 32 bits
const Config drm32{.width = 1920, .height = 1080, .bpp = 32, .drm = true};
const Config drm32Raises{.width = 1920, .height = 1080, .bpp = 32, .drm = true, .drmRaisesDepth = true};
// The over-allocation is a percentage of the height: 200 turns 1080 lines into a virtual height of
// 2160, which is what makes a second page available to panning.
const Config drm32Overalloc{.width = 1920, .height = 1080, .bpp = 32, .drm = true, .overalloc = 200};
const Config drm8{.width = 640, .height = 480, .bpp = 8, .drm = true};
// Padding is added to every line: 800 bytes of pixels and 64 of padding give a line length of 864.
const Config legacy8Padded{.width = 800, .height = 600, .bpp = 8, .maxWidth = 800, .maxHeight = 600, .linePadding = 64};
const Config legacy12{.width = 640, .height = 480, .bpp = 12};
const Config padded{.linePadding = 64};
const Config fixedDepth{.fixedDepth = true};
// A request listed as failing ends in EIO even when its arguments are valid.
const Config brokenPan{.failing = {lx::FbioPanDisplay}};
const Config noMappings{.refuseMmap = true};

// A request as the run-time makes one: the device's own record with the mode written in.
Edit mode(uint32_t w, uint32_t h, uint32_t vw, uint32_t vh, uint32_t bpp)
{
    // Offsets, colour fields and the activate flag keep the values read from the device. A request
    // made for 8 bits on a 32-bit DRM device thus still carries the 32-bit colour layout, which is
    // what separates the refused case from the one that also applies noFormat.
    return [=](fb_var_screeninfo& v) {
        v.xres = w;
        v.yres = h;
        v.xres_virtual = vw;
        v.yres_virtual = vh;
        v.bits_per_pixel = bpp;
    };
}
Edit also(Edit first, Edit then)
{
    // Both edits are captured by value, so the result may outlive the arguments. The second runs
    // on the outcome of the first and wins where they touch the same field.
    return [=](fb_var_screeninfo& v) {
        first(v);
        then(v);
    };
}
// All-zero colour fields mean the caller names no layout; the DRM cases expect a lower depth to be
// raised then instead of refused.
void noFormat(fb_var_screeninfo& v) { v.red = v.green = v.blue = v.transp = fb_bitfield{}; }
void rgb565(fb_var_screeninfo& v)
{
    // Each field is offset, then length: red takes 5 bits from bit 11, green 6 from bit 5, blue 5
    // from bit 0. The transparency field keeps the device's value.
    v.red = {11, 5, 0};
    v.green = {5, 6, 0};
    v.blue = {0, 5, 0};
}
// The request is checked and adjusted as usual and the adjusted record is returned, but the mode
// is not set.
void testOnly(fb_var_screeninfo& v) { v.activate = FB_ACTIVATE_TEST; }

// Reads both records from a newly built device before any request has changed it, and checks that
// the fixed record and the memory accessor agree on the size.
TEST(SimFramebuffer, StartUpRecordsDescribeTheBootMode)
{
    struct Case {
        const char* name;
        Config config;
        uint32_t xres, yres, yvirtual, bpp, line, visual, redOffset;
        size_t memory;
    };
    // Legacy memory follows the largest mode, not the boot mode: 1920 * 4 * 1080 * 2 = 16588800
    // bytes, although 1280 x 720 x 16 needs only 2560 * 720. DRM memory is the line length times
    // the virtual height, so 7680 * 1080 for one page and 7680 * 2160 for two.
    const Case cases[] = {
        {"legacy 16", legacy, 1280, 720, 720, 16, 2560, FB_VISUAL_TRUECOLOR, 11, 1920 * 4 * 1080 * 2},
        {"legacy 8, padded", legacy8Padded,
         800, 600, 600, 8, 864, FB_VISUAL_PSEUDOCOLOR, 0, (800 * 4 + 64) * 600 * 2},
        {"legacy, odd depth rounded", legacy12, 640, 480, 480, 16, 1280,
         FB_VISUAL_TRUECOLOR, 11, 1920 * 4 * 1080 * 2},
        {"drm 32", drm32, 1920, 1080, 1080, 32, 7680, FB_VISUAL_TRUECOLOR, 16, 7680 * 1080},
        {"drm 32, two pages allocated", drm32Overalloc, 1920, 1080, 2160, 32, 7680, FB_VISUAL_TRUECOLOR, 16,
         7680 * 2160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFramebuffer fb(c.config);
        fb_var_screeninfo v{};
        fb_fix_screeninfo f{};
        ASSERT_EQ(fb.ioctl(lx::FbioGetVScreenInfo, &v), 0);
        ASSERT_EQ(fb.ioctl(lx::FbioGetFScreenInfo, &f), 0);
        EXPECT_EQ(v.xres, c.xres);
        EXPECT_EQ(v.yres, c.yres);
        EXPECT_EQ(v.xres_virtual, c.xres);
        EXPECT_EQ(v.yres_virtual, c.yvirtual);
        EXPECT_EQ(v.bits_per_pixel, c.bpp);
        EXPECT_EQ(v.red.offset, c.redOffset);
        EXPECT_EQ(f.line_length, c.line);
        EXPECT_EQ(f.visual, c.visual);
        EXPECT_EQ(f.smem_len, c.memory);
        EXPECT_EQ(fb.memorySize(), c.memory);
    }
}

// FBIOPUT_VSCREENINFO: the request is checked and rounded as the kernel's virtual
// framebuffer (legacy) or the DRM framebuffer emulation does it; on success the adjusted
// record goes back to the caller, on failure the caller's record is left as it was.
TEST(SimFramebuffer, PutVariableInformationAdjustsOrRefuses)
{
    struct Case {
        const char* name;
        Config config;
        Edit edit;
        int err;   // 0: accepted
        // The returned record and the device are listed apart because they can differ: a test
        // request for 640 x 480 x 8 gets that mode back while the device stays at 1280 pixels, 16
        // bits and 2560 bytes a line.
        struct {
            // The record as given back.
            uint32_t xres, yres, xvirtual, yvirtual, bpp, redOffset, redLength;
            // The device afterwards.
            uint32_t deviceXres, deviceBpp, line, visual;
        } want;    // accepted requests only
    };
    // Lines are rounded up to 4 bytes: 642 pixels of 3 bytes are 1926, giving 1928, and 321 of one
    // byte give 324. A yoffset of 100 with 480 visible lines raises the virtual height to 580. The
    // ENOMEM case needs 3840 * 4 * 2160 = 33177600 bytes, twice what the device has, while its
    // visible size is still allowed.
    const Case cases[] = {
        {"two pages of 8 bits", legacy, mode(640, 480, 640, 960, 8), 0, {640, 480, 640, 960, 8, 0, 8, 640, 8, 640,
         FB_VISUAL_PSEUDOCOLOR}},
        {"depth 12 rounds up to 16", legacy, mode(640, 480, 640, 960, 12), 0, {640, 480, 640, 960, 16, 11, 5, 640, 16,
         1280, FB_VISUAL_TRUECOLOR}},
        {"depth 17 rounds up to 24, lines to whole words", legacy, mode(642, 480, 642, 480, 17), 0, {642, 480, 642,
         480, 24, 16, 8, 642, 24, 1928, FB_VISUAL_TRUECOLOR}},
        {"depth 1 rounds up to 8", legacy, mode(640, 480, 640, 480, 1), 0, {640, 480, 640, 480, 8, 0, 8, 640, 8, 640,
         FB_VISUAL_PSEUDOCOLOR}},
        {"8-bit lines are whole words", legacy, mode(321, 200, 321, 200, 8), 0, {321, 200, 321, 200, 8, 0, 8, 321, 8,
         324, FB_VISUAL_PSEUDOCOLOR}},
        {"virtual size raised to the visible", legacy, mode(800, 600, 10, 0, 32), 0, {800, 600, 800, 600, 32, 16, 8,
         800, 32, 3200, FB_VISUAL_TRUECOLOR}},
        {"virtual size raised to cover the offsets", legacy,
         also(mode(640, 480, 640, 480, 16), [](fb_var_screeninfo& v) { v.yoffset = 100; }), 0, {640, 480, 640, 580,
         16, 11, 5, 640, 16, 1280, FB_VISUAL_TRUECOLOR}},
        {"padded lines", padded, mode(640, 480, 640, 960, 8), 0, {640, 480, 640, 960, 8, 0, 8, 640, 8,
         704, FB_VISUAL_PSEUDOCOLOR}},
        {"8 x 8 is the smallest screen", legacy, mode(8, 8, 8, 8, 8), 0, {8, 8, 8, 8, 8, 0, 8, 8, 8, 8,
         FB_VISUAL_PSEUDOCOLOR}},
        {"a test leaves the device alone", legacy, also(mode(640, 480, 640, 960, 8), testOnly), 0, {640, 480, 640,
         960, 8, 0, 8, 1280, 16, 2560, FB_VISUAL_TRUECOLOR}},
        {"depth above 32", legacy, mode(640, 480, 640, 960, 33), EINVAL, {}},
        {"depth 0", legacy, mode(640, 480, 640, 960, 0), EINVAL, {}},
        {"narrower than 8", legacy, mode(7, 480, 7, 480, 8), EINVAL, {}},
        {"lower than 8", legacy, mode(640, 7, 640, 7, 8), EINVAL, {}},
        {"wider than the device", legacy, mode(1921, 480, 1921, 480, 8), EINVAL, {}},
        {"more than the memory", legacy, mode(1920, 1080, 3840, 2160, 32), ENOMEM, {}},
        {"fixed depth refuses another", fixedDepth, mode(640, 480, 640, 960, 8), EINVAL, {}},
        {"fixed depth takes its own", fixedDepth, mode(640, 480, 640, 960, 16), 0, {640, 480, 640, 960, 16,
         11, 5, 640, 16, 1280, FB_VISUAL_TRUECOLOR}},
        // DRM: the buffer stays as allocated; a request that fits is reported, not shown.
        {"drm: the request that fits is reported", drm32, mode(640, 480, 640, 480, 32), 0, {640, 480, 1920, 1080, 32,
         16, 8, 640, 32, 7680, FB_VISUAL_TRUECOLOR}},
        {"drm: another depth is refused", drm32, mode(640, 480, 640, 480, 8), EINVAL, {}},
        {"drm: a lower depth without colour fields is raised", drm32, also(mode(640, 480, 640, 480, 8), noFormat), 0,
         {640, 480, 1920, 1080, 32, 16, 8, 640, 32, 7680, FB_VISUAL_TRUECOLOR}},
        {"drm raising: a lower depth is raised", drm32Raises, mode(640, 480, 640, 480, 8), 0, {640, 480, 1920, 1080,
         32, 16, 8, 640, 32, 7680, FB_VISUAL_TRUECOLOR}},
        {"drm raising: another colour layout is refused", drm32Raises,
         also(mode(640, 480, 640, 480, 16), rgb565), EINVAL, {}},
        {"drm raising: a higher depth is refused", drm32Raises, mode(640, 480, 640, 480, 40), EINVAL, {}},
        {"drm: larger than the buffer", drm32, mode(2560, 1080, 2560, 1080, 32), EINVAL, {}},
        {"drm: two pages not allocated", drm32, mode(1920, 1080, 1920, 2160, 32), EINVAL, {}},
        {"drm: two pages allocated", drm32Overalloc, mode(1920, 1080, 1920, 2160, 32), 0, {1920, 1080, 1920, 2160, 32,
         16, 8, 1920, 32, 7680, FB_VISUAL_TRUECOLOR}},
        {"drm: narrower than 8", drm32, mode(4, 480, 4, 480, 32), EINVAL, {}},
        {"drm: a test leaves the device alone", drm32, also(mode(640, 480, 640, 480, 32), testOnly), 0, {640, 480,
         1920, 1080, 32, 16, 8, 1920, 32, 7680, FB_VISUAL_TRUECOLOR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFramebuffer fb(c.config);
        fb_var_screeninfo before{};
        ASSERT_EQ(fb.ioctl(lx::FbioGetVScreenInfo, &before), 0);
        // Three copies are kept: the device's record before the request, the request as sent, and
        // the record the call may rewrite. The copy of the request must be taken before the ioctl,
        // since an accepted request overwrites v.
        fb_var_screeninfo v = before;
        c.edit(v);
        const fb_var_screeninfo asked = v;
        errno = 0;
        const int r = fb.ioctl(lx::FbioPutVScreenInfo, &v);
        // Refused requests count here too, unlike the colour map, pan and retrace counters, which
        // count successes only.
        EXPECT_EQ(fb.puts, 1);
        // The record consists solely of 32-bit fields, so it has no padding bytes and can be
        // compared as raw memory.
        EXPECT_EQ(std::memcmp(&fb.lastPut, &asked, sizeof asked), 0) << "the request is kept as it arrived";
        // Read again after the request, so that the device's state is judged separately from the
        // record handed back.
        fb_var_screeninfo now{};
        fb_fix_screeninfo f{};
        ASSERT_EQ(fb.ioctl(lx::FbioGetVScreenInfo, &now), 0);
        ASSERT_EQ(fb.ioctl(lx::FbioGetFScreenInfo, &f), 0);
        if (c.err != 0) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(errno, c.err);
            EXPECT_EQ(std::memcmp(&v, &asked, sizeof v), 0) << "a refused record is not written back";
            EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << "a refused request changes nothing";
            // Refused cases have an empty expectation, so the comparisons below would test against
            // zeros.
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(v.xres, c.want.xres);
        EXPECT_EQ(v.yres, c.want.yres);
        EXPECT_EQ(v.xres_virtual, c.want.xvirtual);
        EXPECT_EQ(v.yres_virtual, c.want.yvirtual);
        EXPECT_EQ(v.bits_per_pixel, c.want.bpp);
        EXPECT_EQ(v.red.offset, c.want.redOffset);
        EXPECT_EQ(v.red.length, c.want.redLength);
        EXPECT_EQ(now.xres, c.want.deviceXres);
        EXPECT_EQ(now.bits_per_pixel, c.want.deviceBpp);
        EXPECT_EQ(f.line_length, c.want.line);
        EXPECT_EQ(f.visual, c.want.visual);
        // What the display shows: DRM keeps its boot mode whatever the records say.
        EXPECT_EQ(fb.displayWidth(), c.config.drm ? c.config.width : c.want.deviceXres);
    }
}

// FBIOPUTCMAP copies the colour arrays in first (E2BIG, ENOMEM, EFAULT), then sets register
// after register: a legacy device stops at register 256 and still succeeds, DRM refuses a
// range its table does not hold.
TEST(SimFramebuffer, ColourMapSetsRegistersBelow256)
{
    struct Case {
        const char* name;
        Config config;
        uint32_t start, len;
        bool arrays;   // colour arrays given
        int err;       // 0: accepted, registers start .. min(start + len, 256) - 1 set
    };
    // Each colour array holds 2 bytes per entry, which decides the size errors. A length of 1 <<
    // 30 makes 2^31 bytes, too many for a signed int, so E2BIG; one entry less fits the int but
    // not the allocator, so ENOMEM. The allocation limit is 4 MiB, or (4 << 20) / 2 entries, and
    // one more entry fails. On DRM the range must fit the table: 15 + 2 exceeds 16 entries, 250 +
    // 7 exceeds 256.
    const Case cases[] = {
        {"all 256", legacy, 0, 256, true, 0},
        {"the last one", legacy, 255, 1, true, 0},
        {"none", legacy, 0, 0, true, 0},
        {"none, without arrays", legacy, 0, 0, false, 0},
        {"register 256 alone", legacy, 256, 1, true, 0},
        {"running past 255", legacy, 250, 7, true, 0},
        {"a start beyond a signed number", legacy, 0x80000000u, 1, true, EINVAL},
        {"a length too big for the copy", legacy, 0, 1u << 30, true, E2BIG},
        {"a length too big to allocate", legacy, 0, (1u << 30) - 1, true, ENOMEM},
        {"just too big to allocate", legacy, 0, (4u << 20) / 2 + 1, true, ENOMEM},
        {"the largest allocation", legacy, 0, (4u << 20) / 2, true, 0},
        {"no colour arrays", legacy, 0, 16, false, EFAULT},
        {"drm true colour: 16 pseudo-palette entries", drm32, 0, 16, true, 0},
        {"drm true colour: entry 16", drm32, 15, 2, true, EINVAL},
        {"drm 8 bits: all 256", drm8, 0, 256, true, 0},
        {"drm 8 bits: past 255", drm8, 250, 7, true, EINVAL},
    };
    constexpr uint16_t untouched = 0xAAAA;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFramebuffer fb(c.config);
        // Prefilled so that registers outside the requested range can be checked for having kept
        // their value.
        fb.red.fill(untouched);
        fb.green.fill(untouched);
        fb.blue.fill(untouched);
        std::vector<uint16_t> r(256), g(256), b(256);
        for (uint16_t i = 0; i < 256; ++i) {
            // Red, green and blue get different ramps, so channels stored in each other's place
            // would show up.
            r[i] = uint16_t(i * 0x101);
            g[i] = uint16_t(0xFFFF - i);
            b[i] = uint16_t(i << 4);
        }
        // The device gets pointers into this case's vectors, which must live until the ioctl
        // returns. The last pointer, for transparency, is null in every case.
        fb_cmap cmap{c.start, c.len, c.arrays ? r.data() : nullptr, c.arrays ? g.data() : nullptr,
                     c.arrays ? b.data() : nullptr, nullptr};
        errno = 0;
        const int result = fb.ioctl(lx::FbioPutCmap, &cmap);
        EXPECT_EQ(result, c.err == 0 ? 0 : -1);
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err);
        }
        // An accepted request counts once even if it sets nothing, as with a length of 0 or
        // register 256 alone.
        EXPECT_EQ(fb.cmapWrites, c.err == 0 ? 1 : 0);
        for (uint32_t i = 0; i < 256; ++i) {
            // The sum is taken in 64 bits so that a large start or length cannot wrap. With start
            // 250 and length 7 the range ends at 257, and the loop bound cuts it to registers 250
            // to 255. Colours are taken from the beginning of the arrays, so register 250 gets
            // entry 0.
            const bool set = c.err == 0 && i >= c.start && uint64_t{i} < uint64_t{c.start} + c.len;
            ASSERT_EQ(fb.red[i], set ? r[i - c.start] : untouched) << i;
            ASSERT_EQ(fb.green[i], set ? g[i - c.start] : untouched) << i;
            ASSERT_EQ(fb.blue[i], set ? b[i - c.start] : untouched) << i;
        }
    }
}

// FBIOPAN_DISPLAY moves the shown picture within the virtual size; FBIO_WAITFORVSYNC knows
// display 0 only; other requests are not the device's, and a record that cannot be read
// faults.
TEST(SimFramebuffer, PanRetraceAndUnknownRequests)
{
    struct Case {
        const char* name;
        Config config;
        unsigned long request;
        uint32_t xoffset, yoffset, display;
        bool nullArg;
        int result, err;
        uint32_t shownY;   // the panned-to line afterwards
    };
    // Legacy cases run with 480 visible of 960 virtual lines, so 480 is the last valid yoffset and
    // 481 fails; the virtual width equals the visible one, so an xoffset of 1 fails already.
    // Without a record, an unknown request still gives ENOTTY, as the request number is judged
    // before the argument is read.
    const Case cases[] = {
        {"page 1", legacy, lx::FbioPanDisplay, 0, 480, 0, false, 0, 0, 480},
        {"line 1", legacy, lx::FbioPanDisplay, 0, 1, 0, false, 0, 0, 1},
        {"past page 1", legacy, lx::FbioPanDisplay, 0, 481, 0, false, -1, EINVAL, 0},
        {"sideways past the virtual width", legacy, lx::FbioPanDisplay, 1, 0, 0, false, -1, EINVAL, 0},
        {"drm without a second page", drm32, lx::FbioPanDisplay, 0, 1, 0, false, -1, EINVAL, 0},
        {"drm with a second page", drm32Overalloc, lx::FbioPanDisplay, 0, 1080, 0, false, 0, 0, 1080},
        {"retrace of display 0", legacy, lx::FbioWaitForVSync, 0, 0, 0, false, 0, 0, 0},
        {"retrace of display 1", legacy, lx::FbioWaitForVSync, 0, 0, 1, false, -1, EINVAL, 0},
        {"a request not the device's", legacy, 0x4607, 0, 0, 0, false, -1, ENOTTY, 0},
        {"a request not the device's, no record", legacy, 0x5401, 0, 0, 0, true, -1, ENOTTY, 0},
        {"no record to read", legacy, lx::FbioGetVScreenInfo, 0, 0, 0, true, -1, EFAULT, 0},
        {"no colour map", legacy, lx::FbioPutCmap, 0, 0, 0, true, -1, EFAULT, 0},
        {"a broken device", brokenPan, lx::FbioPanDisplay, 0, 480, 0, false, -1, EIO, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFramebuffer fb(c.config);
        // The legacy boot mode has a virtual height equal to the visible one and no room to pan,
        // so a two-page mode is set first. DRM devices stay in their boot mode, where
        // over-allocation alone decides whether a second page exists.
        if (!c.config.drm) {
            fb_var_screeninfo v{};
            ASSERT_EQ(fb.ioctl(lx::FbioGetVScreenInfo, &v), 0);
            mode(640, 480, 640, 960, 8)(v);
            ASSERT_EQ(fb.ioctl(lx::FbioPutVScreenInfo, &v), 0);
        }
        // Starting from the current record leaves the offsets as the only difference from the
        // device's mode.
        fb_var_screeninfo pan{};
        ASSERT_EQ(fb.ioctl(lx::FbioGetVScreenInfo, &pan), 0);
        pan.xoffset = c.xoffset;
        pan.yoffset = c.yoffset;
        uint32_t display = c.display;
        // The retrace request reads a 32-bit display number, not a screen record, so the argument
        // has to match the request.
        void* arg = c.nullArg ? nullptr : c.request == lx::FbioWaitForVSync ? static_cast<void*>(&display) : &pan;
        errno = 0;
        EXPECT_EQ(fb.ioctl(c.request, arg), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(fb.var().yoffset, c.shownY);
        EXPECT_EQ(fb.shown(), fb.memory() + size_t{c.shownY} * fb.fix().line_length);
        EXPECT_EQ(fb.pans, c.request == lx::FbioPanDisplay && c.result == 0 ? 1 : 0);
        EXPECT_EQ(fb.vsyncs, c.request == lx::FbioWaitForVSync && c.result == 0 ? 1 : 0);
    }
}

TEST(SimFramebuffer, MappingsLieInsideTheScreenMemory)
{
    struct Case {
        const char* name;
        Config config;
        size_t length;
        off_t offset;
        int err;
    };
    // Taken from a default device, which has the same configuration as the legacy cases. The size
    // is 16588800 bytes, exactly 4050 pages of 4096, so mapping all of it from offset 4096 ends
    // one page too far.
    const size_t memory = SimFramebuffer().memorySize();
    const Case cases[] = {
        {"one page of the start-up mode", legacy, 1280 * 720 * 2, 0, 0},
        {"all of it", legacy, memory, 0, 0},
        {"from the second page of memory", legacy, 4096, 4096, 0},
        {"nothing", legacy, 0, 0, EINVAL},
        {"more than there is", legacy, memory + 1, 0, EINVAL},
        {"running past the end", legacy, memory, 4096, EINVAL},
        {"an offset that is not a page", legacy, 4096, 100, EINVAL},
        {"a negative offset", legacy, 4096, -4096, EINVAL},
        {"a device without mappings", noMappings, 4096, 0, ENODEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFramebuffer fb(c.config);
        errno = 0;
        // Offset and length are checked together against the memory size, and the offset must be a
        // whole number of pages.
        void* p = fb.mmap(c.length, c.offset);
        if (c.err != 0) {
            EXPECT_EQ(p, MAP_FAILED);
            EXPECT_EQ(errno, c.err);
            // A refused mapping must not be recorded.
            EXPECT_TRUE(fb.mappings.empty());
            continue;
        }
        // The mapping is the device's own memory and not a copy, so what is written through it is
        // what the device shows.
        EXPECT_EQ(p, fb.memory() + c.offset);
        EXPECT_EQ(fb.mappings, std::vector<size_t>{c.length});
    }
}

} // namespace
} // namespace rt::test
