// Drawing primitives: clear, points, lines, the image copy and memory fills and moves.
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
void fillhalfwords(uint8_t* addr, int32_t value, int32_t count);   // 16-bit fill
void fillwords(uint8_t* addr, int32_t value, int32_t count);       // 32-bit fill

// The blend of depth code 32: colour k (top byte its opacity) over pixel p.
uint32_t blend(uint32_t k, uint32_t p);

} // namespace rt
