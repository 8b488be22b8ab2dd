// The help panel in the left 160 x 256 pixels of the screen: the controls, and the four live
// numbers in columns 0..2 of their caption rows.
#pragma once

#include <cstdint>

#include "viewer/control/viewer_text.h"

namespace viewer {

// Rows 0..15 joined by CR LF; the last row has no line end. Characters 0x1B, 0x19 and 0x18
// are the font's left, down and up arrows; row 5's second bracket pair gets the right arrow
// (0x1A) separately, since 0x1A is the end-of-input character.
inline constexpr auto PanelText = MakeText(
    "Mouse rotates torus\r\n"
    "Left button, light\r\n"
    "Right button pans\r\n"
    "Both buttons zoom\r\n"
    "\r\n"
    "    Sectors  [\x1B] [ ]\r\n"
    "\r\n"
    "    Sections [\x19] [\x18]\r\n"
    "\r\n"
    "    Ambient  [-] [+]\r\n"
    "\r\n"
    "    Frames/second\r\n"
    "\r\n"
    "    Reset    [Enter]\r\n"
    "\r\n"
    "    Exit     [Esc]");

// Rows of the four numbers.
constexpr int32_t SectorsRow = 5;
constexpr int32_t SectionsRow = 7;
constexpr int32_t AmbientRow = 9;
constexpr int32_t FramesRow = 11;

// Writes the panel text from the text cursor (the top-left after a clear), then the right
// arrow into row 5.
void DrawPanel();

// Writes Value right-aligned in columns 0..2 of Row: values 0..999 fill exactly three
// columns, so a shorter number wipes the digits of a longer one.
void ShowNumber(int32_t Row, int32_t Value);

} // namespace viewer
