// The mouse: device, position, buttons, movement and the pointer.
#pragma once

#include <cstdint>

namespace rt {

int32_t intr85();   // open the mouse

} // namespace rt
