// The three drawing passes of a frame, called in this order: shadow, backdrop, torus.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"
#include "viewer/render/rasterizer.h"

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

// ---- The passes in bands of rows
//
// A frame can be drawn in bands of rows, each band by its own thread: every pixel depends
// only on the polygons that cover it and on the pixel before them, so a band drawn with the
// three passes in turn, its polygons in their order, gets exactly the pixels of the whole
// frame drawn at once. What the bands share is worked out once per frame first, in the
// passes' plans, in parts that can run side by side.

// The rows a face's polygon spans, limited to the 32-bit range.
struct FaceRows {
    int32_t top, bottom;
};

struct ShadowPlan {
    // The shadow of every vertex on the backdrop, in the frame's columns and rows.
    PolygonVertex vertex[MeshSize][MeshSize];
    // False where that shadow falls outside the 16.16 range, where no polygon is drawn, and
    // for the vertices of no face turned away from the light, which are not projected.
    bool inRange[MeshSize][MeshSize];
    bool away[MeshSize][MeshSize];       // the face is turned away from the light
    bool casts[MeshSize][MeshSize];      // and its corners' shadows are in range
    FaceRows rows[MeshSize][MeshSize];
};

struct TorusPlan {
    // Every vertex in the frame's columns and rows, with its level and texture coordinates.
    PolygonVertex vertex[MeshSize][MeshSize];
    // The vertex passes the polygon's checks in the shaded mode (see DrawShadedQuadRows).
    // Only the vertices of faces that face the viewer are lit and checked.
    bool checked[MeshSize][MeshSize];
    int32_t face[MaxFaces];              // the faces that face the viewer, far to near: j * 256 + i
    FaceRows rows[MaxFaces];
    int32_t count;
};

struct BackdropPlan {
    bool drawn;      // both levels lie in ShadeTable
    bool tileRoom;   // the heap holds the first tile's scratch storage: the tiles are painted
    int32_t litLevel, shadowLevel;
    uint8_t lit[TileSize][TileSize], shadow[TileSize][TileSize];
};

// The shadow of vertex columns from..to-1 (to at most Sectors + 1) and which faces of
// sectors from..to-1 are turned away from the light; then, once every column is projected,
// the shadow of the faces of sectors from..to-1.
void PlanShadowVertices(const ViewerState& state, ShadowPlan& plan, int32_t from, int32_t to);
void PlanShadowFaces(const ViewerState& state, ShadowPlan& plan, int32_t from, int32_t to);
// The lit vertices of columns from..to-1 (to at most Sectors + 1); then the face order
// (OrderFaces) and the faces to draw in it.
void PlanTorusVertices(const ViewerState& state, TorusPlan& plan, int32_t from, int32_t to);
void PlanTorusFaces(ViewerState& state, TorusPlan& plan);
// The backdrop's levels and tiles; heapRoom as HeapHoldsAnyPolygon() gave it, or false to
// reserve the first tile's storage on the heap.
void PlanBackdrop(const ViewerState& state, BackdropPlan& plan, bool heapRoom);

// The three passes over the rows of a band.
void DrawShadowRows(const ViewerState& state, const ShadowPlan& plan, const RowBand& band);
void DrawBackdropRows(const BackdropPlan& plan, const RowBand& band);
void DrawTorusRows(const ViewerState& state, const TorusPlan& plan, const RowBand& band);

} // namespace viewer
