// A second, deliberately plain polygon filler for the tests and the polygon fuzz target to
// compare DrawPolygon with: every edge is walked one row at a time from its top endpoint (no
// rows are stepped over at once), crossings live in a growing vector, and every 32-bit rule
// is spelled out step by step.
#pragma once

#include <cstdint>

namespace reference {

// The arrays the filler reads and writes, laid out as the viewer's: back[y][x] (480 rows),
// texture[v * 640 + u], shade[level][texel] (192 rows).
struct Frame {
    uint8_t* const* back;
    const uint8_t* texture;
    const uint8_t* const* shade;
};

// Draws the polygon as DrawPolygon's rules lay it out. Only polygons whose vertices lie in
// -32768..32767 after the origin, whose levels lie in the shade table and whose texture
// coordinates lie in the texture have a defined picture; the caller checks that first.
// There is no limit on the number of crossings.
void ReferencePolygon(Frame frame, int32_t originX, int32_t originY, const int32_t* points, const int32_t* shades,
                      const int32_t* texCoords);

} // namespace reference
