// The colour look-up table: for every palette colour and brightness level, the palette
// index that comes closest to the colour at that brightness.
#pragma once

#include <cstdint>

namespace viewer {

// Fills ShadeTable from Palette. Level 3k + p scales red by k/64, then green, then blue.
void MakeShadeTable();

// The palette index nearest to (r, g, b) by the sum of absolute channel differences; the
// lowest index wins among equally near colours.
int32_t NearestColour(int32_t r, int32_t g, int32_t b);

} // namespace viewer
