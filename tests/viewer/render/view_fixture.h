// A viewer state in the start-up orientation (axes along x, y and z), as the rendering
// tests and benchmarks need it without the mouse controls: the mesh built, and the view
// transform for axes (1, 0, 0), (0, 1, 0), (0, 0, 1) with any Zoom and Pan.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/base/int32.h"
#include "viewer/data/vector.h"
#include "viewer/data/viewer_data.h"
#include "viewer/render/rounding.h"
#include "viewer/render/torus_mesh.h"

namespace viewer::test {

// Rounds to the nearest integer, saturating outside the 32-bit range (NaN gives 0).
inline int32_t SaturatedRound(double v)
{
    int32_t out = 0;
    if (RoundToInt32(v, out))
        return out;
    return v > 0 ? INT32_MAX : v < 0 ? INT32_MIN : 0;
}

// Fills the view-space arrays from the mesh for the unrotated torus.
inline void TransformUnrotated(ViewerState& s)
{
    for (int32_t i = 0; i <= s.Sectors; ++i)
        for (int32_t j = 0; j <= s.Sections; ++j)
            for (int32_t k = 0; k < 3; ++k) {
                s.ViewVertices[i][j][k] = rt::wadd(SaturatedRound(s.Zoom * s.Vertices[i][j][k]), s.Pan[k]);
                s.ViewVertexNormals[i][j][k] = s.VertexNormals[i][j][k];
                if (i < s.Sectors && j < s.Sections)
                    s.ViewFaceNormals[i][j][k] = s.FaceNormals[i][j][k];
            }
}

// The start-up view for the given mesh size, with a chosen Zoom and Pan.
inline std::unique_ptr<ViewerState> StartView(int32_t sectors = 13, int32_t sections = 13, double zoom = 1.0,
                                              int32_t panX = 0, int32_t panY = 0)
{
    auto s = std::make_unique<ViewerState>();
    s->Sectors = sectors;
    s->Sections = sections;
    s->Zoom = zoom;
    s->Pan[0] = panX;
    s->Pan[1] = panY;
    s->Pan[2] = -200;
    s->Ambient = 41.0 * 3.0;
    s->AxisX = Vector{{1.0, 0.0, 0.0}};
    s->AxisY = Vector{{0.0, 1.0, 0.0}};
    s->AxisZ = Vector{{0.0, 0.0, 1.0}};
    s->LightDir = Vector{{-0.3, -0.5, -2.5}};
    Normalize(s->LightDir);
    MakeTorus(*s);
    TransformUnrotated(*s);
    return s;
}

} // namespace viewer::test
