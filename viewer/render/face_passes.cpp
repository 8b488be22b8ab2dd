#include "viewer/render/face_passes.h"

#include <algorithm>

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

// DotProduct's sums in its order, where the compiler sees them: called for every vertex,
// the function would have every register that holds a double saved around it.
inline double Dot(const Vector& A, const Vector& B) { return (A[0] * B[0] + A[1] * B[1]) + A[2] * B[2]; }

inline int32_t Brightness(const ViewerState& state, const Vector& N)
{
    double d = Dot(N, state.LightDir);
    if (d < 0.0)
        d = 0.0;
    return RoundLevel(((FullBrightness - state.Ambient) * d) + state.Ambient);
}

} // namespace

int32_t SurfaceBrightness(const ViewerState& state, const Vector& N) { return Brightness(state, N); }

namespace {

FaceRows RowsOf(int32_t y0, int32_t y1, int32_t y2, int32_t y3)
{
    auto row = [](int32_t y) { return int64_t{y} + ViewCentre; };
    const int64_t top = std::min({row(y0), row(y1), row(y2), row(y3)});
    const int64_t bottom = std::max({row(y0), row(y1), row(y2), row(y3)});
    auto limit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return FaceRows{limit(top), limit(bottom)};
}

// Whether a polygon over these rows has any in the band: those without draw nothing there.
bool Meets(const FaceRows& rows, const RowBand& band) { return rows.bottom >= band.first && rows.top <= band.last; }

// Face (i, j) faces the viewer; one turned away, or edge-on, is not drawn.
bool FacesViewer(const ViewerState& state, int32_t i, int32_t j) { return state.ViewFaceNormals[i][j][2] < 0.0; }

RowBand WholeFrame() { return RowBand{0, ViewSize - 1, HeapHoldsAnyPolygon()}; }

} // namespace

// ---- The shadow

// Calls use(i, j, used) for every vertex of the columns from..to-1, `used` telling whether
// it is a corner of a face that `chosen(i, j)` picks: face (i, j) has the corners (i..i+1,
// j..j+1). Each face of the columns is looked at once, the column before them too.
template <typename Chosen, typename Use>
void ForVerticesOfChosenFaces(const ViewerState& state, int32_t from, int32_t to, Chosen chosen, Use use)
{
    bool columns[2][MeshSize] = {};
    bool* before = columns[0];   // the faces of sector i - 1
    bool* here = columns[1];     // and of sector i
    auto pick = [&](int32_t i, bool* faces) {
        for (int32_t j = 0; j < state.Sections; ++j)
            faces[j] = i >= 0 && i < state.Sectors && chosen(i, j);
    };
    pick(from - 1, before);
    for (int32_t i = from; i < to; ++i) {
        pick(i, here);
        for (int32_t j = 0; j <= state.Sections; ++j) {
            const bool above = j > 0 && (before[j - 1] || here[j - 1]);
            const bool below = j < state.Sections && (before[j] || here[j]);
            use(i, j, above || below);
        }
        std::swap(before, here);
    }
}

// Every vertex of a face turned away from the light is moved along the light to the
// backdrop once, for all the faces that share it; a vertex whose shadow falls outside the
// 16.16 range rules out its faces, which would draw nothing.
void PlanShadowVertices(const ViewerState& state, ShadowPlan& plan, int32_t from, int32_t to)
{
    const double kx = state.LightDir[0] / state.LightDir[2];
    const double ky = state.LightDir[1] / state.LightDir[2];
    const auto away = [&](int32_t i, int32_t j) {
        // Only faces turned away from the light cast the shadow.
        const bool turned = Dot(state.ViewFaceNormals[i][j], state.LightDir) < 0.0;
        if (i >= from)
            plan.away[i][j] = turned;   // the faces of this call's sectors
        return turned;
    };
    ForVerticesOfChosenFaces(state, from, to, away, [&](int32_t i, int32_t j, bool used) {
        plan.inRange[i][j] = false;
        plan.vertex[i][j] = PolygonVertex{};
        if (!used)
            return;
        // (x, y) - round(z * (kx, ky)); a light in or near the backdrop's plane throws the
        // shadow off to infinity.
        const int32_t* p = state.ViewVertices[i][j];
        int32_t offsetX = 0, offsetY = 0;
        const bool rounded = RoundToInt32(static_cast<double>(p[2]) * kx, offsetX) &
                             RoundToInt32(static_cast<double>(p[2]) * ky, offsetY);
        const int64_t x = int64_t{p[0]} - offsetX + ViewCentre, y = int64_t{p[1]} - offsetY + ViewCentre;
        const bool inRange = rounded & InFixedRange(x) & InFixedRange(y);
        plan.inRange[i][j] = inRange;
        if (inRange)
            plan.vertex[i][j] = PolygonVertex{static_cast<int32_t>(x), static_cast<int32_t>(y), ShadowColour, 0, 0};
    });
}

