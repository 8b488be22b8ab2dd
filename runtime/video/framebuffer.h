// The framebuffer device and the video modes.
#pragma once

#include <cstdint>

namespace rt {

void setfbp();               // start-up: read the console's geometry and map the screen
void intr45(int32_t mode);   // set a video mode by number

} // namespace rt
