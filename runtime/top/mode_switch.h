// The mode switch: operations 45 and 84, which bring the video side, the console and the
// mouse together.
#pragma once

#include <cstdint>

namespace rt {

void intr45(int32_t mode);                                   // set a video mode by number
void intr84(int32_t width, int32_t height, int32_t depth);   // set a video mode by geometry

} // namespace rt
