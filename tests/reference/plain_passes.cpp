#include "tests/reference/plain_render.h"

#include "viewer/render/face_order.h"

namespace viewer::plain {

namespace {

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
    for (int32_t i = 0; i < state.Sectors; ++i) {
        for (int32_t j = 0; j < state.Sections; ++j) {
            if (!(DotProduct(state.ViewFaceNormals[i][j], state.LightDir) < 0.0))
                continue;   // only faces turned away from the light cast the shadow
            bool onPlane = true;
            for (int32_t q = 0; q < 4 && onPlane; ++q) {
                const int32_t* p = state.ViewVertices[i + CornerSector[q]][j + CornerSection[q]];
                onPlane = ProjectAlongLight(p[0], p[2], kx, Points[1 + 2 * q])
                       && ProjectAlongLight(p[1], p[2], ky, Points[2 + 2 * q]);
            }
            if (onPlane)
                DrawPolygon(ViewCentre, ViewCentre, Points, Shades, TexCoords);
        }
    }
}

void DrawBackdrop(ViewerState& state)
{
    int32_t Shades[4] = {SurfaceBrightness(state, BackdropNormal), RoundLevel(state.Ambient), -1, 0};
    for (int32_t ty = 0; ty <= ViewSize / TileSize; ++ty)
        for (int32_t tx = 0; tx <= ViewSize / TileSize; ++tx)
            DrawPolygon(tx * TileSize, ty * TileSize, TilePoints, Shades, TileTexCoords);
}

void DrawTorus(ViewerState& state)
{
    int32_t Points[9] = {4};
    int32_t Shades[4];
    int32_t TexCoords[9] = {};
    OrderFaces(state);
    for (int32_t k = 0; k < state.FaceCount; ++k) {
        int32_t i = state.FaceIds[k] & 255;
        int32_t j = state.FaceIds[k] >> 8;
        if (!(state.ViewFaceNormals[i][j][2] < 0.0))
            continue;   // turned away from the viewer, or edge-on
        for (int32_t q = 0; q < 4; ++q) {
            int32_t ii = i + CornerSector[q], jj = j + CornerSection[q];
            Shades[q] = SurfaceBrightness(state, state.ViewVertexNormals[ii][jj]);
            Points[1 + 2 * q] = state.ViewVertices[ii][jj][0];
            Points[2 + 2 * q] = state.ViewVertices[ii][jj][1];
            TexCoords[1 + 2 * q] = (ii * TextureSpanU) / state.Sectors;
            TexCoords[2 + 2 * q] = (jj * TextureSpanV) / state.Sections;
        }
        DrawPolygon(ViewCentre, ViewCentre, Points, Shades, TexCoords);
    }
}

} // namespace viewer::plain
