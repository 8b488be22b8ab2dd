// The simulated "/dev/fb0": a framebuffer device as strict as the kernel's virtual
// framebuffer. It keeps its variable and fixed screen information, accepts the mode
// switches it can hold, pads its lines when told to, keeps a 256-entry colour map (a
// request running past it sets the registers below 256), pans within its virtual size,
// answers the retrace wait, and its memory is what mmap hands out.
// It records what was asked of it, so tests can check the run-time's real requests.
#pragma once

#include "runtime/os/kernel_fb.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "runtime/os/sim/sim_device.h"

namespace rt {

class SimFramebuffer : public SimDevice {
public:
    struct Config {
        uint32_t width = 1280;        // the console's mode at start-up
        uint32_t height = 720;
        uint32_t bpp = 16;
        uint32_t maxWidth = 1920;     // the largest visible size a switch may ask for
        uint32_t maxHeight = 1080;
        uint32_t linePadding = 0;     // bytes every line carries beyond width x bytes per pixel
        bool noLineLength = false;    // the fixed information reports a line length of 0, as
                                      // drivers that leave the field unset do
        bool fixedDepth = false;      // refuse depth changes, as DRM framebuffer emulation does
        std::set<unsigned long> failing = {};   // requests that fail with EIO (a broken device)
        bool refuseMmap = false;      // mmap fails with ENODEV
        // The kernel's DRM framebuffer emulation: the screen keeps the size and depth chosen
        // at boot. A request for another depth fails with EINVAL unless its colour fields are
        // all zero (the depth is then silently raised back); a request that fits "succeeds":
        // the variable information reports its size while the screen is unchanged. The
        // virtual height is the visible one times overalloc percent; the colour map of a
        // true-colour mode has 16 entries.
        bool drm = false;
        uint32_t overalloc = 100;     // drm_kms_helper.drm_fbdev_overalloc
        bool drmRaisesDepth = false;  // newer kernels: any lower depth is raised back, with
                                      // colour fields that are zero or the device's own
    };

    SimFramebuffer();
    explicit SimFramebuffer(Config config);

    int ioctl(unsigned long request, void* arg) override;
    void* mmap(size_t length, off_t offset) override;

    const fb_var_screeninfo& var() const { return var_; }
    const fb_fix_screeninfo& fix() const { return fix_; }
    uint8_t* memory() { return memory_.data(); }
    size_t memorySize() const { return memory_.size(); }
    uint32_t bytesPerPixel() const { return (var_.bits_per_pixel + 7) / 8; }
    // The size of the picture the display shows: DRM keeps its boot mode whatever the
    // variable information says.
    uint32_t displayWidth() const { return config_.drm ? config_.width : var_.xres; }
    uint32_t displayHeight() const { return config_.drm ? config_.height : var_.yres; }
    // The first byte of the picture the display shows (the panned-to page).
    const uint8_t* shown() const;

    // What the console does to the device when a console comes on the display, as fbcon
    // does at a switch: it sets that console's mode (the boot mode, unless `ownMode`: the
    // mode the device has now, which a console in text mode records as programs change it),
    // shown from offset 0; a console in text mode (`text`) then puts its 16 colours in the
    // colour map and draws its text over the visible page: here, every pixel the text's grey,
    // colour 7 (consoleTextPixel).
    void consoleShown(bool ownMode, bool text);
    uint32_t consoleTextPixel() const;
    static constexpr uint16_t ConsoleColours[16][3] = {
        {0x0000, 0x0000, 0x0000}, {0x0000, 0x0000, 0xAAAA}, {0x0000, 0xAAAA, 0x0000}, {0x0000, 0xAAAA, 0xAAAA},
        {0xAAAA, 0x0000, 0x0000}, {0xAAAA, 0x0000, 0xAAAA}, {0xAAAA, 0x5555, 0x0000}, {0xAAAA, 0xAAAA, 0xAAAA},
        {0x5555, 0x5555, 0x5555}, {0x5555, 0x5555, 0xFFFF}, {0x5555, 0xFFFF, 0x5555}, {0x5555, 0xFFFF, 0xFFFF},
        {0xFFFF, 0x5555, 0x5555}, {0xFFFF, 0x5555, 0xFFFF}, {0xFFFF, 0xFFFF, 0x5555}, {0xFFFF, 0xFFFF, 0xFFFF},
    };
    int consoleDraws = 0;             // times a console drew its text on the device

    // What the run-time asked.
    fb_var_screeninfo lastPut{};      // the last FBIOPUT_VSCREENINFO as it arrived
    int puts = 0;                     // FBIOPUT_VSCREENINFO requests, refused ones too
    fb_var_screeninfo lastPan{};      // the last FBIOPAN_DISPLAY record as it arrived
    int pans = 0;                     // accepted FBIOPAN_DISPLAY requests
    int vsyncs = 0;                   // FBIO_WAITFORVSYNC requests answered
    int cmapWrites = 0;               // accepted FBIOPUTCMAP requests
    std::array<uint16_t, 256> red{}, green{}, blue{};   // the colour map
    std::vector<size_t> mappings;     // the length of every mapping handed out

private:
    int putVar(fb_var_screeninfo* v);
    int putVarDrm(fb_var_screeninfo* v);
    int pan(const fb_var_screeninfo* v);
    int putCmap(const fb_cmap* c);
    void setFormat(fb_var_screeninfo& v) const;

    Config config_;
    fb_var_screeninfo var_{};
    fb_fix_screeninfo fix_{};
    fb_var_screeninfo boot_{};        // the mode the device started in
    fb_fix_screeninfo bootFix_{};
    std::vector<uint8_t> memory_;
};

} // namespace rt
