// The run-time's own sine and cosine: accuracy against the maths library and against
// correctly rounded values, the special values, the symmetries, and a checksum of results
// that every machine we ship for must reproduce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include "runtime/io/sine.h"

namespace rt {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double halfPi = 0x1.921fb54442d18p+0;

uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double fromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Doubles in their numeric order as integers, so that the difference of two counts the
// representable numbers between them, across zero and across powers of two.
int64_t ordered(double x)
{
    uint64_t b = bitsOf(x);
    uint64_t magnitude = b & 0x7fffffffffffffffull;
    return (b >> 63) != 0 ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

uint64_t ulpsApart(double a, double b)
{
    int64_t d = ordered(a) - ordered(b);
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

// splitmix64: the same stream of arguments on every machine, from integer arithmetic only.
struct Stream {
    uint64_t state;
    uint64_t next()
    {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1), exact
    double within(double r) { return (unit() * 2.0 - 1.0) * r; }           // [-r, r)
    // Below 2^-20 in magnitude, spread evenly over the exponents down to the subnormals.
    double tiny()
    {
        uint64_t u = next();
        uint64_t exponent = (u >> 12) % (1023 - 20);
        return fromBits((u & 0x8000000000000000ull) | (exponent << 52) | (next() >> 12));
    }
    // k pi/2 for k up to 2^19, then a few representable numbers either way.
    double nearQuarterTurn()
    {
        double k = static_cast<double>(next() % 667000 + 1);
        double x = k * halfPi;
        int step = static_cast<int>(next() % 9) - 4;
        return fromBits(bitsOf(x) + static_cast<uint64_t>(static_cast<int64_t>(step)));
    }
};

struct Range {
    const char* name;
    int count;
    std::function<double(Stream&)> draw;
};

const Range ranges[] = {
    {"[-pi/4, pi/4]", 500000, [](Stream& s) { return s.within(0x1.921fb54442d18p-1); }},
    {"[-10, 10]", 1000000, [](Stream& s) { return s.within(10.0); }},
    {"[-1000, 1000]", 1000000, [](Stream& s) { return s.within(1000.0); }},
    {"[-2^20, 2^20]", 500000, [](Stream& s) { return s.within(0x1p20); }},
    {"near k pi/2", 400000, [](Stream& s) { return s.nearQuarterTurn(); }},
    {"|x| < 2^-20", 200000, [](Stream& s) { return s.tiny(); }},
};

// Both the maths library and ours are within one unit of the true value, so they are never
// more than one representable number apart.
TEST(SineTest, AgreesWithTheMathsLibraryWithinOneUlp)
{
    Stream s{12345};
    for (const Range& range : ranges) {
        uint64_t worstSin = 0, worstCos = 0;
        int sinDiffer = 0, cosDiffer = 0;
        double worstSinAt = 0.0, worstCosAt = 0.0;
        for (int i = 0; i < range.count; ++i) {
            double x = range.draw(s);
            uint64_t ds = ulpsApart(rtsin(x), std::sin(x));
            uint64_t dc = ulpsApart(rtcos(x), std::cos(x));
            sinDiffer += ds != 0;
            cosDiffer += dc != 0;
            if (ds > worstSin) {
                worstSin = ds;
                worstSinAt = x;
            }
            if (dc > worstCos) {
                worstCos = dc;
                worstCosAt = x;
            }
        }
        std::printf("%-14s %7d arguments: sine max %llu ulp (%d differ), cosine max %llu ulp "
                    "(%d differ)\n",
                    range.name, range.count, static_cast<unsigned long long>(worstSin), sinDiffer,
                    static_cast<unsigned long long>(worstCos), cosDiffer);
        EXPECT_LE(worstSin, 1u) << range.name << " sine at " << std::hexfloat << worstSinAt;
        EXPECT_LE(worstCos, 1u) << range.name << " cosine at " << std::hexfloat << worstCosAt;
    }
}

// Correctly rounded values worked out to 60 digits: the doubles closest to a multiple of
// pi/2 below 2^20 (where the reduction loses the most bits), pi/4 from both sides, the
// reduction's limit and the thresholds of the small-argument shortcuts.
TEST(SineTest, HardArgumentsAgainstCorrectlyRoundedValues)
{
    struct Case {
        double x, sin, cos;
    };
    const Case cases[] = {
        {0x1.6c6cbc45dc8dep+5, 0x1p+0, -0x1.6d61b58c99c43p-61},
        {0x1.6c6cbc45dc8dep+10, 0x1.6d61b58c99c43p-56, 0x1p+0},
        {0x1.39c6fd67805a7p+18, -0x1p+0, -0x1.988efe18ff83fp-55},
        {0x1.39c6fd67805a7p+19, 0x1.988efe18ff83fp-54, -0x1p+0},
        {0x1.921fb54442d18p+0, 0x1p+0, 0x1.1a62633145c07p-54},
        {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1p+0},
        {0x1.2d97c7f3321d2p+2, -0x1p+0, -0x1.a79394c9e8a0ap-53},
        {0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 0x1p+0},
        {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
        {0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
        {0x1p+20, 0x1.526ccb2fc8656p-2, 0x1.e33ada92fe2aep-1},
        {-0x1.fffffffffffffp+19, -0x1.526ccb2de52a8p-2, 0x1.e33ada9352c61p-1},
        {0x1p-26, 0x1p-26, 0x1.fffffffffffffp-1},
        {0x1.fffffffffffffp-27, 0x1.fffffffffffffp-27, 0x1.fffffffffffffp-1},
        {0x1p-27, 0x1p-27, 0x1p+0},
        {0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28, 0x1p+0},
        {0x1p-1074, 0x1p-1074, 0x1p+0},
    };
    for (const Case& c : cases) {
        EXPECT_LE(ulpsApart(rtsin(c.x), c.sin), 1u) << std::hexfloat << c.x << " " << rtsin(c.x);
        EXPECT_LE(ulpsApart(rtcos(c.x), c.cos), 1u) << std::hexfloat << c.x << " " << rtcos(c.x);
    }
}

TEST(SineTest, SpecialValues)
{
    struct Case {
        double x, sin, cos;
    };
    const uint64_t quietNaN = bitsOf(qnan);
    const Case cases[] = {
        {0.0, 0.0, 1.0},
        {-0.0, -0.0, 1.0},
        {-0x1p-1074, -0x1p-1074, 1.0},
        {inf, qnan, qnan},
        {-inf, qnan, qnan},
        {qnan, qnan, qnan},
        {-qnan, qnan, qnan},
        {fromBits(0x7ff0000000000001ull), qnan, qnan},  // a signalling NaN
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitsOf(rtsin(c.x)), bitsOf(c.sin)) << std::hexfloat << c.x;
        EXPECT_EQ(bitsOf(rtcos(c.x)), bitsOf(c.cos)) << std::hexfloat << c.x;
    }
    EXPECT_EQ(bitsOf(rtsin(inf)), quietNaN);

    // Past the exact reduction the maths library's value is given as it is.
    for (double x : {0x1.0000000000001p+20, -3.0e6, 1.0e22, 0x1.fffffffffffffp+1023}) {
        EXPECT_EQ(bitsOf(rtsin(x)), bitsOf(std::sin(x))) << std::hexfloat << x;
        EXPECT_EQ(bitsOf(rtcos(x)), bitsOf(std::cos(x))) << std::hexfloat << x;
    }
}

TEST(SineTest, SineIsOddAndCosineEvenBitForBit)
{
    Stream s{777};
    for (const Range& range : ranges) {
        for (int i = 0; i < 50000; ++i) {
            double x = range.draw(s);
            ASSERT_EQ(bitsOf(rtsin(-x)), bitsOf(-rtsin(x))) << std::hexfloat << x;
            ASSERT_EQ(bitsOf(rtcos(-x)), bitsOf(rtcos(x))) << std::hexfloat << x;
        }
    }
}

// The 100,000 arguments of the checksum: the angles the torus mesh takes for every sector
// and section count, ((i / n) pi) 2, the special values, then fixed draws from each range.
std::vector<double> checksumArguments()
{
    std::vector<double> xs;
    for (int n = 3; n <= 63; ++n)
        for (int i = 0; i <= n; ++i)
            xs.push_back(((static_cast<double>(i) / static_cast<double>(n)) * 3.141592653589793) *
                         2.0);
    for (double x : {0.0, -0.0, 0x1p-1074, inf, -inf, qnan, 0x1p+20, -0x1p+20})
        xs.push_back(x);
    Stream s{2024};
    while (xs.size() < 100000)
        for (const Range& range : ranges)
            if (xs.size() < 100000)
                xs.push_back(range.draw(s));
    return xs;
}

// A reproducibility check across machines, not a proof of correctness: the constant was
// computed on x86-64, and the same suite, built for 32-bit ARM and arm64 and run under
// emulation, must reproduce it. Any change of rounding on one machine (a fused multiply-add,
// excess precision, a different path) changes it there.
TEST(SineTest, SameBitsOnEveryMachine)
{
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
    auto mix = [&hash](double v) {
        uint64_t b = bitsOf(v);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (b >> (8 * byte)) & 0xff;
            hash *= 0x100000001b3ull;
        }
    };
    std::vector<double> xs = checksumArguments();
    ASSERT_EQ(xs.size(), 100000u);
    for (double x : xs) {
        mix(rtsin(x));
        mix(rtcos(x));
    }
    EXPECT_EQ(hash, 0x6f39649d5e48d974ull) << std::hex << hash;
}

} // namespace
} // namespace rt
