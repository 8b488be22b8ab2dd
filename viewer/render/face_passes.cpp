#include "viewer/render/face_passes.h"

#include <vtgfx/memory.h>

#include "viewer/render/face_order.h"
#include "viewer/render/rasterizer.h"
#include "viewer/render/rounding.h"

namespace viewer {

namespace {

// Rounds a level already known to be small; NaN from a broken light gives level 0.
int32_t RoundLevel(double level)
{
    int32_t result = 0;
    RoundToInt32(level, result);
    return result;
}

// x - round(z * k) as a coordinate, or false when it does not fit in 32 bits (a light in or
// near the backdrop's plane throws the shadow off to infinity).
bool ProjectAlongLight(int32_t x, int32_t z, double k, int32_t& out)
{
    int32_t offset;
    if (!RoundToInt32(static_cast<double>(z) * k, offset))
        return false;
    int64_t p = int64_t{x} - offset;
    if (p < INT32_MIN || p > INT32_MAX)
        return false;
    out = static_cast<int32_t>(p);
    return true;
}

} // namespace

int32_t SurfaceBrightness(const ViewerState& state, const Vector& N)
{
    double d = DotProduct(N, state.LightDir);
    if (d < 0.0)
        d = 0.0;
    return RoundLevel(((FullBrightness - state.Ambient) * d) + state.Ambient);
}

void DrawShadow(ViewerState& state)
{
    int32_t Points[9] = {4};
    int32_t Shades[4] = {ShadowColour, ShadowColour, ShadowColour, ShadowColour};
    int32_t TexCoords[10] = {};   // solid mode never looks at the texture
    double kx = state.LightDir[0] / state.LightDir[2];
    double ky = state.LightDir[1] / state.LightDir[2];
    // Every vertex moved along the light to the backdrop once, for all the faces that share
    // it; a vertex whose shadow falls outside the 32-bit range rules out its faces.
    struct Projected {
        int32_t x, y;
        bool onPlane;
    };
    Projected shadow[MeshSize][MeshSize];
    for (int32_t i = 0; i <= state.Sectors; ++i)
        for (int32_t j = 0; j <= state.Sections; ++j) {
            const int32_t* p = state.ViewVertices[i][j];
            Projected& q = shadow[i][j];
            q.x = q.y = 0;
            q.onPlane = ProjectAlongLight(p[0], p[2], kx, q.x) && ProjectAlongLight(p[1], p[2], ky, q.y);
        }
    for (int32_t i = 0; i < state.Sectors; ++i) {
        for (int32_t j = 0; j < state.Sections; ++j) {
            if (!(DotProduct(state.ViewFaceNormals[i][j], state.LightDir) < 0.0))
                continue;   // only faces turned away from the light cast the shadow
            bool onPlane = true;
            for (int32_t q = 0; q < 4; ++q) {
                const Projected& p = shadow[i + CornerSector[q]][j + CornerSection[q]];
                onPlane = onPlane && p.onPlane;
                Points[1 + 2 * q] = p.x;
                Points[2 + 2 * q] = p.y;
            }
            if (onPlane)
                DrawPolygon(ViewCentre, ViewCentre, Points, Shades, TexCoords);
        }
    }
}

// One row of a tile, Count pixels: the shadowed texel where the pixel holds the shadow mark,
// the lit one elsewhere. The choice by a mask and a fixed count let the compiler do it many
// pixels at a time.
template <int32_t Count>
void PaintTileRow(uint8_t* __restrict out, const uint8_t* __restrict lit, const uint8_t* __restrict shadow)
{
    for (int32_t c = 0; c < Count; ++c) {
        const uint8_t marked = static_cast<uint8_t>(-(out[c] == ShadowColour));   // 0xFF or 0
        out[c] = static_cast<uint8_t>((shadow[c] & marked) | (lit[c] & ~marked));
    }
}

// The backdrop's 8 x 8 tiles, each drawn as the polygon TilePoints with TileTexCoords in
// the shadow-aware mode, map pixel (x, y) of the frame to texel (x mod 64, 378 + y mod 64)
// one for one: their spans are 63 columns wide with u rising by exactly one texel per
// column, v stays constant along a row, the tiles neither overlap nor leave a gap, and each
// pixel is read once before it is painted. So the frame is painted row by row from a lit
// and a shadowed copy of the tile, made once per frame: a pixel is a byte select.
void DrawBackdrop(ViewerState& state)
{
    const int32_t litLevel = SurfaceBrightness(state, BackdropNormal);
    const int32_t shadowLevel = RoundLevel(state.Ambient);
    if (!IsLevel(litLevel) || !IsLevel(shadowLevel))
        return;   // levels outside the table: the rasterizer would skip every tile
    // The tiles' scratch storage: with room for the first tile's (rows 0..64, the most any
    // tile takes) every tile is drawn; without, the tiles go one by one through the
    // rasterizer, which reports the full heap and draws those that still fit.
    bool room;
    {
        rt::HeapFrame frame;
        uint8_t *heads, *pool;
        room = ReserveScratch(TileSize + 1, heads, pool);
    }
    if (!room) {
        const int32_t Shades[4] = {litLevel, shadowLevel, -1, 0};
        for (int32_t top = 0; top < ViewSize; top += TileSize)
            for (int32_t left = 0; left < ViewSize; left += TileSize)
                DrawPolygon(left, top, TilePoints, Shades, TileTexCoords);
        return;
    }
    static_assert(TileTexCoords[2] + TileSize <= TextureHeight && TileSize <= TextureWidth, "the tile lies in Texture");
    uint8_t lit[TileSize][TileSize], shadow[TileSize][TileSize];
    const uint8_t* const texture = Texture;
    const uint8_t* const litShade = ShadeTable[litLevel];
    const uint8_t* const shadowShade = ShadeTable[shadowLevel];
    for (int32_t r = 0; r < TileSize; ++r)
        for (int32_t c = 0; c < TileSize; ++c) {
            uint8_t texel = texture[(TileTexCoords[2] + r) * TextureWidth + c];
            lit[r][c] = litShade[texel];
            shadow[r][c] = shadowShade[texel];
        }
    constexpr int32_t WholeTiles = ViewSize / TileSize, Rest = ViewSize % TileSize;
    for (int32_t y = 0; y < ViewSize; ++y) {
        uint8_t* const row = BackBuffer[y];
        const uint8_t* const litRow = lit[y % TileSize];
        const uint8_t* const shadowRow = shadow[y % TileSize];
        for (int32_t tx = 0; tx < WholeTiles; ++tx)
            PaintTileRow<TileSize>(row + tx * TileSize, litRow, shadowRow);
        PaintTileRow<Rest>(row + WholeTiles * TileSize, litRow, shadowRow);
    }
}

void DrawTorus(ViewerState& state)
{
    int32_t Points[9] = {4};
    int32_t Shades[4];
    int32_t TexCoords[9] = {};
    // Each vertex lit once for all the faces that share it (the same inputs give the same
    // level), and the texture coordinates of each mesh column and row worked out once.
    int32_t level[MeshSize][MeshSize];
    int32_t columnU[MeshSize], rowV[MeshSize];
    for (int32_t i = 0; i <= state.Sectors; ++i) {
        columnU[i] = (i * TextureSpanU) / state.Sectors;
        for (int32_t j = 0; j <= state.Sections; ++j)
            level[i][j] = SurfaceBrightness(state, state.ViewVertexNormals[i][j]);
    }
    for (int32_t j = 0; j <= state.Sections; ++j)
        rowV[j] = (j * TextureSpanV) / state.Sections;
    OrderFaces(state);
    for (int32_t k = 0; k < state.FaceCount; ++k) {
        int32_t i = state.FaceIds[k] & 255;
        int32_t j = state.FaceIds[k] >> 8;
        if (!(state.ViewFaceNormals[i][j][2] < 0.0))
            continue;   // turned away from the viewer, or edge-on
        for (int32_t q = 0; q < 4; ++q) {
            int32_t ii = i + CornerSector[q], jj = j + CornerSection[q];
            Shades[q] = level[ii][jj];
            Points[1 + 2 * q] = state.ViewVertices[ii][jj][0];
            Points[2 + 2 * q] = state.ViewVertices[ii][jj][1];
            TexCoords[1 + 2 * q] = columnU[ii];
            TexCoords[2 + 2 * q] = rowV[jj];
        }
        DrawPolygon(ViewCentre, ViewCentre, Points, Shades, TexCoords);
    }
}

} // namespace viewer
