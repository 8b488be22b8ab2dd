// Video modes: the mode switch by number and by geometry.
#pragma once

#include <cstdint>

namespace rt {

void intr45(int32_t mode);                                   // set a video mode by number
void intr84(int32_t width, int32_t height, int32_t depth);   // set a video mode by geometry

} // namespace rt
