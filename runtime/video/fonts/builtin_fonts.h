// The three built-in fonts of code page 437. A font of height h holds 256 glyphs of h bytes:
// glyph g starts at byte g * h, one byte per pixel row, top row first, bit 7 the leftmost.
#pragma once

#include <cstdint>

namespace rt {

extern const uint8_t font16[256 * 16];   // 8 x 16
extern const uint8_t font8[256 * 8];     // 8 x 8
extern const uint8_t font14[256 * 14];   // 8 x 14

} // namespace rt
