// The framebuffer device and the video modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vtgfx/screen.h>

#include "runtime/base/records.h"
#include "runtime/video/pixel_format.h"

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

// The mode switch reports its failures as plain lines on standard output: `line` and a
// line feed, whatever its length.
void say(const char* line);

void setfbp();                                    // start-up: read the console's geometry and map the screen

// The mode switch's steps on the video side (operations 45 and 84 put them together with
// the console and the mouse).
// The screen record, font height and graphics text for a w x h mode of `depth`; returns its
// depth code.
int32_t enterModeGeometry(int32_t width, int32_t height, int32_t depth);

// The descriptor and mapping of the mode being left, given back once the new ones are in place.
struct ScreenHandover {
    int32_t fd = -1;
    uint8_t* map = nullptr;   // null when the screen was an off-screen surface
    size_t bytes = 0;
};
// Ends any emulation and hands over the current screen.
ScreenHandover leaveScreen();

// How a mode is shown: by the device itself, or from an off-screen surface on the device as
// it is now, or on the device put back to its start-up information first.
enum class ModeHold { Native, EmulateOnDevice, EmulateOnStartUp };
struct ModeOutcome {
    ModeHold hold = ModeHold::Native;
    std::vector<const char*> lines;   // the failures to print, in order
};
// Opens the device anew, asks it for two pages of the mode, reads back what it made of the
// request and decides how the mode is held; a device that cannot hold it gets its start-up
// information back when its screen still shows that.
ModeOutcome negotiateMode(int32_t width, int32_t height, int32_t code);
// Sets up the screen as negotiated (the device's memory or an off-screen surface), gives
// back the old screen, clears page 0 and, for palette modes, loads the default palette.
void adoptMode(const ModeOutcome& outcome, const ScreenHandover& old, int32_t width, int32_t height,
               int32_t code);

} // namespace rt
