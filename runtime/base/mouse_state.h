// Mouse fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

// What operation 86 returns: position and buttons. MouseMove follows it directly in dseg.
struct MouseState {
    int32_t micex = 0;     // x in pixels, 0 .. scrwidth inclusive
    int32_t micey = 0;     // y in pixels, 0 .. scrheight inclusive
    int32_t micebut = 0;   // buttons of the last packet: bit 0 left, 1 right, 2 middle
};

// What operation 87 returns: movement between its last two calls, in the mouse's counts.
struct MouseMove {
    int32_t mickdx = 0;
    int32_t mickdy = 0;    // positive = down
};

constexpr int32_t mousewidth = 12;    // the pointer picture, in pixels
constexpr int32_t mouseheight = 21;

// The two records come first and in this order: callers may read the movement right after
// the position through the address operation 86 returns.
struct MouseFields : MouseState, MouseMove {
    int32_t micefd = -1;     // descriptor of "/dev/input/mice"; a failed open leaves -1
    int32_t micedx = 0;      // movement of the last packet read (0 when none came)
    int32_t micedy = 0;
    int32_t mickx = 0;       // running totals of all packet movement since the open
    int32_t micky = 0;
    int32_t mickx0 = 0;      // the totals at the last operation 87
    int32_t micky0 = 0;
    uint8_t miceb0[3] = {};  // the packet buffer

    int32_t mousex = 0;      // top-left corner of the pointer as drawn
    int32_t mousey = 0;
    int32_t mouseptron = 0;  // nonzero while the pointer is shown
    int32_t mousebg[mousewidth * mouseheight] = {};   // pixels under the pointer, 12 * row + column

    // Computed, so that copying dseg (resetDseg) never leaves them pointing elsewhere.
    uint8_t* micemem() { return miceb0; }
    int32_t* pmousebg() { return mousebg; }
};

} // namespace rt
