// The palette of the 8-bit modes: single entries read and written.
#pragma once

#include <cstdint>

namespace rt {

int32_t intr80(int32_t index);                                        // read one entry, 0xRRGGBB
void intr90(int32_t index, int32_t red, int32_t green, int32_t blue);   // set one entry

} // namespace rt
