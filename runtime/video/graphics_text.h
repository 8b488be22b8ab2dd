// Text on the graphics screen: device 6, the text window and the fonts.
#pragma once

#include <cstdint>

namespace rt {

// Device 6.
void fullwind();              // text window = whole screen
void openo6();                // default attribute, pen at (0, 0), window mode 0, whole screen
void chout6(int32_t c);       // draw one character at the pen (low byte of c)

void intr69(int32_t attribute);                                   // set the text attribute
void intr70(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode, int32_t clear);   // set the window
void intr72(int32_t col0, int32_t row0, int32_t col1, int32_t row1, int32_t attribute);   // recolour cells
const uint8_t* intr91(int32_t slot);                              // address of a slot's font
void intr92(int32_t height, const uint8_t* font);                 // install the font of slot 0

// Foreground and background of an attribute in the current depth code; `transparent` when
// they are equal, in which case only foreground pixels are drawn.
struct TextColours {
    uint32_t fg;
    uint32_t bg;
    bool transparent;
};
TextColours textColours(int32_t attribute, int32_t depthCode);

} // namespace rt
