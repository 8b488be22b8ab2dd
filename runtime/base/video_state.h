// Framebuffer, palette, drawing and graphics-text fields of dseg.
#pragma once

#include "runtime/base/records.h"
#include "runtime/os/kernel_fb.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace rt {


// The display offsets of operation 99, laid out like the first eight fields of
// fb_var_screeninfo. Until the first mode switch it describes a 1280 x 720 x 16 console.
struct PanRecord {
    int32_t xres = 1280;
    int32_t yres = 720;
    int32_t xvres = 1280;
    int32_t yvres = 720;
    int32_t xoff = 0;
    int32_t yoff = 0;
    int32_t pixbits = 16;
    int32_t grays = 0;
};

// What the program has changed on the console's screen, so that the way out puts back exactly
// that, whatever the geometry. Plain flags, written in program order, that a signal handler
// may read as well.
struct ScreenChanges {
    volatile sig_atomic_t mode = 0;     // a mode the program selected is on the screen (mode 3 clears it)
    volatile sig_atomic_t pan = 0;      // the display was moved off offset 0 and not moved back
    volatile sig_atomic_t cursor = 0;   // operation 88 hid the text cursor and it was not shown since
};

struct VideoState : ScreenRecord {
    // Framebuffer device.
    int32_t fbfd = -1;            // opened by start-up or the last mode switch
    int32_t palfbfd = -1;         // colour-map writes; -1 until the first mode switch
    fb_var_screeninfo vinfo{};
    fb_fix_screeninfo finfo{};
    PanRecord pan;
    size_t fbbytes = 0;           // length of the mapping at framebuf; drawing stays inside it
    fb_var_screeninfo startvinfo{};   // the device as start-up found it, put back by mode 3
    uint32_t startline = 0;       // its line length at start-up
    int32_t emulated = 0;         // nonzero while framebuf is an off-screen surface (emulation.h)
    ScreenChanges changed;

    // Palette: the shadow of the display's colour map as 0x00RRGGBB, and the single-entry
    // colour-map request of operation 90.
    uint32_t palette[256] = {};
    uint16_t redval = 0;
    uint16_t grnval = 0;
    uint16_t bluval = 0;
    fb_cmap regstruc{};           // its component pointers are set at each use
};

} // namespace rt
