/*
 * Checks the renderer's rounding to whole numbers and its integer division. The rounding tests run
 * tables of chosen values, mostly ties and limits, where a simpler formula would go wrong. The
 * division test instead takes the language's own operator as its reference, over chosen and
 * pseudo-random numerators.
 */
#include "viewer/render/quotient.h"
#include "viewer/render/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace viewer {
namespace {

TEST(Rounding, NearestWithHalfwayCasesToEven)
{
    struct Case {
        double v;
        double want;
    };
    // 4503599627370497 is 2^52 + 1, where doubles are 1 apart: adding 0.5 would itself round, up
    // to the next even number. The -0.0 case compares equal to 0.0, so the sign of zero is not
    // checked.
    const Case cases[] = {
        {2.5, 2.0}, {3.5, 4.0}, {-2.5, -2.0}, {-3.5, -4.0}, {0.5, 0.0}, {-0.5, -0.0}, {1.4999999999999998, 1.0},
        {0.49999999999999994, 0.0},   // floor(v + 0.5) would give 1
        {187.27, 187.0}, {-24.000001, -24.0}, {4503599627370497.0, 4503599627370497.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.v), c.want) << c.v;
}

TEST(Rounding, Int32ConversionRefusesWhatDoesNotFit)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        bool fits;
        int32_t want;
    };
    // The range is judged after rounding: 2147483647.5 goes to the even 2147483648 and is refused,
    // while -2147483648.5 goes to the even -2147483648 and fits.
    const Case cases[] = {
        {2147483647.4, true, 2147483647},  {2147483647.5, false, 0},  {-2147483648.5, true, INT32_MIN},
        {-2147483649.0, false, 0},         {1e300, false, 0},         {-inf, false, 0},
        {inf, false, 0},                   {std::nan(""), false, 0},  {-7.5, true, -8},
    };
    for (const Case& c : cases) {
        // The marker shows that a refused value leaves out untouched.
        int32_t out = 12345;
        EXPECT_EQ(RoundToInt32(c.v, out), c.fits) << c.v;
        EXPECT_EQ(out, c.fits ? c.want : 12345) << c.v;
    }
}

// Every divisor of the reciprocal table and past it, with numerators at the ends of the
// 32-bit range and on both sides of multiples of the divisor, against the processor's division.
TEST(Quotient, TruncatesTowardZeroLikeIntegerDivision)
{
    std::mt19937 random(7);
    for (int32_t b = 1; b <= 1100; ++b) {
        // 64 bits wide so that INT32_MAX + 1 can be formed and then skipped. For b = 10 the last
        // two entries are 2147483640 and -2147483640.
        const int64_t near[] = {0, 1, -1, b, -b, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1,
                                int64_t{INT32_MAX} / b * b, int64_t{INT32_MIN} / b * b};
        for (int64_t a0 : near)
            for (int64_t delta = -1; delta <= 1; ++delta) {
                const int64_t a = a0 + delta;
                if (a < INT32_MIN || a > INT32_MAX)
                    continue;
                ASSERT_EQ(Quotient(static_cast<int32_t>(a), b), static_cast<int32_t>(a / b)) << a << " / " << b;
            }
        for (int32_t k = 0; k < 100; ++k) {
            const int32_t a = static_cast<int32_t>(random());
            ASSERT_EQ(Quotient(a, b), a / b) << a << " / " << b;
        }
    }
    for (int32_t b : {1 << 16, 65535, 2147483647})
        for (int32_t a : {INT32_MIN, INT32_MAX, -65536, 65535 * 7})
            EXPECT_EQ(Quotient(a, b), a / b) << a << " / " << b;
}

} // namespace
} // namespace viewer
