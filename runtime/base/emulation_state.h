// Emulation fields of dseg: the off-screen surface of an emulated mode, what its presents
// did, and the state of the target that shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

// What presenting did, for tests and benchmarks.
struct EmulationStats {
    int64_t presents = 0;        // presents that looked at the surface
    int64_t rowsConverted = 0;   // surface rows converted and written to the device
    int32_t scale = 0;           // whole-number scale of the picture on the real screen
    int32_t left = 0;            // where the picture's top-left corner lies on the real screen
    int32_t top = 0;
};

// One colour component of the display's pixels: `length` bits at bit `offset`.
struct Channel {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The display as a target offers it (present_target.h).
struct DisplayLayout {
    uint32_t width = 0, height = 0;   // visible pixels
    uint32_t line = 0;                // bytes from one line to the next
    uint32_t bits = 0;                // bits per pixel
    Channel red, green, blue;
    bool pseudocolour = false;        // 8-bit pixels are palette indices
    int32_t buffers = 1;              // 1, or 2 shown in turn
    uint8_t* pixels[2] = {};          // each buffer's first line, black when the target opens
};

// The targets an emulated mode can be shown on.
enum class PresentKind : int32_t { None, Fbdev, Kms };

// The fbdev target: the framebuffer device's visible page, mapped.
struct FbdevShow {
    uint8_t* device = nullptr;
    size_t bytes = 0;
};

struct Emulation {
    std::vector<uint8_t> surface;   // two pages of the emulated mode
    std::vector<uint8_t> shown;     // the page as last presented, to find changed rows
    std::vector<int64_t> changedAt; // per row of the page: the present that last found it changed
    int32_t width = 0, height = 0, code = 0, bytes = 1;
    int32_t page = 0;
    bool full = true;               // the next present converts every row

    PresentKind target = PresentKind::None;
    int64_t written[2] = {};        // per display buffer: the present that last wrote into it
    int64_t latest = 0;             // the last present that found a row changed
    uint32_t cut[3] = {}, shift[3] = {}, keep[3] = {};   // per component: 8-bit value >> cut << shift, masked

    // Placement: source columns/rows [sx0, sx1) x [sy0, sy1) go to (left, top), scaled.
    int32_t scale = 1, left = 0, top = 0, sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;

    std::vector<uint32_t> lut;      // device pixel per surface value (8- and 16-bit surfaces)
    int64_t lastUs = 0;
    bool presentedOnce = false;
    EmulationStats stats;

    DisplayLayout display;          // the target's display, as it opened it
    FbdevShow fbdev;
};

struct EmulationState {
    Emulation emu;
};

} // namespace rt
