// Fills one polygon into BackBuffer: Gouraud-shaded and textured, solid shadow, or textured
// with a shadow-dependent constant brightness.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace viewer {

// Points: [0] = n, then x, y of each vertex; Shades: one level per vertex, and Shades[0..2]
// choose the mode (Shades[2] < 0: shadow-aware with lit Shades[0] and shadowed Shades[1];
// Shades[0] = 255: solid ShadowColour; otherwise shaded); TexCoords: laid out like Points,
// u 0..639 and v 0..479. OriginX, OriginY are added to every vertex.
void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords);

// The rows first..last of the frame, which one drawing thread paints, and whether the frame
// heap is known to hold the scratch storage of any polygon (HeapHoldsAnyPolygon). Each row
// of a polygon comes out the same whatever band draws it.
struct RowBand {
    int32_t first = 0;
    int32_t last = ViewSize - 1;
    bool heapRoom = false;
};

// DrawPolygon for the rows of `band` only. A polygon of at most four vertices then keeps its
// crossings in the calling thread's own scratch storage, without touching the heap; its
// reservation on the heap, and the out-of-memory error it may raise, happen only where
// band.heapRoom is false. Larger polygons always reserve on the heap, so only the thread
// that owns the heap may draw them.
void DrawPolygonRows(const RowBand& band, int32_t OriginX, int32_t OriginY, const int32_t* Points,
                     const int32_t* Shades, const int32_t* TexCoords);

// Vertex coordinates enter 16.16 fixed point, so after the origin is added they must lie
// within -32768..32767: a polygon with a vertex outside draws nothing.
constexpr bool InFixedRange(int64_t coordinate) { return coordinate >= -32768 && coordinate <= 32767; }

// A vertex of a polygon with the origin added: column, row, brightness level and texture
// coordinates.
struct PolygonVertex {
    int32_t x, y, s, u, v;
};

// The quadrilaterals of the passes, with corners that passed the polygon's checks already
// (inside the 16.16 range; for the shaded mode, levels inside ShadeTable and texture
// coordinates inside Texture), drawn where band.heapRoom holds: the rows of `band` that
// DrawPolygonRows draws for these corners in the shaded or the solid mode.
void DrawShadedQuadRows(const RowBand& band, const PolygonVertex* const* corners);
void DrawSolidQuadRows(const RowBand& band, const PolygonVertex* const* corners);

// True when the heap has room for the scratch storage of a polygon over every row of the
// frame: every polygon's reservation then succeeds, as long as the heap top stays.
bool HeapHoldsAnyPolygon();

// Reserves on the frame heap the scratch storage that DrawPolygon takes for a polygon of
// `rows` rows in the frame: the row lists, then the crossing pool. False when the heap
// cannot hold it (error 2, with its trap off). A caller that paints such a polygon itself
// reserves it too, so that a full heap fails as it would for the polygon.
bool ReserveScratch(int32_t rows, uint8_t*& heads, uint8_t*& pool);

} // namespace viewer
