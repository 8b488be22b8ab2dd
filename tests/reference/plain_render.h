// The viewer's rendering written plainly, one rule at a time, kept beside the fast version
// as the reference that the tests (and the benchmarks) compare it with: the rasterizer,
// the colour look-up table, the face order, the three drawing passes and the rounding they
// use. They read and write the same global arrays as the viewer's own, and share only the
// passes' constants with it.
#pragma once

#include <cmath>
#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace viewer::plain {

// Nearest integer, halfway cases to even, with floor and fmod.
inline double RoundHalfEven(double v)
{
    double r = std::floor(v);
    double diff = v - r;   // exact for every finite v
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

// The rasterizer's rules through the plain filler (reference_polygon.h), for polygons of
// at most 20 vertices (whose crossings always fit the rasterizer's pool).
void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords);

// The colour table exactly as its rules say: for every entry a scan of all 256 palette
// entries that keeps only a strictly smaller distance.
int32_t LiteralNearestColour(int32_t r, int32_t g, int32_t b);
void LiteralShadeTable();

// The face order: every face's key and id, sorted by the Shell sort with halving gaps that
// exchanges the two arrays' elements one by one.
void OrderFaces(ViewerState& state);
void SortFaces(int32_t* Keys, int32_t* Ids, int32_t N);

// The three passes with every corner lit and projected on its own, every tile drawn as a
// polygon, the faces in the plain face order.
void DrawShadow(ViewerState& state);
void DrawBackdrop(ViewerState& state);
void DrawTorus(ViewerState& state);

} // namespace viewer::plain
