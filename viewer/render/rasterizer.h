// Fills one polygon into BackBuffer: Gouraud-shaded and textured, solid shadow, or textured
// with a shadow-dependent constant brightness.
#pragma once

#include <cstdint>

namespace viewer {

// Points: [0] = n, then x, y of each vertex; Shades: one level per vertex, and Shades[0..2]
// choose the mode (Shades[2] < 0: shadow-aware with lit Shades[0] and shadowed Shades[1];
// Shades[0] = 255: solid ShadowColour; otherwise shaded); TexCoords: laid out like Points,
// u 0..639 and v 0..479. OriginX, OriginY are added to every vertex.
void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords);

// Reserves on the frame heap the scratch storage that DrawPolygon takes for a polygon of
// `rows` rows in the frame: the row lists, then the crossing pool. False when the heap
// cannot hold it (error 2, with its trap off). A caller that paints such a polygon itself
// reserves it too, so that a full heap fails as it would for the polygon.
bool ReserveScratch(int32_t rows, uint8_t*& heads, uint8_t*& pool);

} // namespace viewer
