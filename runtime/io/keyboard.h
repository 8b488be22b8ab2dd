// Keyboard input: devices 0 and 1 and the key operations.
#pragma once

#include <cstdint>

namespace rt {

int32_t chin1();   // read one key (device 1)

} // namespace rt
