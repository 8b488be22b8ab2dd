#include "viewer/render/rasterizer.h"

#include <cstdint>
#include <initializer_list>

#include "tests/viewer/render/render_arrays.h"

namespace viewer::test {
namespace {

struct Corner {
    int32_t x, y;
    int32_t shade = 0;
    int32_t u = 0, v = 0;
};

// A four-cornered polygon in DrawPolygon's argument layout.
struct Quad {
    int32_t points[9];
    int32_t shades[4];
    int32_t tex[9];

    Quad(std::initializer_list<Corner> corners)
    {
        points[0] = 4;
        tex[0] = 0;
        int32_t k = 0;
        for (const Corner& c : corners) {
            points[1 + 2 * k] = c.x;
            points[2 + 2 * k] = c.y;
            shades[k] = c.shade;
            tex[1 + 2 * k] = c.u;
            tex[2 + 2 * k] = c.v;
            ++k;
        }
    }
    Quad& solid()
    {
        for (int32_t& s : shades)
            s = ShadowColour;
        return *this;
    }
    Quad& shadowAware(int32_t lit, int32_t shadow)
    {
        shades[0] = lit;
        shades[1] = shadow;
        shades[2] = -1;
        shades[3] = 0;
        return *this;
    }
    void draw(int32_t ox = 0, int32_t oy = 0) const { DrawPolygon(ox, oy, points, shades, tex); }
};

using Rasterizer = RenderTest;

// Every pixel inside [x0, x1] x [y0, y1] holds `inside`, every other pixel `outside`.
::testing::AssertionResult FilledExactly(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t inside,
                                         uint8_t outside)
{
    for (int32_t y = 0; y < ViewSize; ++y)
        for (int32_t x = 0; x < ViewSize; ++x) {
            bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            uint8_t want = in ? inside : outside;
            if (BackBuffer[y][x] != want)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int{BackBuffer[y][x]} << ", not " << int{want};
        }
    return ::testing::AssertionSuccess();
}

TEST_F(Rasterizer, TileCoversRowsAndColumnsZeroTo63)
{
    // The bottom row of a polygon is left out; both end columns of each span are drawn.
    Quad tile{{0, 0}, {63, 0}, {63, 64}, {0, 64}};
    tile.solid().draw();
    EXPECT_TRUE(FilledExactly(0, 0, 63, 63, ShadowColour, 0));

    fillBackBuffer(0);
    tile.draw(100, 50);
    EXPECT_TRUE(FilledExactly(100, 50, 163, 113, ShadowColour, 0));

    // The same square wound the other way round.
    fillBackBuffer(0);
    Quad{{0, 64}, {63, 64}, {63, 0}, {0, 0}}.solid().draw(10, 20);
    EXPECT_TRUE(FilledExactly(10, 20, 73, 83, ShadowColour, 0));
}

TEST_F(Rasterizer, FlatPolygonsDrawNothing)
{
    Quad{{10, 5}, {50, 5}, {30, 5}, {20, 5}}.solid().draw();
    Quad{{10, 7}, {10, 7}, {10, 7}, {10, 7}}.solid().draw();
    EXPECT_EQ(count(ShadowColour), 0);
}

TEST_F(Rasterizer, ShadedTileMapsTexelsOneToOne)
{
    // Texel (u, v) = u + 3v; the tile shows rows 378..441 and columns 0..63.
    shadeShowsTexel();
    for (int32_t v = 0; v < TextureHeight; ++v)
        for (int32_t u = 0; u < TextureWidth; ++u)
            texel(u, v) = static_cast<uint8_t>(u + 3 * v);
    Quad{{0, 0, 10, 0, 378}, {63, 0, 10, 63, 378}, {63, 64, 10, 63, 442}, {0, 64, 10, 0, 442}}.draw(200, 300);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(pixel(200 + x, 300 + y), static_cast<uint8_t>(x + 3 * (378 + y))) << x << ", " << y;
    EXPECT_EQ(pixel(264, 300), 0);
    EXPECT_EQ(pixel(200, 364), 0);
}

TEST_F(Rasterizer, SinglePixelSpanTakesTheLeftCrossing)
{
    // Two vertical edges on column 10: every row is a span of one pixel. The edge added
    // first gives the left crossing, levels 20 + 10y and u = 5 + y; the other edge would give
    // 18y and u = 200 + y.
    fillTexture(7);
    shadeShowsLevel();
    Quad q{{10, 0, 20, 5, 0}, {10, 10, 120, 15, 0}, {10, 10, 180, 210, 0}, {10, 0, 0, 200, 0}};
    q.draw();
    for (int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(pixel(10, y), 20 + 10 * y) << y;
        EXPECT_EQ(pixel(9, y), 0);
        EXPECT_EQ(pixel(11, y), 0);
    }
    EXPECT_EQ(pixel(10, 10), 0);

    shadeShowsTexel();
    for (int32_t u = 0; u < TextureWidth; ++u)
        texel(u, 0) = static_cast<uint8_t>(u);
    q.draw();
    for (int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(pixel(10, y), 5 + y) << y;
}

TEST_F(Rasterizer, SpanClippedAtTheLeftStartsWithItsGradientAtColumnZero)
{
    // From x = -10 (level 0, u 0) to x = 20 (level 150, u 60): 5 levels and 2 texels per
    // pixel, so column 0 has level 50 and u 20.
    fillTexture(3);
    shadeShowsLevel();
    Quad q{{-10, 0, 0, 0, 0}, {20, 0, 150, 60, 0}, {20, 4, 150, 60, 0}, {-10, 4, 0, 0, 0}};
    q.draw();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x <= 20; ++x)
            ASSERT_EQ(pixel(x, y), 50 + 5 * x) << x << ", " << y;
    EXPECT_EQ(pixel(21, 0), 0);

    shadeShowsTexel();
    for (int32_t u = 0; u < TextureWidth; ++u)
        texel(u, 0) = static_cast<uint8_t>(u);
    q.draw();
    for (int32_t x = 0; x <= 20; ++x)
        ASSERT_EQ(pixel(x, 2), 20 + 2 * x) << x;
}

TEST_F(Rasterizer, NegativeCrossingTruncatesTowardZero)
{
    // The left edge runs from (-3, 0) to (0, 2) and crosses row 1 at x = -1.5, which is taken
    // as -1: the span -1..10 has 10 levels per pixel and column 0 gets level 10 (with -2 it
    // would be 18). Row 0 spans -3..10: 110 * 65536 / 13 per pixel, level 25 at column 0.
    fillTexture(0);
    shadeShowsLevel();
    Quad{{-3, 0, 0}, {0, 2, 0}, {10, 2, 110}, {10, 0, 110}}.draw();
    for (int32_t x = 0; x <= 10; ++x)
        EXPECT_EQ(pixel(x, 1), 10 + 10 * x) << x;
    EXPECT_EQ(pixel(0, 0), 25);
    EXPECT_EQ(pixel(0, 2), 0);
}

TEST_F(Rasterizer, ClipsAtTheRightAndBottomEdges)
{
    Quad{{470, 470}, {700, 470}, {700, 900}, {470, 900}}.solid().draw();
    EXPECT_TRUE(FilledExactly(470, 470, 479, 479, ShadowColour, 0));
    EXPECT_TRUE(guardsIntact());

    // Shaded: the gradient keeps its value up to column 479.
    fillBackBuffer(0);
    fillTexture(1);
    shadeShowsLevel();
    Quad{{440, 0, 0}, {520, 0, 160}, {520, 3, 160}, {440, 3, 0}}.draw();
    for (int32_t x = 440; x < ViewSize; ++x)
        ASSERT_EQ(pixel(x, 1), 2 * (x - 440)) << x;
    EXPECT_TRUE(guardsIntact());
}

TEST_F(Rasterizer, SpanWhollyLeftOfTheFrameEndsItsRow)
{
    // A crossed quadrilateral whose edges cross row y at -20 + y/2, 50 - 3y, 50 + y/2 and
    // -20 + 4y. On rows 0..4 the first pair lies left of column 0, so the second pair is not
    // drawn either; on row 12 the pairs are (-14, 14) and (28, 56).
    Quad{{-20, 0}, {-10, 20}, {50, 0}, {60, 20}}.solid().draw();
    for (int32_t y = 0; y <= 4; ++y)
        for (int32_t x = 0; x < ViewSize; ++x)
            ASSERT_EQ(pixel(x, y), 0) << x << ", " << y;
    for (int32_t x = 0; x < 80; ++x) {
        bool in = x <= 14 || (x >= 28 && x <= 56);
        EXPECT_EQ(pixel(x, 12), in ? ShadowColour : 0) << x;
    }
}

TEST_F(Rasterizer, ShadowAwareModeDarkensMarkedPixels)
{
    // Whatever put 255 there, the marked pixels get the shadow level and the others the lit.
    shadeShowsLevel();
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            pixel(x, y) = (x + y) % 3 == 0 ? ShadowColour : static_cast<uint8_t>(x);
    Quad{{0, 0, 0, 0, 378}, {63, 0, 0, 63, 378}, {63, 64, 0, 63, 442}, {0, 64, 0, 0, 442}}
        .shadowAware(150, 40)
        .draw();
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(pixel(x, y), (x + y) % 3 == 0 ? 40 : 150) << x << ", " << y;
    EXPECT_EQ(pixel(64, 0), 0);
}

// Polygons beyond the 16.16 range or the tables are skipped; polygons inside them but far
// larger than the frame are drawn in full, whatever their height.
TEST_F(Rasterizer, ExtremePolygonsStayInsideTheFrame)
{
    const int32_t big = 32767, small = -32768;
    struct Case {
        const char* name;
        Quad quad;
        int32_t ox, oy;
        int32_t filled;   // pixels of 255 expected
    };
    Case cases[] = {
        {"whole 16.16 range", Quad{{small, small}, {big, small}, {big, big}, {small, big}}.solid(), 0, 0,
         ViewSize * ViewSize},
        {"taller than the crossing pool", Quad{{10, -20000}, {20, -20000}, {20, 20000}, {10, 20000}}.solid(), 0, 0,
         11 * ViewSize},
        {"x differences that wrap", Quad{{small, -100}, {big, 600}, {big, 700}, {small, 0}}.solid(), 0, 0, -1},
        {"one vertex past the range", Quad{{0, 0}, {40000, 0}, {40, 40}, {0, 40}}.solid(), 0, 0, 0},
        {"origin pushes past the range", Quad{{0, 0}, {40, 0}, {40, 40}, {0, 40}}.solid(), 0, 32760, 0},
        {"int32 extremes", Quad{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX},
                                {INT32_MIN, INT32_MAX}}.solid(), 240, 240, 0},
        {"int32 extreme origin", Quad{{0, 0}, {40, 0}, {40, 40}, {0, 40}}.solid(), INT32_MAX, INT32_MIN, 0},
    };
    for (Case& c : cases) {
        fillBackBuffer(0);
        c.quad.draw(c.ox, c.oy);
        if (c.filled >= 0) {
            EXPECT_EQ(count(ShadowColour), c.filled) << c.name;
        }
        EXPECT_TRUE(guardsIntact()) << c.name;
    }
}

TEST_F(Rasterizer, LevelsAndTexelsOutsideTheirTablesSkipThePolygon)
{
    fillTexture(1);
    shadeShowsLevel();
    struct Case {
        const char* name;
        Quad quad;
    };
    Case cases[] = {
        {"level 192", Quad{{0, 0, 192}, {40, 0, 10}, {40, 40, 10}, {0, 40, 10}}},
        {"negative level", Quad{{0, 0, 10}, {40, 0, -5}, {40, 40, 10}, {0, 40, 10}}},
        {"u 640", Quad{{0, 0, 10, 640, 0}, {40, 0, 10}, {40, 40, 10}, {0, 40, 10}}},
        {"v 480", Quad{{0, 0, 10, 0, 480}, {40, 0, 10}, {40, 40, 10}, {0, 40, 10}}},
        {"negative u", Quad{{0, 0, 10, -1, 0}, {40, 0, 10}, {40, 40, 10}, {0, 40, 10}}},
        {"shadow level 192", Quad{{0, 0}, {40, 0}, {40, 40}, {0, 40}}.shadowAware(10, 192)},
        {"lit level -2", Quad{{0, 0}, {40, 0}, {40, 40}, {0, 40}}.shadowAware(-2, 10)},
        {"shadow-aware u 9999", Quad{{0, 0, 0, 9999, 0}, {40, 0}, {40, 40}, {0, 40}}.shadowAware(10, 10)},
    };
    for (Case& c : cases) {
        fillBackBuffer(0);
        c.quad.draw();
        EXPECT_EQ(count(0), ViewSize * ViewSize) << c.name;
    }
    // The largest level and texture coordinates are still drawn.
    Quad{{0, 0, 191, 639, 479}, {40, 0, 191, 639, 479}, {40, 40, 191, 639, 479}, {0, 40, 191, 639, 479}}.draw();
    EXPECT_EQ(count(191), 41 * 40);
}

} // namespace
} // namespace viewer::test
