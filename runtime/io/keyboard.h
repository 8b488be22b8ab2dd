// Keyboard input: devices 0 and 1 and the key operations.
#pragma once

#include <cstdint>

namespace rt {

void openi0();
int32_t chin0();   // read one character of a line (device 0)
void openi1();
int32_t chin1();   // read one key (device 1)

} // namespace rt
