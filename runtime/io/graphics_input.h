// The input side of device 6, text on the graphics screen: keys read from the keyboard and
// echoed on the screen; and operation 71, a text written to any device.
#pragma once

#include <cstdint>

#include <vtgfx/devices.h>

namespace rt {

void openi6();                // the keyboard's open: pending input is discarded
int32_t chin6();              // read one key, echoed on the graphics screen

} // namespace rt
