// Mouse fields of dseg.
#pragma once

#include <cstdint>

#include "runtime/base/records.h"

namespace rt {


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
