// The framebuffer device's visible page as the display of an emulated mode: the device keeps
// the mode it has, the picture goes into its memory from offset 0.
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "runtime/base/dseg.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/video/present_target.h"

namespace rt {

namespace {

class FbdevTarget final : public PresentTarget {
public:
    bool open(int32_t, int32_t, int32_t code, DisplayLayout& layout) override
    {
        FbdevShow& fb = dseg.emu.fbdev;
        fb = FbdevShow{};
        // Shown from offset 0, its visible page mapped and made black.
        fb_var_screeninfo& v = dseg.vinfo;
        if (v.xoffset != 0 || v.yoffset != 0) {
            fb_var_screeninfo home = v;
            home.xoffset = home.yoffset = 0;
            if (os().ioctl(dseg.fbfd, lx::FbioPanDisplay, &home) == 0)
                v.xoffset = v.yoffset = 0;
        }
        layout.width = v.xres;
        layout.height = v.yres;
        layout.bits = v.bits_per_pixel;
        layout.line = dseg.finfo.line_length;
        layout.red = {v.red.offset, v.red.length};
        layout.green = {v.green.offset, v.green.length};
        layout.blue = {v.blue.offset, v.blue.length};
        layout.pseudocolour = v.bits_per_pixel == 8;
        layout.buffers = 1;
        const uint32_t dbytes = (layout.bits + 7) / 8;
        const uint64_t size = uint64_t{layout.line} * (v.yoffset + v.yres);
        const bool usable = (dbytes == 1 ? code <= 8 : dbytes >= 2 && dbytes <= 4) && layout.width > 0 &&
                            layout.height > 0 && layout.line >= layout.width * dbytes;
        if (usable && size <= SIZE_MAX) {
            void* p = os().mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, dseg.fbfd, 0);
            if (p != MAP_FAILED) {
                fb.device = static_cast<uint8_t*>(p);
                fb.bytes = static_cast<size_t>(size);
                std::memset(fb.device, 0, fb.bytes);
            }
        }
        layout.pixels[0] = fb.device;
        // A device that cannot be mapped still holds the mode: the surface is drawn into and
        // nothing is shown, as before.
        return true;
    }

    int32_t shownBuffer() override { return 0; }
    int32_t backBuffer() override { return 0; }
    void show(int32_t) override {}

    int32_t waitRetrace() override
    {
        uint32_t display = 0;
        return os().ioctl(dseg.fbfd, lx::FbioWaitForVSync, &display);
    }

    void close() override
    {
        FbdevShow& fb = dseg.emu.fbdev;
        if (fb.device)
            (void)os().munmap(fb.device, fb.bytes);
        fb = FbdevShow{};
    }
};

FbdevTarget fbdev;

} // namespace

PresentTarget* fbdevTarget() { return &fbdev; }

} // namespace rt
