// The framebuffer device and the video modes.
#pragma once

#include <cstdint>

#include "runtime/base/video_state.h"

namespace rt {

// One row of the mode table: a mode number and the geometry it selects.
struct ModeRow {
    int32_t mode;
    int32_t width;
    int32_t height;
    int32_t depth;   // depth code
};

// The mode table, searched from the first row; the last row (mode -1) serves every other number.
extern const ModeRow svtbl[];
const ModeRow& findMode(int32_t mode);

// Bytes per stored pixel of a depth code: 1 below 16, 2 for 16, 4 above.
constexpr int32_t bytesPerPixel(int32_t depthCode) { return depthCode < 16 ? 1 : depthCode == 16 ? 2 : 4; }

// The mode switch reports its failures as plain lines on standard output: `line` and a
// line feed, whatever its length.
void say(const char* line);

void setfbp();                                    // start-up: read the console's geometry and map the screen
void intr45(int32_t mode);                        // set a video mode by number
void intr84(int32_t width, int32_t height, int32_t depth);   // set a video mode by geometry
ScreenRecord* intr97();                           // the screen record
int32_t intr98();                                 // wait for the vertical retrace
int32_t intr99(int32_t page);                     // show page (page AND 1)

} // namespace rt
