// The three drawing passes of a frame, called in this order: shadow, backdrop, torus.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace viewer {

constexpr double FullBrightness = 189.0;

// Corner q of face (i, j) is vertex (i + CornerSector[q], j + CornerSection[q]).
constexpr int32_t CornerSector[4] = {0, 1, 1, 0};
constexpr int32_t CornerSection[4] = {0, 0, 1, 1};

constexpr Vector BackdropNormal{{0.0, 0.0, -1.0}};

// One backdrop tile: 64 x 64 pixels showing texture columns 0..63 of rows 378..441.
constexpr int32_t TileSize = 64;
constexpr int32_t TilePoints[9] = {4, 0, 0, 63, 0, 63, 64, 0, 64};
constexpr int32_t TileTexCoords[9] = {0, 0, 378, 63, 378, 63, 442, 0, 442};

// The torus wraps the texture once around each way, over columns 0..627 and rows 0..377.
constexpr int32_t TextureSpanU = 627;
constexpr int32_t TextureSpanV = 377;

constexpr int32_t ViewCentre = ViewSize / 2;

// Brightness level of a surface with unit normal N: Ambient where it faces away from the
// light, rising to 189 where it faces the light squarely.
int32_t SurfaceBrightness(const ViewerState& state, const Vector& N);

void DrawShadow(ViewerState& state);     // marks the shadow of the torus with ShadowColour
void DrawBackdrop(ViewerState& state);   // repaints the frame with the lit, tiled wall
void DrawTorus(ViewerState& state);      // paints the faces that face the viewer, far to near

} // namespace viewer
