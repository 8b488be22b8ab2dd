// Graphics-text fields of dseg: attribute, window, fonts.
#pragma once

#include <cstdint>

#include "runtime/video/fonts/builtin_fonts.h"

namespace rt {

struct TextState {
    int32_t attrib = 7;        // text attribute: foreground and background by depth code
    int32_t windx0 = 0;        // text window in cells, inclusive; 8-pixel columns and
    int32_t windy0 = 0;        // rows of fontheight pixels
    int32_t windx1 = 159;      // a 1280 x 720 screen in 8 x 16 cells until the first reset
    int32_t windy1 = 44;
    int32_t windmode = 0;      // 0 scroll, 1 wrap to the top, 2 clip
    int32_t fontheight = 16;   // height of the font last used, and so of a text row
    int32_t fontheight6 = 16;  // height of the font in slot 0
    const uint8_t* pfont16 = font16;   // fonts of slots 0, 1 and 2
    const uint8_t* pfont8 = font8;
    const uint8_t* pfont14 = font14;
    // Height of the glyphs at pfont16. A mode switch sets fontheight6 but keeps an installed
    // font; slot 0 uses pfont16 only while the two heights agree.
    int32_t pfont16height = 16;
    int32_t penx0 = 0;         // the pen saved while a glyph is drawn
    int32_t peny0 = 0;
};

} // namespace rt
