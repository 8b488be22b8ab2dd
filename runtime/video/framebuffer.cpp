#include "runtime/video/framebuffer.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/video/console_switch.h"
#include "runtime/video/drawing.h"
#include "runtime/video/emulation.h"
#include "runtime/video/graphics_text.h"
#include "runtime/video/default_palette.h"
#include "runtime/video/kms_target.h"
#include "runtime/video/palette.h"

namespace rt {

const ModeRow svtbl[] = {
    {0x00, 320, 200, 0},    {0x01, 320, 200, 0},    {0x02, 1280, 720, 16},  {0x03, 1280, 720, 16},
    {0x04, 320, 200, 0},    {0x05, 320, 200, 0},    {0x06, 640, 200, 0},    {0x07, 1280, 720, 0},
    {0x0D, 320, 200, 0},    {0x0E, 640, 200, 0},    {0x0F, 640, 350, 0},    {0x10, 640, 350, 0},
    {0x11, 640, 480, 0},    {0x12, 640, 480, 0},    {0x13, 320, 200, 8},    {0x6A, 800, 600, 0},
    {0x100, 640, 400, 8},   {0x101, 640, 480, 8},   {0x102, 800, 600, 0},   {0x103, 800, 600, 8},
    {0x104, 1024, 768, 0},  {0x105, 1024, 768, 8},  {0x106, 1280, 1024, 0}, {0x107, 1280, 1024, 8},
    {0x10D, 320, 200, 16},  {0x10E, 320, 200, 16},  {0x10F, 320, 200, 24},  {0x110, 640, 480, 16},
    {0x111, 640, 480, 16},  {0x112, 640, 480, 24},  {0x113, 800, 600, 16},  {0x114, 800, 600, 16},
    {0x115, 800, 600, 24},  {0x116, 1024, 768, 16}, {0x117, 1024, 768, 16}, {0x118, 1024, 768, 24},
    {0x119, 1280, 1024, 16}, {0x11A, 1280, 1024, 16}, {0x11B, 1280, 1024, 24}, {0x224, 848, 480, 16},
    {0x225, 848, 480, 24},  {-1, 640, 480, 8},
};

const ModeRow& findMode(int32_t mode)
{
    const ModeRow* row = svtbl;
    while (row->mode != mode && row->mode != -1)
        ++row;
    return *row;
}

void say(const char* line)
{
    std::string out(line);
    out += '\n';
    // Standard output may take a long line in parts; a failed write gives up on the line.
    for (size_t done = 0; done < out.size();) {
        const ssize_t n = os().write(1, out.data() + done, out.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

namespace {

// Maps `length` bytes of the device shared; a failed or empty mapping leaves no screen
// memory (framebuf null), so that drawing does nothing instead of writing through MAP_FAILED.
bool mapScreen(uint64_t length)
{
    dseg.framebuf = nullptr;
    dseg.fbbytes = 0;
    if (length == 0 || length > SIZE_MAX)
        return false;
    void* p = os().mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED,
                        dseg.fbfd, 0);
    if (p == MAP_FAILED)
        return false;
    dseg.framebuf = static_cast<uint8_t*>(p);
    dseg.fbbytes = static_cast<size_t>(length);
    return true;
}

int32_t deviceBits(int32_t depthCode) { return bytesPerPixel(depthCode) * 8; }

} // namespace

int fbopenerror()
{
    errno = 0;
    const int fd = os().open("/dev/fb0", O_RDWR);
    if (fd < 0)
        return errno != 0 ? errno : ENODEV;
    (void)os().close(fd);
    return 0;
}

void setfbp()
{
    dseg.fbfd = os().open("/dev/fb0", O_RDWR);
    // Failures here pass silently: the records keep what they held.
    (void)os().ioctl(dseg.fbfd, lx::FbioGetVScreenInfo, &dseg.vinfo);
    (void)os().ioctl(dseg.fbfd, lx::FbioGetFScreenInfo, &dseg.finfo);
    dseg.startvinfo = dseg.vinfo;
    dseg.startline = dseg.finfo.line_length;

    const fb_var_screeninfo& v = dseg.vinfo;
    dseg.scrwidth = dseg.scrwidth0 = static_cast<int32_t>(v.xres);
    dseg.scrheight = dseg.scrheight0 = dseg.scrheight2 = static_cast<int32_t>(v.yres);
    dseg.scrdepth = dseg.scrdepth0 = static_cast<int32_t>(v.bits_per_pixel);

    // The start-up mapping holds one page.
    mapScreen(uint64_t{v.xres} * v.yres * (v.bits_per_pixel / 8));

    dseg.bytesPerLine = dseg.finfo.line_length != 0 ? static_cast<int32_t>(dseg.finfo.line_length)
                                                    : wmul(2, dseg.scrwidth);
}

int32_t enterModeGeometry(int32_t width, int32_t height, int32_t depth)
{
    int32_t code = depth & 0x38;
    if (code > 32)
        code = 32;
    dseg.scrdepth = code;
    dseg.scrheight = height;
    dseg.scrheight2 = wmul(2, height);
    dseg.scrwidth = width;

    int32_t fh = height <= 200 ? 8 : height <= 352 ? 14 : 16;
    dseg.fontheight = fh;
    dseg.fontheight6 = fh;

    openo6();
    return code;
}

ScreenHandover leaveScreen()
{
    ScreenHandover old{dseg.fbfd, dseg.emulated ? nullptr : dseg.framebuf, dseg.fbbytes};
    endemulation();
    return old;
}

ModeOutcome negotiateMode(int32_t width, int32_t height, int32_t code)
{
    ModeOutcome outcome;
    dseg.fbfd = dseg.palfbfd = os().open("/dev/fb0", O_RDWR);

    fb_var_screeninfo& v = dseg.vinfo;
    const uint32_t bits = static_cast<uint32_t>(deviceBits(code));
    (void)os().ioctl(dseg.fbfd, lx::FbioGetVScreenInfo, &v);
    v.xres = v.xres_virtual = static_cast<uint32_t>(width);
    v.yres = static_cast<uint32_t>(height);
    v.yres_virtual = static_cast<uint32_t>(wmul(2, height));
    v.bits_per_pixel = bits;
    const bool accepted = os().ioctl(dseg.fbfd, lx::FbioPutVScreenInfo, &v) >= 0;
    outcome.refused = !accepted;
    // What the device really holds now: a device that keeps its own mode (DRM framebuffer
    // emulation) may refuse the request, or accept it, raise the depth back and report the
    // requested size while its screen goes on showing the mode it had.
    (void)os().ioctl(dseg.fbfd, lx::FbioGetVScreenInfo, &v);

    dseg.pan = PanRecord{width, height, width, height, 0, 0, code, 0};

    if (os().ioctl(dseg.fbfd, lx::FbioGetFScreenInfo, &dseg.finfo) < 0)
        outcome.lines.push_back("Error reading fixed information.");

    const uint32_t bytes = static_cast<uint32_t>(bytesPerPixel(code));
    const uint32_t line = dseg.finfo.line_length;
    const bool reportsMode = v.xres == static_cast<uint32_t>(width) && v.yres == static_cast<uint32_t>(height) &&
                             v.bits_per_pixel == bits;
    const bool holds = reportsMode && v.yres_virtual / 2 >= v.yres &&
                       (line == 0 || uint64_t{line} == uint64_t{v.xres} * bytes);
    if (holds) {
        outcome.hold = ModeHold::Native;
        return outcome;
    }
    // The device really switched when it took the size and depth and laid its lines out
    // anew; otherwise its screen still shows the start-up mode.
    const bool switched = accepted && reportsMode && line != dseg.startline;
    const bool startGeometry = width == dseg.scrwidth0 && height == dseg.scrheight0 &&
                               static_cast<int32_t>(bits) == dseg.scrdepth0;
    if ((startGeometry || !switched) && dseg.startvinfo.xres != 0) {
        // The device gets exactly the information start-up found, shown from offset 0,
        // so that its records describe what its screen shows.
        fb_var_screeninfo home = dseg.startvinfo;
        home.xoffset = home.yoffset = 0;
        (void)os().ioctl(dseg.fbfd, lx::FbioPutVScreenInfo, &home);
        (void)os().ioctl(dseg.fbfd, lx::FbioGetVScreenInfo, &v);
        (void)os().ioctl(dseg.fbfd, lx::FbioGetFScreenInfo, &dseg.finfo);
        outcome.hold = ModeHold::EmulateOnStartUp;
    } else {
        outcome.hold = ModeHold::EmulateOnDevice;
    }
    return outcome;
}

bool takeScreen(const ModeOutcome& outcome, int32_t width, int32_t height, int32_t code)
{
    if (outcome.hold == ModeHold::Native) {
        const uint64_t bytes = static_cast<uint64_t>(bytesPerPixel(code));
        const bool mapped = mapScreen(uint64_t{dseg.vinfo.xres} * dseg.vinfo.yres * 2 * bytes);
        dseg.bytesPerLine = static_cast<int32_t>(dseg.finfo.line_length);
        return mapped;
    }
    // Every mode has two pages, the console's own too: a device that cannot hold them shows
    // them through an off-screen surface.
    return startemulation(width, height, code, outcome.hold != ModeHold::OffScreen);
}

void giveBackScreen(const ScreenHandover& old)
{
    if (old.map)
        (void)os().munmap(old.map, old.bytes);
    if (old.fd >= 0 && old.fd != dseg.fbfd)
        (void)os().close(old.fd);
}

namespace {

// A refused request does the user no harm where the mode is shown all the same: by emulation
// on a display, or, for the console's own geometry, by the device in its start-up mode.
bool refusalHarmless(int32_t width, int32_t height, int32_t code)
{
    if (emulationshown())
        return true;
    const fb_var_screeninfo& v = dseg.vinfo;
    const fb_var_screeninfo& start = dseg.startvinfo;
    return width == dseg.scrwidth0 && height == dseg.scrheight0 && deviceBits(code) == dseg.scrdepth0 &&
           start.xres != 0 && v.xres == start.xres && v.yres == start.yres && v.bits_per_pixel == start.bits_per_pixel;
}

} // namespace

std::vector<const char*> adoptMode(const ModeOutcome& outcome, const ScreenHandover& old, int32_t width,
                                   int32_t height, int32_t code)
{
    std::vector<const char*> lines;
    const bool made = takeScreen(outcome, width, height, code);
    if (outcome.refused && refusalHarmless(width, height, code))
        kmsrefusalreport(width, height, deviceBits(code));
    else if (outcome.refused)
        lines.push_back("Error setting variable information.");
    lines.insert(lines.end(), outcome.lines.begin(), outcome.lines.end());
    if (!made)
        lines.push_back("Failed to mmap.");
    giveBackScreen(old);
    kmsreport();

    intr40();
    if (code <= 8) {
        loaddefpal();
        intr69(7);
    }
    return lines;
}

void consolescreen()
{
    if (dseg.fbfd < 0 || dseg.startvinfo.xres == 0)
        return;
    fb_var_screeninfo v = dseg.startvinfo;
    v.xoffset = v.yoffset = 0;
    (void)os().ioctl(dseg.fbfd, lx::FbioPutVScreenInfo, &v);
    (void)os().ioctl(dseg.fbfd, lx::FbioPanDisplay, &v);
    if (v.bits_per_pixel == 8)
        loaddefaultcmap();
}

ScreenRecord* intr97() { return screenRecord(); }

int32_t intr98()
{
    presentnow();
    if (dseg.emulated)
        return emuwaitretrace();
    uint32_t display = 0;
    return os().ioctl(dseg.fbfd, lx::FbioWaitForVSync, &display);
}

int32_t intr99(int32_t page)
{
    vtserve();   // a page change is a safe point for a console switch
    PanRecord& p = dseg.pan;
    p.yoff = (page & 1) * p.yres;
    if (dseg.emulated) {
        emushowpage(page);   // the device shows the presented picture from offset 0
        return 0;
    }
    // The kernel reads a whole fb_var_screeninfo: send the current one with the eight
    // fields of the pan record in place.
    fb_var_screeninfo v = dseg.vinfo;
    v.xres = static_cast<uint32_t>(p.xres);
    v.yres = static_cast<uint32_t>(p.yres);
    v.xres_virtual = static_cast<uint32_t>(p.xvres);
    v.yres_virtual = static_cast<uint32_t>(p.yvres);
    v.xoffset = static_cast<uint32_t>(p.xoff);
    v.yoffset = static_cast<uint32_t>(p.yoff);
    v.bits_per_pixel = static_cast<uint32_t>(p.pixbits);
    v.grayscale = static_cast<uint32_t>(p.grays);
    const int32_t r = os().ioctl(dseg.fbfd, lx::FbioPanDisplay, &v);
    if (r == 0)
        dseg.changed.pan = p.yoff != 0;
    return r;
}

} // namespace rt
