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
// Whether the framebuffer device opens for drawing, asked before anything is set up: 0, or
// the system's reason (an errno value) why it does not.
int fbopenerror();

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
// it is now, or on the device put back to its start-up information first; or held in memory
// alone while another console has the display.
enum class ModeHold { Native, EmulateOnDevice, EmulateOnStartUp, OffScreen };
struct ModeOutcome {
    ModeHold hold = ModeHold::Native;
    bool refused = false;             // the device refused the request for the mode
    std::vector<const char*> lines;   // the other failures to print, in order
};
// Opens the device anew, asks it for two pages of the mode, reads back what it made of the
// request and decides how the mode is held; a device that cannot hold it gets its start-up
// information back when its screen still shows that.
ModeOutcome negotiateMode(int32_t width, int32_t height, int32_t code);
// Sets up the screen as negotiated (the device's memory or an off-screen surface), gives
// back the old screen, clears page 0 and, for palette modes, loads the default palette.
// Returns the failure lines to print, in order. A refused request is said only where the
// mode cannot be had: not where the mode is then shown by emulation, nor where the
// console's own geometry finds the device back in its start-up mode (TORUS_KMS=report
// tells of it on standard error).
std::vector<const char*> adoptMode(const ModeOutcome& outcome, const ScreenHandover& old, int32_t width,
                                   int32_t height, int32_t code);
// The two parts of adopting a mode that a console switch uses alone: the new screen (false
// if it could not be made: no mapping or no surface), and the old one given back.
bool takeScreen(const ModeOutcome& outcome, int32_t width, int32_t height, int32_t code);
void giveBackScreen(const ScreenHandover& old);
// The device in the console's own mode, shown from offset 0, with the default palette where
// the console has one: what the device shows while another console has the display. Only
// requests: safe in a signal handler.
void consolescreen();

} // namespace rt
