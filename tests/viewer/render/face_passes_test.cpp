#include "viewer/render/face_passes.h"

#include <cmath>
#include <memory>

#include "tests/viewer/render/render_arrays.h"
#include "tests/viewer/render/view_fixture.h"

namespace viewer::test {
namespace {

// Texture rows 0..377 (the torus's) hold texel 2, rows 378..479 (the backdrop's) texel 1.
// ShadeTable shows the level for the backdrop's texel and TorusPixel for the torus's, so
// one picture tells both what was drawn and how bright the backdrop is.
constexpr uint8_t TorusPixel = 250;

class FacePasses : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        for (int32_t v = 0; v < TextureHeight; ++v)
            for (int32_t u = 0; u < TextureWidth; ++u)
                texel(u, v) = v < 378 ? 2 : 1;
        for (int32_t l = 0; l < ShadeLevels; ++l) {
            ShadeTable[l][1] = static_cast<uint8_t>(l);
            ShadeTable[l][2] = TorusPixel;
        }
    }

    void drawFrame(ViewerState& s)
    {
        DrawShadow(s);
        DrawBackdrop(s);
        DrawTorus(s);
    }

    // Pixel at distance r from the view centre in direction (dx, dy) (a unit vector).
    uint8_t at(double r, double dx, double dy)
    {
        return pixel(static_cast<int32_t>(240.5 + r * dx), static_cast<int32_t>(240.5 + r * dy));
    }
};

TEST_F(FacePasses, BrightnessRunsFromAmbientToFull)
{
    auto s = StartView();
    Vector facing = s->LightDir, away{{-s->LightDir[0], -s->LightDir[1], -s->LightDir[2]}};
    Vector backdrop{{0.0, 0.0, -1.0}};
    struct Case {
        double ambient;
        const Vector& normal;
        int32_t level;
    };
    const Case cases[] = {
        {123.0, backdrop, 187},   // d = 0.97386: 66 x d + 123 = 187.27
        {123.0, facing, 189},
        {123.0, away, 123},
        {189.0, facing, 189},
        {189.0, away, 189},
        {189.0, backdrop, 189},
        {0.0, away, 0},
        {0.0, facing, 189},
        {122.5, away, 122},   // halfway cases go to the even neighbour
        {123.5, away, 124},
    };
    for (const Case& c : cases) {
        s->Ambient = c.ambient;
        EXPECT_EQ(SurfaceBrightness(*s, c.normal), c.level) << c.ambient;
    }
}

TEST_F(FacePasses, BackdropRepaintsEveryPixelDarkerWhereMarked)
{
    // Whatever left a 255 (the shadow pass or the frame before), it becomes shadow.
    auto s = StartView();
    for (int32_t y = 0; y < ViewSize; ++y)
        for (int32_t x = 0; x < ViewSize; ++x)
            pixel(x, y) = (x * 7 + y) % 5 == 0 ? ShadowColour : static_cast<uint8_t>(x % 200);
    DrawBackdrop(*s);
    for (int32_t y = 0; y < ViewSize; ++y)
        for (int32_t x = 0; x < ViewSize; ++x)
            ASSERT_EQ(pixel(x, y), (x * 7 + y) % 5 == 0 ? 123 : 187) << x << ", " << y;
    EXPECT_TRUE(guardsIntact());

    // A light behind the wall leaves it all at the shadow level.
    s->LightDir = Vector{{0.1, 0.2, 0.9}};
    Normalize(s->LightDir);
    DrawBackdrop(*s);
    EXPECT_EQ(count(123), ViewSize * ViewSize);
}

TEST_F(FacePasses, BackdropTilesRepeatTheTextureEvery64Pixels)
{
    auto s = StartView();
    shadeShowsTexel();
    for (int32_t v = 0; v < TextureHeight; ++v)
        for (int32_t u = 0; u < TextureWidth; ++u)
            texel(u, v) = static_cast<uint8_t>(u + 3 * v);
    DrawBackdrop(*s);
    for (int32_t y = 0; y < ViewSize; ++y)
        for (int32_t x = 0; x < ViewSize; ++x)
            ASSERT_EQ(pixel(x, y), static_cast<uint8_t>(x % 64 + 3 * (378 + y % 64))) << x << ", " << y;
}

TEST_F(FacePasses, StartFrameShowsTheRingItsHoleAndTheShadow)
{
    // Front view of the ring: radii 40..160 around the centre; the start light throws the
    // shadow of the equator (z = -200) 24 pixels right and 40 down.
    auto s = StartView();
    // Over a stale picture full of shadow marks the whole wall comes out in shadow; the next
    // frame finds no marks but its own.
    fillBackBuffer(ShadowColour);
    drawFrame(*s);
    EXPECT_EQ(count(ShadowColour), 0);
    EXPECT_EQ(count(187), 0);
    EXPECT_EQ(count(123) + count(TorusPixel), ViewSize * ViewSize);
    drawFrame(*s);
    EXPECT_EQ(count(ShadowColour), 0);
    EXPECT_TRUE(guardsIntact());
    const double shiftLength = std::sqrt(24.0 * 24.0 + 40.0 * 40.0);
    const double sx = 24.0 / shiftLength, sy = 40.0 / shiftLength;
    for (int32_t a = 0; a < 360; a += 5) {
        double dx = std::cos(a * 3.141592653589793 / 180.0), dy = std::sin(a * 3.141592653589793 / 180.0);
        for (double r = 45.0; r <= 150.0; r += 5.0)
            ASSERT_EQ(at(r, dx, dy), TorusPixel) << a << ", " << r;
        EXPECT_NE(at(30.0, dx, dy), TorusPixel) << a;
        EXPECT_NE(at(170.0, dx, dy), TorusPixel) << a;
    }
    EXPECT_EQ(pixel(240, 240), 123);          // the hole, inside the shadow's ring
    EXPECT_EQ(at(172.0, sx, sy), 123);        // beyond the ring, where its shadow falls
    EXPECT_EQ(at(172.0, -sx, -sy), 187);      // beyond the ring on the lit side
    EXPECT_EQ(pixel(5, 5), 187);
    EXPECT_EQ(pixel(474, 474), 187);
}

