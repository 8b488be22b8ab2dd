// Video modes the framebuffer cannot switch to. Framebuffers driven by the kernel's DRM
// emulation keep the depth and size chosen at boot; there the run-time draws into an
// off-screen surface of the requested mode (two pages, the depth code's pixel format) and
// presents its shown page on the real screen: converted to the device's format, centred and
// scaled by the largest whole factor that fits, the rest of the screen black. The display that
// shows it is a present target (present_target.h).
#pragma once

#include <cstdint>

#include "runtime/base/emulation_state.h"

namespace rt {

// Starts emulating a w x h mode of depth code `code` on the open device `fbfd`, whose
// current variable and fixed information are in vinfo and finfo; with `shown` false the
// surface is held in memory and nothing shows it (another console has the display). Sets
// framebuf, fbbytes and bytesPerLine to the surface. False if no surface could be made
// (framebuf is then null).
bool startemulation(int32_t width, int32_t height, int32_t code, bool shown);
// An emulated mode is shown on a display.
bool emulationshown();
// Ends emulation and releases the surface and the device mapping.
void endemulation();

// The presenting points. presentscreen() brings what was drawn to the real screen unless
// the display showed a picture less than one refresh interval ago (the change then goes out
// at the next call); presentnow() does not wait for the interval. Both present nothing on a
// device that holds the mode itself. Both first serve a console switch (console_switch.h).
void presentscreen();
void presentnow();
// Operation 99 and 90 under emulation: the page to present, and a palette change.
void emushowpage(int32_t page);
void emupalettechanged();

// Operation 98 under emulation: waits for the vertical retrace of the display that shows it.
int32_t emuwaitretrace();

// What presenting did, for tests and benchmarks (EmulationStats is in emulation_state.h).
EmulationStats emulationstats();

// Shortest time between two presents, in microseconds: one refresh of a 60 Hz display.
inline constexpr int64_t presentInterval = 16667;

} // namespace rt
