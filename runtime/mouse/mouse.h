// The mouse: device, position, buttons, movement and the pointer.
#pragma once

#include <cstdint>

#include <vtgfx/mouse.h>

#include "runtime/base/records.h"

namespace rt {

// One 3-byte PS/2 packet, decoded: buttons (bit 0 left, 1 right, 2 middle) and the movement
// in screen terms (dy positive = down).
struct MousePacket {
    int32_t buttons;
    int32_t dx;
    int32_t dy;
};
MousePacket decodePacket(const uint8_t packet[3]);

// The pointer picture: '#' is drawn in colour 0, '.' in the light colour, ' ' not at all.
extern const char* const smptr[mouseheight];

} // namespace rt
