// The three drawing passes of a frame, called in this order: shadow, backdrop, torus.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace viewer {

constexpr double FullBrightness = 189.0;

// Brightness level of a surface with unit normal N: Ambient where it faces away from the
// light, rising to 189 where it faces the light squarely.
int32_t SurfaceBrightness(const ViewerState& state, const Vector& N);

void DrawShadow(ViewerState& state);     // marks the shadow of the torus with ShadowColour
void DrawBackdrop(ViewerState& state);   // repaints the frame with the lit, tiled wall
void DrawTorus(ViewerState& state);      // paints the faces that face the viewer, far to near

} // namespace viewer
