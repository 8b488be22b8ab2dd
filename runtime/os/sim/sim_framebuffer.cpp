#include "runtime/os/sim/sim_framebuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/os/linux_abi.h"

namespace rt {

namespace {

// Like the kernel's virtual framebuffer, a line takes a whole number of 32-bit words; a
// device may pad it further.
uint64_t lineLength(uint32_t xresVirtual, uint32_t bpp, uint32_t padding)
{
    return (uint64_t{xresVirtual} * bpp + 31) / 32 * 4 + padding;
}

// The kernel's own refusals before any driver sees the request: screens below 8 x 8, and
// sizes whose pixel count does not fit in 32 bits.
bool refusedByFbCore(const fb_var_screeninfo& v)
{
    return v.xres < 8 || v.yres < 8 || uint64_t{v.xres} * v.yres > UINT32_MAX ||
           uint64_t{v.xres_virtual} * v.yres_virtual > UINT32_MAX;
}

// FBIOPUTCMAP copies the caller's colour arrays into kernel memory first: a length whose
// byte count does not fit in an int is refused as too big, and one larger than a kernel
// allocation can be (4 MiB) fails for want of memory.
constexpr uint64_t kmallocMax = 4u << 20;

// The kernel rounds a depth up to the next one it supports.
uint32_t roundDepth(uint32_t bpp)
{
    if (bpp == 0 || bpp > 32)
        return 0;
    return bpp <= 8 ? 8 : bpp <= 16 ? 16 : bpp <= 24 ? 24 : 32;
}

} // namespace

SimFramebuffer::SimFramebuffer() : SimFramebuffer(Config{}) {}

SimFramebuffer::SimFramebuffer(Config config) : config_(std::move(config))
{
    const Config& c = config_;
    const uint32_t maxW = std::max(c.maxWidth, c.width), maxH = std::max(c.maxHeight, c.height);
    var_.xres = var_.xres_virtual = c.width;
    var_.yres = var_.yres_virtual = c.height;
    var_.bits_per_pixel = roundDepth(c.bpp) ? roundDepth(c.bpp) : 16;
    if (c.drm) {
        // DRM allocates exactly the boot mode, over-allocated in height.
        var_.yres_virtual = std::max<uint32_t>(c.height, uint32_t(uint64_t{c.height} * c.overalloc / 100));
        memory_.assign(size_t(lineLength(c.width, var_.bits_per_pixel, c.linePadding)) * var_.yres_virtual, 0);
    } else {
        // Memory for the largest mode it accepts: two pages of 32-bit pixels.
        memory_.assign(size_t(lineLength(maxW, 32, c.linePadding)) * maxH * 2, 0);
    }
    var_.height = var_.width = UINT32_MAX;   // size in millimetres unknown
    var_.pixclock = 39721;
    var_.vmode = FB_VMODE_NONINTERLACED;
    setFormat(var_);

    std::strncpy(fix_.id, "Sim FB", sizeof fix_.id);
    fix_.smem_len = static_cast<uint32_t>(memory_.size());
    fix_.type = FB_TYPE_PACKED_PIXELS;
    fix_.visual = var_.bits_per_pixel == 8 ? FB_VISUAL_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
    fix_.xpanstep = 1;
    fix_.ypanstep = 1;
    fix_.line_length = static_cast<uint32_t>(lineLength(var_.xres_virtual, var_.bits_per_pixel, c.linePadding));
    fix_.accel = FB_ACCEL_NONE;
    boot_ = var_;
    bootFix_ = fix_;
}

// The colour layout the kernel's virtual framebuffer reports for each depth.
void SimFramebuffer::setFormat(fb_var_screeninfo& v) const
{
    v.transp = fb_bitfield{};
    switch (v.bits_per_pixel) {
    case 8:
        v.red = v.green = v.blue = fb_bitfield{0, 8, 0};
        break;
    case 16:   // RGB 565
        v.red = fb_bitfield{11, 5, 0};
        v.green = fb_bitfield{5, 6, 0};
        v.blue = fb_bitfield{0, 5, 0};
        break;
    default:   // 24 and 32: RGB 888, the top byte of 32 unused
        v.red = fb_bitfield{16, 8, 0};
        v.green = fb_bitfield{8, 8, 0};
        v.blue = fb_bitfield{0, 8, 0};
        break;
    }
}

int SimFramebuffer::ioctl(unsigned long request, void* arg)
{
    if (config_.failing.count(request))
        return fail(EIO);
    static constexpr unsigned long known[] = {lx::FbioGetVScreenInfo, lx::FbioGetFScreenInfo, lx::FbioPutVScreenInfo,
                                              lx::FbioPanDisplay,     lx::FbioPutCmap,         lx::FbioWaitForVSync};
    if (std::find(std::begin(known), std::end(known), request) == std::end(known))
        return fail(ENOTTY);
    if (!arg)
        return fail(EFAULT);   // the record cannot be copied
    switch (request) {
    case lx::FbioGetVScreenInfo:
        std::memcpy(arg, &var_, sizeof var_);
        return 0;
    case lx::FbioGetFScreenInfo: {
        fb_fix_screeninfo f = fix_;
        if (config_.noLineLength)
            f.line_length = 0;
        std::memcpy(arg, &f, sizeof f);
        return 0;
    }
    case lx::FbioPutVScreenInfo:
        return putVar(static_cast<fb_var_screeninfo*>(arg));
    case lx::FbioPanDisplay:
        return pan(static_cast<const fb_var_screeninfo*>(arg));
    case lx::FbioPutCmap:
        return putCmap(static_cast<const fb_cmap*>(arg));
    case lx::FbioWaitForVSync: {
        uint32_t display;
        std::memcpy(&display, arg, sizeof display);
        if (display != 0)
            return fail(EINVAL);   // one display only
        ++vsyncs;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

// Checks and adjusts the request the way the kernel's virtual framebuffer does, writes the
// adjusted record back to the caller and applies it (unless the caller only tests it).
int SimFramebuffer::putVar(fb_var_screeninfo* arg)
{
    fb_var_screeninfo v;
    std::memcpy(&v, arg, sizeof v);
    lastPut = v;
    ++puts;
    if (config_.drm)
        return putVarDrm(arg);

    if (refusedByFbCore(v))
        return fail(EINVAL);
    const uint32_t bpp = roundDepth(v.bits_per_pixel);
    if (bpp == 0)
        return fail(EINVAL);
    if (config_.fixedDepth && bpp != var_.bits_per_pixel)
        return fail(EINVAL);
    const uint32_t maxW = std::max(config_.maxWidth, config_.width);
    const uint32_t maxH = std::max(config_.maxHeight, config_.height);
    if (v.xres > maxW || v.yres > maxH)
        return fail(EINVAL);
    v.bits_per_pixel = bpp;
    v.xres_virtual = std::max(v.xres_virtual, v.xres);
    v.yres_virtual = std::max(v.yres_virtual, v.yres);
    if (v.xoffset > v.xres_virtual - v.xres)
        v.xres_virtual = v.xoffset + v.xres;
    if (v.yoffset > v.yres_virtual - v.yres)
        v.yres_virtual = v.yoffset + v.yres;
    if (v.xres_virtual > 2 * maxW || v.yres_virtual > 2 * maxH)
        return fail(EINVAL);
    const uint64_t line = lineLength(v.xres_virtual, bpp, config_.linePadding);
    if (line * v.yres_virtual > memory_.size())
        return fail(ENOMEM);
    setFormat(v);
    std::memcpy(arg, &v, sizeof v);

    if ((v.activate & FB_ACTIVATE_MASK) == FB_ACTIVATE_TEST)
        return 0;
    var_ = v;
    var_.activate = 0;
    fix_.line_length = static_cast<uint32_t>(line);
    fix_.visual = bpp == 8 ? FB_VISUAL_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
    return 0;
}

int SimFramebuffer::putVarDrm(fb_var_screeninfo* arg)
{
    fb_var_screeninfo v;
    std::memcpy(&v, arg, sizeof v);
    if (refusedByFbCore(v))
        return fail(EINVAL);
    const uint32_t bpp = var_.bits_per_pixel;   // the boot mode's, for good
    const uint32_t fbWidth = config_.width;
    const uint32_t fbHeight = uint32_t(memory_.size() / fix_.line_length);
    const bool noFormat = v.red.length == 0 && v.green.length == 0 && v.blue.length == 0 && v.red.offset == 0 &&
                          v.green.offset == 0 && v.blue.offset == 0 && v.transp.length == 0 &&
                          v.transp.offset == 0;
    if (config_.drmRaisesDepth ? v.bits_per_pixel > bpp : v.bits_per_pixel != bpp && !noFormat)
        return fail(EINVAL);
    if (v.xres > fbWidth || v.yres > fbHeight || v.xres_virtual > fbWidth || v.yres_virtual > fbHeight)
        return fail(EINVAL);
    v.bits_per_pixel = bpp;   // "use the current format"
    if (noFormat)
        setFormat(v);
    const auto same = [](const fb_bitfield& a, const fb_bitfield& b) {
        return a.offset == b.offset && a.length == b.length && a.msb_right == b.msb_right;
    };
    if (!same(v.red, var_.red) || !same(v.green, var_.green) || !same(v.blue, var_.blue) ||
        !same(v.transp, var_.transp))
        return fail(EINVAL);
    // The virtual size is the whole buffer, whatever was asked.
    v.xres_virtual = fbWidth;
    v.yres_virtual = fbHeight;
    if (v.xres == 0 || v.yres == 0 || v.xoffset > fbWidth - v.xres || v.yoffset > fbHeight - v.yres)
        return fail(EINVAL);
    // Accepted: the information is the request's, but the screen keeps showing the whole
    // boot mode from the offsets.
    std::memcpy(arg, &v, sizeof v);
    if ((v.activate & FB_ACTIVATE_MASK) == FB_ACTIVATE_TEST)
        return 0;
    var_ = v;
    var_.activate = 0;
    return 0;
}

// Only the offsets of the record count; they are checked against the current mode.
int SimFramebuffer::pan(const fb_var_screeninfo* arg)
{
    fb_var_screeninfo v;
    std::memcpy(&v, arg, sizeof v);
    lastPan = v;
    if (v.xoffset > var_.xres_virtual - var_.xres || v.yoffset > var_.yres_virtual - var_.yres)
        return fail(EINVAL);
    var_.xoffset = v.xoffset;
    var_.yoffset = v.yoffset;
    ++pans;
    return 0;
}

int SimFramebuffer::putCmap(const fb_cmap* arg)
{
    fb_cmap c;
    std::memcpy(&c, arg, sizeof c);
    if (c.len >= (1u << 30))
        return fail(E2BIG);
    if (uint64_t{c.len} * sizeof(uint16_t) > kmallocMax)
        return fail(ENOMEM);
    if (c.len > 0 && (!c.red || !c.green || !c.blue))
        return fail(EFAULT);   // the arrays are copied in before any register is set
    if (c.start > uint32_t{INT32_MAX})
        return fail(EINVAL);   // the kernel takes the start as a signed number
    // DRM checks the whole range against its table: the 256 gamma entries of an 8-bit mode,
    // the 16-entry pseudo palette of a true-colour one.
    const uint64_t entries = var_.bits_per_pixel == 8 ? 256 : 16;
    if (config_.drm && uint64_t{c.start} + c.len > entries)
        return fail(EINVAL);
    // A legacy device sets register after register and stops at the first it does not
    // have, 256; the request still succeeds.
    for (uint32_t i = 0; i < c.len && uint64_t{c.start} + i < 256; ++i) {
        red[c.start + i] = c.red[i];
        green[c.start + i] = c.green[i];
        blue[c.start + i] = c.blue[i];
    }
    ++cmapWrites;
    return 0;
}

void* SimFramebuffer::mmap(size_t length, off_t offset)
{
    if (config_.refuseMmap) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    if (length == 0 || offset < 0 || offset % 4096 != 0 || static_cast<uint64_t>(offset) > memory_.size() ||
        length > memory_.size() - static_cast<size_t>(offset)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    mappings.push_back(length);
    return memory_.data() + offset;
}

void SimFramebuffer::consoleShown(bool ownMode, bool text)
{
    if (!ownMode) {
        var_ = boot_;
        fix_.line_length = bootFix_.line_length;
        fix_.visual = bootFix_.visual;
    }
    var_.xoffset = var_.yoffset = 0;
    if (!text)
        return;
    for (int i = 0; i < 16; ++i) {
        red[size_t(i)] = ConsoleColours[i][0];
        green[size_t(i)] = ConsoleColours[i][1];
        blue[size_t(i)] = ConsoleColours[i][2];
    }
    const uint32_t pixel = consoleTextPixel(), bytes = bytesPerPixel();
    const uint32_t width = std::min<uint32_t>(var_.xres, fix_.line_length / bytes);
    for (uint32_t y = 0; y < var_.yres && size_t(y + 1) * fix_.line_length <= memory_.size(); ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(memory_.data() + size_t(y) * fix_.line_length + size_t(x) * bytes, &pixel, bytes);
    ++consoleDraws;
}

uint32_t SimFramebuffer::consoleTextPixel() const
{
    switch (var_.bits_per_pixel) {
    case 8:
        return 7;
    case 16:
        return 0xAD55;   // 0xAAAAAA in RGB 565
    default:
        return 0xAAAAAA;
    }
}

const uint8_t* SimFramebuffer::shown() const
{
    return memory_.data() + size_t{var_.yoffset} * fix_.line_length + size_t{var_.xoffset} * bytesPerPixel();
}

} // namespace rt
