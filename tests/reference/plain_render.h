// The viewer's rendering written plainly, one rule at a time, kept beside the fast version
// as the reference that the tests (and the benchmarks) compare it with: the rasterizer,
// the colour look-up table, the three drawing passes and the rounding they use. They read
// and write the same global arrays as the viewer's own.
#pragma once

#include <cmath>
#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace viewer::plain {

constexpr double FullBrightness = 189.0;

// Nearest integer, halfway cases to even, with floor and fmod.
inline double RoundHalfEven(double v)
{
    double r = std::floor(v);
    double diff = v - r;   // exact for every finite v
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

inline bool RoundToInt32(double v, int32_t& out)
{
    double r = RoundHalfEven(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return false;
    out = static_cast<int32_t>(r);
    return true;
}

void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords);

void MakeShadeTable();
int32_t NearestColour(int32_t r, int32_t g, int32_t b);
// The table exactly as its rules say: for every entry a scan of all 256 palette entries
// that keeps only a strictly smaller distance.
void LiteralShadeTable();

int32_t SurfaceBrightness(const ViewerState& state, const Vector& N);
void DrawShadow(ViewerState& state);
void DrawBackdrop(ViewerState& state);
void DrawTorus(ViewerState& state);

} // namespace viewer::plain