TEST_F(FacePasses, EdgeOnFacesAreDrawnByNeitherPass)
{
    auto s = StartView();
    for (int32_t i = 0; i < s->Sectors; ++i)
        for (int32_t j = 0; j < s->Sections; ++j)
            s->ViewFaceNormals[i][j] = Vector{{0.0, 0.0, 0.0}};
    DrawShadow(*s);
    DrawTorus(*s);
    EXPECT_EQ(count(0), ViewSize * ViewSize);
    EXPECT_EQ(s->FaceCount, 169);   // listed all the same
}

TEST_F(FacePasses, TorusPaintsFarFacesFirst)
{
    // Two faces side by side, the second folded back over the first: vertex columns at
    // x = 0, 100 and 20. Face 0 samples u below 313 (texel 10), face 1 above (texel 20).
    shadeShowsTexel();
    for (int32_t v = 0; v < TextureHeight; ++v)
        for (int32_t u = 0; u < TextureWidth; ++u)
            texel(u, v) = u < 313 ? 10 : 20;
    for (int32_t farSide : {0, 2}) {
        auto s = std::make_unique<ViewerState>();
        s->Sectors = 2;
        s->Sections = 1;
        s->Ambient = 100.0;
        s->LightDir = Vector{{0.0, 0.0, -1.0}};
        const int32_t columnX[3] = {0, 100, 20};
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 2; ++j) {
                s->ViewVertices[i][j][0] = columnX[i] - 240;
                s->ViewVertices[i][j][1] = j * 50 - 240;
                s->ViewVertices[i][j][2] = i == farSide ? 50 : i == 1 ? 0 : -50;
                s->ViewVertexNormals[i][j] = Vector{{0.0, 0.0, -1.0}};
            }
        s->ViewFaceNormals[0][0] = s->ViewFaceNormals[1][0] = Vector{{0.0, 0.0, -1.0}};
        fillBackBuffer(0);
        DrawTorus(*s);
        EXPECT_EQ(pixel(60, 25), farSide == 0 ? 20 : 10) << farSide;   // the overlap: the near face
        EXPECT_EQ(pixel(10, 25), 10);                                  // face 0 alone
    }
}

// Views far outside the usual ones: every frame stays inside BackBuffer, and where the
// picture is known it comes out so.
TEST_F(FacePasses, ExtremeViewsDrawSafely)
{
    struct Case {
        const char* name;
        double zoom;
        int32_t panX, panY;
        Vector light;   // zero: the start light
        int32_t wholeFrame;   // -1, or the value every pixel must have
    };
    const Vector start{{0.0, 0.0, 0.0}};
    const Case cases[] = {
        {"zoom 0", 0.0, 0, 0, start, 187},
        {"zoom -1", -1.0, 0, 0, start, -1},
        {"zoom 300", 300.0, 0, 0, start, -1},
        {"zoom 1e6", 1e6, 0, 0, start, -1},
        {"zoom 1e12", 1e12, 0, 0, start, -1},
        {"zoom -1e300", -1e300, 0, 0, start, -1},
        {"pan off screen", 1.0, 1000, 0, start, 187},
        {"pan past the 16.16 range", 1.0, 100000, -100000, start, 187},
        {"pan at the int32 ends", 1.0, INT32_MAX, INT32_MIN, start, 187},
        {"zoom 100 on the tube", 100.0, -10000, 0, start, TorusPixel},
        {"light in the wall's plane", 1.0, 0, 0, Vector{{1.0, 0.0, 0.0}}, -1},
        {"light almost in the plane", 1.0, 0, 0, Vector{{0.6, 0.8, 1e-300}}, -1},
        {"light straight down the wall", 1.0, 0, 0, Vector{{0.0, 1.0, 0.0}}, -1},
    };
    for (const Case& c : cases) {
        auto s = StartView(13, 13, c.zoom, c.panX, c.panY);
        if (c.light[0] != 0.0 || c.light[1] != 0.0 || c.light[2] != 0.0)
            s->LightDir = c.light;
        fillBackBuffer(0);
        drawFrame(*s);
        drawFrame(*s);   // a second frame over the first, shadow marks and all
        EXPECT_TRUE(guardsIntact()) << c.name;
        EXPECT_EQ(count(ShadowColour), 0) << c.name;
        if (c.wholeFrame >= 0) {
            EXPECT_EQ(count(static_cast<uint8_t>(c.wholeFrame)), ViewSize * ViewSize) << c.name;
        }
        if (c.light[2] == 0.0 && c.light[0] == 1.0) {
            // No shadow can be cast; the wall is lit edge-on at the ambient level.
            EXPECT_EQ(pixel(5, 5), 123) << c.name;
            EXPECT_EQ(pixel(240, 240), 123) << c.name;
            EXPECT_EQ(at(100.0, 1.0, 0.0), TorusPixel) << c.name;
        }
    }
}

} // namespace
} // namespace viewer::test
