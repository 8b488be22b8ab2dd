/*
 * Draws one frame of a lit, textured torus in three passes that hand quads to DrawPolygon.
 * DrawShadow must come first: it leaves ShadowColour pixels in the back buffer, which DrawBackdrop
 * then reads to choose between lit and shadowed tiles. DrawTorus goes last, over both, and calls
 * OrderFaces itself to refill the face keys and ids held in the state.
 */
#include <cstdint>
#include <utility>

#include "tests/reference/plain_render.h"
#include "viewer/render/face_passes.h"

namespace viewer::plain {

namespace {

// The plain rounding to a 32-bit integer; false when the result does not fit.
bool Round32(double v, int32_t& out)
{
    const double r = RoundHalfEven(v);
    // Written as a negated range test so that NaN fails it too; out then keeps the caller's value.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return false;
    out = static_cast<int32_t>(r);
    return true;
}

// The brightness of a surface; 0 where a broken light gives NaN.
int32_t Brightness(const ViewerState& s, const Vector& normal)
{
    double cosine = DotProduct(normal, s.LightDir);
    cosine = cosine < 0.0 ? 0.0 : cosine;
    int32_t level = 0;
    Round32(((FullBrightness - s.Ambient) * cosine) + s.Ambient, level);
    return level;
}

// A vertex's shadow coordinate c - round(z * k); false when it leaves the 32-bit range.
bool ShadowCoordinate(int32_t c, int32_t z, double k, int32_t& out)
{
    int32_t offset;
    if (!Round32(static_cast<double>(z) * k, offset))
        return false;
    // The difference of two 32-bit values can need 33 bits, so it is taken in 64 and checked
    // afterwards.
    const int64_t moved = int64_t{c} - offset;
    out = static_cast<int32_t>(moved);
    return moved >= INT32_MIN && moved <= INT32_MAX;
}

} // namespace

void OrderFaces(ViewerState& s)
{
    s.FaceCount = 0;
    for (int32_t i = 0; i < s.Sectors; ++i)
        for (int32_t j = 0; j < s.Sections; ++j) {
            // Summed unsigned because signed overflow is undefined; the sort then compares the
            // wrapped sum as signed.
            const uint32_t key = uint32_t(s.ViewVertices[i][j][2]) + uint32_t(s.ViewVertices[i + 1][j][2]) +
                                 uint32_t(s.ViewVertices[i + 1][j + 1][2]) + uint32_t(s.ViewVertices[i][j + 1][2]);
            s.FaceKeys[s.FaceCount] = static_cast<int32_t>(key);   // the 32-bit sum, wrapped
            // Sector in the low byte, section above it: i = 3, j = 2 gives 515, and DrawTorus gets
            // back 515 & 255 = 3 and 515 >> 8 = 2. More than 256 sectors would collide.
            s.FaceIds[s.FaceCount] = j * 256 + i;
            s.FaceCount += 1;
        }
    SortFaces(s.FaceKeys, s.FaceIds, s.FaceCount);
}

// Sorts by descending key, so the faces with the largest z sums are drawn first and nearer ones
// cover them.
void SortFaces(int32_t* Keys, int32_t* Ids, int32_t N)
{
    for (int32_t gap = N / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < N; ++i)
            for (int32_t j = i - gap; j >= 0 && Keys[j] < Keys[j + gap]; j -= gap) {
                std::swap(Keys[j], Keys[j + gap]);
                std::swap(Ids[j], Ids[j + gap]);
            }
}

void DrawShadow(ViewerState& s)
{
    // With a light z of 0 these become infinite or NaN, every ShadowCoordinate fails and no shadow
    // is drawn.
    const double kx = s.LightDir[0] / s.LightDir[2], ky = s.LightDir[1] / s.LightDir[2];
    const int32_t shades[4] = {ShadowColour, ShadowColour, ShadowColour, ShadowColour};
    const int32_t unused[10] = {};
    for (int32_t i = 0; i < s.Sectors; ++i)
        for (int32_t j = 0; j < s.Sections; ++j) {
            const bool turnedAway = DotProduct(s.ViewFaceNormals[i][j], s.LightDir) < 0.0;
            int32_t points[9] = {4};
            bool onPlane = turnedAway;
            for (int32_t q = 0; onPlane && q < 4; ++q) {
                const int32_t* v = s.ViewVertices[i + CornerSector[q]][j + CornerSection[q]];
                onPlane = ShadowCoordinate(v[0], v[2], kx, points[1 + 2 * q]) &&
                          ShadowCoordinate(v[1], v[2], ky, points[2 + 2 * q]);
            }
            if (onPlane)
                DrawPolygon(ViewCentre, ViewCentre, points, shades, unused);
        }
}

void DrawBackdrop(ViewerState& s)
{
    int32_t shadowLevel = 0;
    Round32(s.Ambient, shadowLevel);
    // The negative third entry selects the shadow-aware mode, where entry 0 lights ordinary pixels
    // and entry 1 those holding ShadowColour.
    const int32_t shades[4] = {Brightness(s, BackdropNormal), shadowLevel, -1, 0};
    for (int32_t top = 0; top < 8 * TileSize; top += TileSize)
        for (int32_t left = 0; left < 8 * TileSize; left += TileSize)
            DrawPolygon(left, top, TilePoints, shades, TileTexCoords);
}

void DrawTorus(ViewerState& s)
{
    OrderFaces(s);
    for (int32_t k = 0; k < s.FaceCount; ++k) {
        const int32_t id = s.FaceIds[k], i = id & 255, j = id >> 8;
        if (s.ViewFaceNormals[i][j][2] < 0.0) {
            int32_t points[9] = {4}, shades[4], tex[9] = {};
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t vi = i + CornerSector[q], vj = j + CornerSection[q];
                shades[q] = Brightness(s, s.ViewVertexNormals[vi][vj]);
                points[1 + 2 * q] = s.ViewVertices[vi][vj][0];
                points[2 + 2 * q] = s.ViewVertices[vi][vj][1];
                // Uses the unwrapped vertex index, so the last face ends at the full span instead
                // of jumping back to 0 at the seam.
                tex[1 + 2 * q] = (vi * TextureSpanU) / s.Sectors;
                tex[2 + 2 * q] = (vj * TextureSpanV) / s.Sections;
            }
            DrawPolygon(ViewCentre, ViewCentre, points, shades, tex);
        }
    }
}

} // namespace viewer::plain
