// Text on the graphics screen (device 6): the text attribute, the text window, recolouring
// cells and the fonts.
#pragma once

#include <cstdint>

namespace rt {

void intr69(int32_t attribute);                                   // set the text attribute
void intr70(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode, int32_t clear);   // set the window
void intr72(int32_t col0, int32_t row0, int32_t col1, int32_t row1, int32_t attribute);   // recolour cells
const uint8_t* intr91(int32_t slot);                              // address of a slot's font
void intr92(int32_t height, const uint8_t* font);                 // install the font of slot 0

} // namespace rt
