// Drawing primitives: clear, points, lines, the image copy and memory fills and moves.
#pragma once

#include <cstdint>

#include <vtgfx/drawing.h>

#include "runtime/video/pixel_format.h"   // the colour rules the point step stores by

namespace rt {

// A width x height block at (x, y), row by row: saved as intr44 reads it (0 off the screen),
// and put back as it was stored: no exclusive-or, no blend, clipped like the point step. The
// pen stays. The mouse pointer's background.
void saveblock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* values);
void restoreblock(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* values);
void fillhalfwords(uint8_t* addr, int32_t value, int32_t count);   // 16-bit fill
void fillwords(uint8_t* addr, int32_t value, int32_t count);       // 32-bit fill

} // namespace rt