void PlanShadowFaces(const ViewerState& state, ShadowPlan& plan, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
        for (int32_t j = 0; j < state.Sections; ++j) {
            bool casts = plan.away[i][j];
            for (int32_t q = 0; q < 4; ++q)
                casts = casts && plan.inRange[i + CornerSector[q]][j + CornerSection[q]];
            plan.casts[i][j] = casts;
            if (!casts)
                continue;
            const auto y = [&](int32_t q) { return plan.vertex[i + CornerSector[q]][j + CornerSection[q]].y; };
            plan.rows[i][j] = FaceRows{std::min({y(0), y(1), y(2), y(3)}), std::max({y(0), y(1), y(2), y(3)})};
        }
}

void DrawShadowRows(const ViewerState& state, const ShadowPlan& plan, const RowBand& band)
{
    int32_t Points[9] = {4};
    const int32_t Shades[4] = {ShadowColour, ShadowColour, ShadowColour, ShadowColour};
    const int32_t TexCoords[10] = {};   // solid mode never looks at the texture
    for (int32_t i = 0; i < state.Sectors; ++i)
        for (int32_t j = 0; j < state.Sections; ++j) {
            if (!plan.casts[i][j] || !Meets(plan.rows[i][j], band))
                continue;
            const PolygonVertex* corner[4];
            for (int32_t q = 0; q < 4; ++q)
                corner[q] = &plan.vertex[i + CornerSector[q]][j + CornerSection[q]];
            if (band.heapRoom) {
                DrawSolidQuadRows(band, corner);
                continue;
            }
            for (int32_t q = 0; q < 4; ++q) {
                Points[1 + 2 * q] = corner[q]->x - ViewCentre;
                Points[2 + 2 * q] = corner[q]->y - ViewCentre;
            }
            DrawPolygonRows(band, ViewCentre, ViewCentre, Points, Shades, TexCoords);
        }
}

void DrawShadow(ViewerState& state)
{
    ShadowPlan plan;
    PlanShadowVertices(state, plan, 0, state.Sectors + 1);
    PlanShadowFaces(state, plan, 0, state.Sectors);
    DrawShadowRows(state, plan, WholeFrame());
}

// ---- The backdrop

namespace {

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

} // namespace

// The backdrop's 8 x 8 tiles, each drawn as the polygon TilePoints with TileTexCoords in
// the shadow-aware mode, map pixel (x, y) of the frame to texel (x mod 64, 378 + y mod 64)
// one for one: their spans are 63 columns wide with u rising by exactly one texel per
// column, v stays constant along a row, the tiles neither overlap nor leave a gap, and each
// pixel is read once before it is painted. So the frame is painted row by row from a lit
// and a shadowed copy of the tile, made once per frame: a pixel is a byte select.
void PlanBackdrop(const ViewerState& state, BackdropPlan& plan, bool heapRoom)
{
    plan.litLevel = SurfaceBrightness(state, BackdropNormal);
    plan.shadowLevel = RoundLevel(state.Ambient);
    plan.drawn = IsLevel(plan.litLevel) && IsLevel(plan.shadowLevel);
    if (!plan.drawn)
        return;   // levels outside the table: the rasterizer would skip every tile
    // The tiles' scratch storage: with room for the first tile's (rows 0..64, the most any
    // tile takes) every tile is drawn; without, the tiles go one by one through the
    // rasterizer, which reports the full heap and draws those that still fit.
    plan.tileRoom = heapRoom;
    if (!heapRoom) {
        rt::HeapFrame frame;
        uint8_t *heads, *pool;
        plan.tileRoom = ReserveScratch(TileSize + 1, heads, pool);
    }
    if (!plan.tileRoom)
        return;
    static_assert(TileTexCoords[2] + TileSize <= TextureHeight && TileSize <= TextureWidth, "the tile lies in Texture");
    const uint8_t* const texture = Texture;
    const uint8_t* const litShade = ShadeTable[plan.litLevel];
    const uint8_t* const shadowShade = ShadeTable[plan.shadowLevel];
    for (int32_t r = 0; r < TileSize; ++r)
        for (int32_t c = 0; c < TileSize; ++c) {
            uint8_t texel = texture[(TileTexCoords[2] + r) * TextureWidth + c];
            plan.lit[r][c] = litShade[texel];
            plan.shadow[r][c] = shadowShade[texel];
        }
}

void DrawBackdropRows(const BackdropPlan& plan, const RowBand& band)
{
    if (!plan.drawn)
        return;
    if (!plan.tileRoom) {
        const int32_t Shades[4] = {plan.litLevel, plan.shadowLevel, -1, 0};
        for (int32_t top = 0; top < ViewSize; top += TileSize)
            for (int32_t left = 0; left < ViewSize; left += TileSize)
                DrawPolygonRows(band, left, top, TilePoints, Shades, TileTexCoords);
        return;
    }
    constexpr int32_t WholeTiles = ViewSize / TileSize, Rest = ViewSize % TileSize;
    for (int32_t y = band.first; y <= band.last; ++y) {
        uint8_t* const row = BackBuffer[y];
        const uint8_t* const litRow = plan.lit[y % TileSize];
        const uint8_t* const shadowRow = plan.shadow[y % TileSize];
        for (int32_t tx = 0; tx < WholeTiles; ++tx)
            PaintTileRow<TileSize>(row + tx * TileSize, litRow, shadowRow);
        PaintTileRow<Rest>(row + WholeTiles * TileSize, litRow, shadowRow);
    }
}

