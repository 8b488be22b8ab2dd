// The mouse: opening it, position and buttons, movement, and the pointer.
#pragma once

#include <cstdint>

#include <vtgfx/records.h>

namespace rt {

int32_t intr85();           // open the mouse: -1 when the device opened, 0 when not
MouseState* intr86();       // read the mouse; position and buttons
MouseMove* intr87();        // read the mouse; movement since the previous call
void intr77(int32_t flag);  // show (not 0) or hide the pointer
void intr78();              // read the mouse and move a shown pointer with it

} // namespace rt
