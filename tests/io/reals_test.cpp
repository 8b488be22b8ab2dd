// Real-number operations: the rounding conversion with its range check, the checked square
// root, and the unchecked library functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/unwind.h"
#include "runtime/io/reals.h"
#include "tests/support/sim_machine.h"

namespace rt {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Written as a subtraction because the literal 2147483648 does not fit in a 32-bit int.
constexpr int32_t intMin = -2147483647 - 1;

using RealsTest = test::SimMachine;

TEST_F(RealsTest, ToIntegerRoundsHalfToEven)
{
    // The range check applies to the rounded value. 2147483647.4 rounds down to the largest
    // integer, and -2147483648.5 is a tie that goes to the even -2147483648, so neither raises an
    // error.
    const std::pair<double, int32_t> cases[] = {
        {2.5, 2},           {3.5, 4},          {-2.5, -2},         {-3.5, -4},
        {2.4999, 2},        {-0.5, 0},         {0.5, 0},           {1.5, 2},
        {2147483647.4, 2147483647},            {-2147483648.0, intMin},
        {-2147483648.5, intMin},               {1e-300, 0},
    };
    for (auto [x, want] : cases) {
        EXPECT_EQ(intr50(x), want) << x;
        EXPECT_EQ(dseg.errnum, 0) << x;
    }
}

TEST_F(RealsTest, ToIntegerOutOfRangeRaisesError9)
{
    // These are out of range only after rounding in two cases: 2147483647.5 ties to the even
    // 2147483648, and -2147483648.6 becomes -2147483649. The result is the nearer limit, or 0 for
    // a NaN.
    const std::pair<double, int32_t> cases[] = {
        {2147483648.0, 2147483647}, {2147483647.5, 2147483647}, {1e300, 2147483647},
        {inf, 2147483647},          {-2147483648.6, intMin},   {-1e19, intMin},
        {-inf, intMin},             {std::nan(""), 0},
    };
    // Error n is trapped when bit n - 1 of the mask is set. Clearing this one bit lets intr50
    // return its substitute value, so both value and error number can be checked.
    intr17(~(1 << (ErrFixOverflow - 1)));
    for (auto [x, want] : cases) {
        EXPECT_EQ(intr50(x), want) << x;
        EXPECT_EQ(intr22(), ErrFixOverflow) << x;
    }
    // All traps on again: the same overflow now unwinds, but the error number is still recorded
    // first.
    intr17(-1);
    EXPECT_THROW(intr50(2147483648.0), AppUnwind);
    EXPECT_EQ(dseg.errnum, ErrFixOverflow);
}

TEST_F(RealsTest, SquareRoot)
{
    EXPECT_EQ(intr53(2.25), 1.5);
    EXPECT_EQ(intr53(inf), inf);
    double negZero = intr53(-0.0);
    EXPECT_EQ(negZero, 0.0);
    // Needed because -0.0 == 0.0 holds, so the comparison above cannot tell whether the sign
    // survived.
    EXPECT_TRUE(std::signbit(negZero));
    EXPECT_EQ(dseg.errnum, 0);

    EXPECT_THROW(intr53(-1.0), AppUnwind);
    EXPECT_EQ(dseg.errnum, ErrSqrtNegative);

    intr17(~(1 << (ErrSqrtNegative - 1)));   // only trap 10 off
    // A NaN counts as an error here just like a negative argument.
    for (double x : {-1.0, -inf, std::nan("")}) {
        EXPECT_TRUE(std::isnan(intr53(x))) << x;
        EXPECT_EQ(intr22(), ErrSqrtNegative) << x;
    }
}

// The other operations return the library's value, infinities and NaNs included, and
// never raise an error even with every trap on.
TEST_F(RealsTest, LibraryFunctionsRaiseNoError)
{
    const double pi = std::numbers::pi;
    EXPECT_EQ(intr49(-2147483647 - 1), -2147483648.0);
    EXPECT_EQ(intr49(2147483647), 2147483647.0);
    EXPECT_FALSE(std::signbit(intr51(-0.0)));
    EXPECT_EQ(intr51(-3.25), 3.25);
    EXPECT_EQ(intr54(0.0), -inf);
    EXPECT_TRUE(std::isnan(intr54(-1.0)));
    EXPECT_DOUBLE_EQ(intr54(std::numbers::e), 1.0);
    EXPECT_EQ(intr55(1000.0), inf);
    EXPECT_DOUBLE_EQ(intr56(pi / 2), 1.0);
    // The first argument is y and the second x, so (1, 0) points straight up, at pi/2.
    EXPECT_DOUBLE_EQ(intr57(1.0, 0.0), pi / 2);
    EXPECT_DOUBLE_EQ(intr57(0.0, -1.0), pi);
    EXPECT_EQ(intr57(0.0, 0.0), 0.0);
    // The remainder takes the sign of the dividend: -7 is -2 times 3, minus 1.
    EXPECT_EQ(intr58(-7.0, 3.0), -1.0);
    EXPECT_TRUE(std::isnan(intr58(1.0, 0.0)));
    EXPECT_DOUBLE_EQ(intr59(1000.0), 3.0);
    EXPECT_DOUBLE_EQ(intr60(pi), -1.0);
    EXPECT_DOUBLE_EQ(intr61(pi / 4), 1.0);
    EXPECT_DOUBLE_EQ(intr62(1.0), pi / 2);
    EXPECT_DOUBLE_EQ(intr63(-1.0), pi);
    EXPECT_TRUE(std::isnan(intr62(2.0)));
    // A negative argument tells these two apart: intr64 goes down to -3, while intr65 gives -2.
    EXPECT_EQ(intr64(-2.5), -3.0);
    EXPECT_EQ(intr65(-2.5), -2.0);
    EXPECT_EQ(intr66(2.0, 10.0), 1024.0);
    EXPECT_EQ(intr66(10.0, 400.0), inf);
    EXPECT_EQ(dseg.errnum, 0);
}

} // namespace
} // namespace rt
