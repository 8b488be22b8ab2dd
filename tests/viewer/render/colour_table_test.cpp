#include "viewer/render/colour_table.h"

#include "tests/viewer/render/render_arrays.h"

namespace viewer::test {
namespace {

using ColourTable = RenderTest;

void SetColour(int32_t i, int32_t r, int32_t g, int32_t b)
{
    Palette[i][0] = static_cast<uint8_t>(r);
    Palette[i][1] = static_cast<uint8_t>(g);
    Palette[i][2] = static_cast<uint8_t>(b);
}

TEST_F(ColourTable, GreyRampPicksTheNearestGrey)
{
    for (int32_t v = 0; v < 64; ++v)
        SetColour(v, v, v, v);
    for (int32_t i = 64; i < 256; ++i)
        SetColour(i, 63, 0, 63);
    MakeShadeTable();
    EXPECT_EQ(ShadeTable[189][63], 61);   // (62, 61, 61): 61 at distance 1, 62 at 2
    EXPECT_EQ(ShadeTable[190][63], 62);   // (62, 62, 61)
    EXPECT_EQ(ShadeTable[191][63], 62);   // (62, 62, 62), the brightest level
    EXPECT_EQ(ShadeTable[96][63], 30);    // k = 32, phase 0: (31, 30, 30)
    EXPECT_EQ(NearestColour(62, 61, 61), 61);
    // Targets beyond the channel range: (63, 0, 63) at 974 beats grey 63 at 1037.
    EXPECT_EQ(NearestColour(1000, 0, 100), 64);
    EXPECT_EQ(NearestColour(-40, -40, -40), 0);
}

TEST_F(ColourTable, LevelsRaiseRedThenGreenThenBlue)
{
    // One ramp per channel: (v, 0, 0) at v, (0, v, 0) at 64 + v, (0, 0, v) at 128 + v, so
    // every target with one channel lit exists exactly; black is first found at index 0.
    for (int32_t v = 0; v < 64; ++v) {
        SetColour(v, v, 0, 0);
        SetColour(64 + v, 0, v, 0);
        SetColour(128 + v, 0, 0, v);
    }
    for (int32_t i = 192; i < 256; ++i)
        SetColour(i, 63, 63, 63);
    MakeShadeTable();
    auto previous = [](int32_t k) { return k == 0 ? 0 : 63 * (k - 1) / 64; };
    for (int32_t k = 0; k < 64; ++k) {
        int32_t now = 63 * k / 64, before = previous(k);
        for (int32_t p = 0; p < 3; ++p) {
            int32_t level = 3 * k + p;
            int32_t green = p >= 1 ? now : before;
            int32_t blue = p == 2 ? now : before;
            ASSERT_EQ(ShadeTable[level][63], now) << level;
            ASSERT_EQ(ShadeTable[level][127], green == 0 ? 0 : 64 + green) << level;
            ASSERT_EQ(ShadeTable[level][191], blue == 0 ? 0 : 128 + blue) << level;
        }
    }
}

TEST_F(ColourTable, TiesGoToTheLowestIndex)
{
    // Nothing is black; 3, 7 and 9 are equally near it. (20, 20, 20) is at 100 and 200.
    for (int32_t i = 0; i < 256; ++i)
        SetColour(i, 50, 50, 50);
    SetColour(9, 1, 0, 1);
    SetColour(7, 1, 1, 0);
    SetColour(3, 0, 1, 1);
    SetColour(100, 20, 20, 20);
    SetColour(200, 20, 20, 20);
    SetColour(40, 40, 40, 40);
    MakeShadeTable();
    for (int32_t t = 0; t < 256; ++t)
        for (int32_t level = 0; level < 3; ++level)
            ASSERT_EQ(ShadeTable[level][t], 3) << t;
    EXPECT_EQ(ShadeTable[98][40], 100);   // k = 32, phase 2: (20, 20, 20) exactly

    // A black colour maps to the first black entry on every level.
    SetColour(41, 0, 0, 0);
    SetColour(60, 0, 0, 0);
    MakeShadeTable();
    for (int32_t level = 0; level < ShadeLevels; ++level) {
        ASSERT_EQ(ShadeTable[level][60], 41) << level;
        ASSERT_EQ(ShadeTable[level][41], 41) << level;
    }
}

} // namespace
} // namespace viewer::test
