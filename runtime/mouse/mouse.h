// The mouse: device, position, buttons, movement and the pointer.
#pragma once

#include <cstdint>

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

int32_t intr85();           // open the mouse: -1 when the device opened, 0 when not
MouseState* intr86();       // read the mouse; position and buttons
MouseMove* intr87();        // read the mouse; movement since the previous call
void intr77(int32_t flag);  // show (not 0) or hide the pointer
void intr78();              // read the mouse and move a shown pointer with it

// The pointer picture: '#' is drawn in colour 0, '.' in the light colour, ' ' not at all.
extern const char* const smptr[mouseheight];

} // namespace rt
