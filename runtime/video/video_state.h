// Framebuffer, palette, drawing and graphics-text fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

// The screen record: operation 97 returns its address, so the field order is an interface.
struct ScreenRecord {
    int32_t scrwidth = 0;
    int32_t scrheight = 0;
    int32_t scrdepth = 0;        // depth code 0, 8, 16, 24 or 32
    uint8_t* framebuf = nullptr; // first pixel of page 0
    int32_t penx = 0;            // graphics pen, shared with graphics text and console output
    int32_t peny = 0;
    int32_t scrwidth0 = 0;       // geometry found at start-up
    int32_t scrheight0 = 0;
    int32_t scrdepth0 = 0;
    int32_t scrheight2 = 0;      // drawable height (two pages after a mode switch)
    int32_t bytesPerLine = 0;
};

struct VideoState : ScreenRecord {
};

} // namespace rt
