#include "viewer/data/vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace viewer {
namespace {

const double HalfPi = 3.141592653589793 / 2.0;
const double CosHalfPi = std::cos(HalfPi);   // about 6.1e-17

void ExpectVector(const Vector& v, double x, double y, double z)
{
    EXPECT_EQ(v[0], x);
    EXPECT_EQ(v[1], y);
    EXPECT_EQ(v[2], z);
}

TEST(RotateXYZ, ZeroAnglesKeepTheVector)
{
    Vector v{{0.3, -1.7, 2.9}};
    RotateXYZ(v, 0.0, 0.0, 0.0);
    ExpectVector(v, 0.3, -1.7, 2.9);
}

TEST(RotateXYZ, QuarterTurnsAreRightHandedAndAppliedXThenYThenZ)
{
    struct Case {
        Vector v;
        double ax, ay, az;
        Vector want;
    };
    const Case cases[] = {
        {{{0, 1, 0}}, HalfPi, 0, 0, {{0, CosHalfPi, 1}}},    // +Y towards +Z
        {{{1, 0, 0}}, 0, HalfPi, 0, {{CosHalfPi, 0, -1}}},   // +Z towards +X
        {{{1, 0, 0}}, 0, 0, HalfPi, {{CosHalfPi, 1, 0}}},    // +X towards +Y
        // About X first: (0, 1, 0) -> (0, ~0, 1); then about Y -> (1, ~0, ~0). Y first
        // would leave (0, 1, 0) where it is and end at (0, ~0, 1).
        {{{0, 1, 0}}, HalfPi, HalfPi, 0, {{1, CosHalfPi, CosHalfPi}}},
    };
    for (const Case& c : cases) {
        Vector v = c.v;
        RotateXYZ(v, c.ax, c.ay, c.az);
        ExpectVector(v, c.want[0], c.want[1], c.want[2]);
    }
}

TEST(VectorProducts, CrossDotAndDifference)
{
    Vector r;
    CrossProduct(Vector{{1, 0, 0}}, Vector{{0, 1, 0}}, r);
    ExpectVector(r, 0, 0, 1);
    CrossProduct(Vector{{0, 1, 0}}, Vector{{1, 0, 0}}, r);
    ExpectVector(r, 0, 0, -1);
    CrossProduct(Vector{{2, 3, 4}}, Vector{{5, 6, 7}}, r);
    ExpectVector(r, 3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5);

    VecSub(Vector{{5, 7, 9}}, Vector{{1, 2, 3.5}}, r);
    ExpectVector(r, 4, 5, 5.5);

    // Summed as (x + y) + z: 1 + 1e16 rounds to 1e16, so the sum is 0, where x + (y + z) gives 1.
    EXPECT_EQ(DotProduct(Vector{{1, 1e16, -1e16}}, Vector{{1, 1, 1}}), 0.0);
    EXPECT_EQ(DotProduct(Vector{{1, 2, 3}}, Vector{{4, -5, 6}}), 12.0);
}

TEST(Normalize, GivesTheUnitVectorOfTheStartLight)
{
    Vector v{{-0.3, -0.5, -2.5}};
    Normalize(v);
    EXPECT_NEAR(v[0], -0.11686, 5e-6);
    EXPECT_NEAR(v[1], -0.19477, 5e-6);
    EXPECT_NEAR(v[2], -0.97386, 5e-6);
    EXPECT_NEAR(DotProduct(v, v), 1.0, 1e-15);
    Vector w{{0, 3, 4}};
    Normalize(w);
    ExpectVector(w, 0, 0.6, 0.8);
}

} // namespace
} // namespace viewer
