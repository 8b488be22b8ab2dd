// Drawing: clear, points, lines, reading pixels, the image copy, and memory moves and fills.
#pragma once

#include <cstdint>

namespace rt {

void intr40();                                          // clear page 0, pen to (0, 0)
void intr41(int32_t x, int32_t y, int32_t colour);      // point; the pen moves there
void intr42(int32_t x, int32_t y, int32_t colour);      // line from the pen to (x, y)
void intr43(int32_t x, int32_t y);                      // move the pen
int32_t intr44(int32_t x, int32_t y);                   // read a pixel
void intr81(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* image, int32_t unused);
void intr100(uint8_t* dest, const uint8_t* src, int32_t count);   // move, overlap allowed
void intr101(uint8_t* addr, int32_t value, int32_t count);         // byte fill

} // namespace rt