void DrawBackdrop(ViewerState& state)
{
    BackdropPlan plan;
    const RowBand whole = WholeFrame();
    PlanBackdrop(state, plan, whole.heapRoom);
    DrawBackdropRows(plan, whole);
}

// ---- The torus

// Each vertex of a face that faces the viewer lit once for all the faces that share it (the
// same inputs give the same level), with its texture coordinates and the polygon checks of
// the shaded mode.
void PlanTorusVertices(const ViewerState& state, TorusPlan& plan, int32_t from, int32_t to)
{
    int32_t rowV[MeshSize];
    for (int32_t j = 0; j <= state.Sections; ++j)
        rowV[j] = (j * TextureSpanV) / state.Sections;
    const auto facing = [&](int32_t i, int32_t j) { return FacesViewer(state, i, j); };
    int32_t column = -1, u = 0;
    ForVerticesOfChosenFaces(state, from, to, facing, [&](int32_t i, int32_t j, bool used) {
        if (i != column)
            column = i, u = (i * TextureSpanU) / state.Sectors;
        plan.checked[i][j] = false;
        plan.vertex[i][j] = PolygonVertex{0, 0, 0, u, rowV[j]};
        if (!used)
            return;
        const int32_t* p = state.ViewVertices[i][j];
        const int64_t x = int64_t{p[0]} + ViewCentre, y = int64_t{p[1]} + ViewCentre;
        const int32_t level = Brightness(state, state.ViewVertexNormals[i][j]);
        const bool checked = InFixedRange(x) && InFixedRange(y) && IsLevel(level) && u >= 0 && u < TextureWidth &&
                             rowV[j] >= 0 && rowV[j] < TextureHeight;
        plan.checked[i][j] = checked;
        plan.vertex[i][j] = PolygonVertex{checked ? static_cast<int32_t>(x) : 0, checked ? static_cast<int32_t>(y) : 0,
                                          level, u, rowV[j]};
    });
}

void PlanTorusFaces(ViewerState& state, TorusPlan& plan)
{
    OrderFaces(state);
    plan.count = 0;
    for (int32_t k = 0; k < state.FaceCount; ++k) {
        const int32_t i = state.FaceIds[k] & 255;
        const int32_t j = state.FaceIds[k] >> 8;
        if (!FacesViewer(state, i, j))
            continue;
        const auto y = [&](int32_t q) { return state.ViewVertices[i + CornerSector[q]][j + CornerSection[q]][1]; };
        plan.face[plan.count] = state.FaceIds[k];
        plan.rows[plan.count] = RowsOf(y(0), y(1), y(2), y(3));
        ++plan.count;
    }
}

void DrawTorusRows(const ViewerState& state, const TorusPlan& plan, const RowBand& band)
{
    int32_t Points[9] = {4};
    int32_t Shades[4];
    int32_t TexCoords[9] = {};
    for (int32_t k = 0; k < plan.count; ++k) {
        if (!Meets(plan.rows[k], band))
            continue;
        const int32_t i = plan.face[k] & 255;
        const int32_t j = plan.face[k] >> 8;
        const PolygonVertex* corner[4];
        bool checked = band.heapRoom;
        for (int32_t q = 0; q < 4; ++q) {
            corner[q] = &plan.vertex[i + CornerSector[q]][j + CornerSection[q]];
            checked = checked && plan.checked[i + CornerSector[q]][j + CornerSection[q]];
        }
        if (checked) {
            DrawShadedQuadRows(band, corner);
            continue;
        }
        // The polygon as the rules give it, through the checks and the heap's reservation.
        for (int32_t q = 0; q < 4; ++q) {
            const int32_t* p = state.ViewVertices[i + CornerSector[q]][j + CornerSection[q]];
            Shades[q] = corner[q]->s;
            Points[1 + 2 * q] = p[0];
            Points[2 + 2 * q] = p[1];
            TexCoords[1 + 2 * q] = corner[q]->u;
            TexCoords[2 + 2 * q] = corner[q]->v;
        }
        DrawPolygonRows(band, ViewCentre, ViewCentre, Points, Shades, TexCoords);
    }
}

void DrawTorus(ViewerState& state)
{
    TorusPlan plan;
    PlanTorusVertices(state, plan, 0, state.Sectors + 1);
    PlanTorusFaces(state, plan);
    DrawTorusRows(state, plan, WholeFrame());
}

} // namespace viewer
