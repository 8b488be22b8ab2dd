// Text on the graphics screen: device 6, the text window and the fonts.
#pragma once

#include <cstdint>

#include <vtgfx/graphics_text.h>

namespace rt {

// Device 6.
void fullwind();              // text window = whole screen
void openo6();                // default attribute, pen at (0, 0), window mode 0, whole screen
void chout6(int32_t c);       // draw one character at the pen (low byte of c)

// Foreground and background of an attribute in the current depth code; `transparent` when
// they are equal, in which case only foreground pixels are drawn.
struct TextColours {
    uint32_t fg;
    uint32_t bg;
    bool transparent;
};
TextColours textColours(int32_t attribute, int32_t depthCode);

} // namespace rt
