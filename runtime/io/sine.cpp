#include "runtime/io/sine.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// Every double expression below rounds once per operation, in the written order: that needs
// doubles evaluated in double precision (no x87 excess precision) and no fused multiply-add
// contraction, which the build turns off with -ffp-contract=off.
static_assert(FLT_EVAL_METHOD == 0, "sine and cosine need doubles evaluated as doubles");

namespace rt {
namespace {

// pi/2 = kPio2a + kPio2b + kPio2c + kPio2d to within 2^-159. The first three carry at most
// 33 significant bits, so k times each is exact for |k| < 2^20.
constexpr double kPio2a = 0x1.921fb544p+0;
constexpr double kPio2b = 0x1.0b4611a6p-34;
constexpr double kPio2c = 0x1.3198a2ep-69;
constexpr double kPio2d = 0x1.b839a252049c1p-104;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPio4 = 0x1.921fb54442d18p-1;  // the double just below pi/4

// Adding and taking away 1.5 * 2^52 rounds a double below 2^51 to the nearest integer,
// halfway cases to even, in the default rounding mode.
constexpr double kRoundInteger = 0x1.8p52;

// Below these the correctly rounded results are x and 1: x^3/6 and x^2/2 are under half a
// unit in the last place. Taking them early also keeps sin(-0) = -0 and keeps subnormals
// out of the arithmetic.
constexpr double kSinIsX = 0x1p-26;
constexpr double kCosIsOne = 0x1p-27;

// Minimax polynomials on [-0.7854, 0.7854] for the relative error, from a weighted Remez
// exchange with the leading coefficient rounded first (scripts/sine_coefficients.py):
//   sin x ~ x + x^3 (S1 + x^2 S2 + ... + x^10 S6),        relative error < 2^-57.3
//   cos x ~ 1 - x^2/2 + x^4 (C1 + x^2 C2 + ... + x^10 C6), relative error < 2^-62.7
constexpr double S1 = -0x1.5555555555555p-3;
constexpr double S2 = 0x1.11111111106b5p-7;
constexpr double S3 = -0x1.a01a019d84642p-13;
constexpr double S4 = 0x1.71de36896ca56p-19;
constexpr double S5 = -0x1.ae5f2208a20dcp-26;
constexpr double S6 = 0x1.5dc3b48130319p-33;

constexpr double C1 = 0x1.5555555555555p-5;
constexpr double C2 = -0x1.6c16c16c16289p-10;
constexpr double C3 = 0x1.a01a019e23bc8p-16;
constexpr double C4 = -0x1.27e4f8f761560p-22;
constexpr double C5 = 0x1.1eea7dac7a390p-29;
constexpr double C6 = -0x1.8ff3a54a095d4p-37;

// The reduced argument hi + lo (|lo| at most half a unit of hi) with x = k pi/2 + hi + lo,
// and k mod 4.
struct Reduced {
    double hi;
    double lo;
    int quadrant;
};

// s + e == a + b exactly, whatever the magnitudes (Knuth's two-sum).
inline void twoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    double bv = s - a;
    double av = s - bv;
    e = (a - av) + (b - bv);
}

// Cody-Waite reduction for pi/4 < |x| <= 2^20. x - k*kPio2a is exact (the two are within a
// factor of two of each other); the next two parts are taken off with exact sums, so hi + lo
// is off by less than 2^-125, while the closest any double in this range comes to
// a multiple of pi/2 is about 2^-60.5 (x = 0x1.6c6cbc45dc8dep+5).
Reduced reduce(double x)
{
    double k = (x * kTwoOverPi + kRoundInteger) - kRoundInteger;
    double a = x - k * kPio2a;
    double s1, e1, s2, e2;
    twoSum(a, -(k * kPio2b), s1, e1);
    twoSum(s1, -(k * kPio2c), s2, e2);
    double tail = (e1 + e2) - k * kPio2d;
    double hi = s2 + tail;
    double lo = (s2 - hi) + tail;
    // |k| < 2^20, so the conversion is exact; & on a negative value takes two's complement.
    int quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
    return {hi, lo, quadrant};
}

// sin(x + y) for |x| <= 0.7854, |y| <= half a unit of x: x plus a tail of at most x^3/6,
// about a tenth of x, so the four roundings inside the tail add at most about 0.35 units in
// the last place to the final addition's half unit (at most 0.78 units seen against 60-digit
// values). The term in y is y cos x to first order.
double sinKernel(double x, double y)
{
    double z = x * x;
    double v = z * x;
    double p = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    double tail = v * (S1 + z * p) + y * (1.0 - 0.5 * z);
    return x + tail;
}

// cos(x + y), same range: x^2 is taken exactly as z + zl, and 1 - z/2 is rounded once with
// its rounding error, which the subtraction from 1 gives exactly, put back into the small
// tail with the higher terms and -x y (y sin x to first order). So the result is little
// worse than one rounding of the true value (at most 0.54 units seen).
double cosKernel(double x, double y)
{
    double c = 0x1.0000002p+27 * x;  // Veltkamp's split, 2^27 + 1: x = xh + xl, 26 bits each
    double xh = c - (c - x);
    double xl = x - xh;
    double z = x * x;
    double zl = ((xh * xh - z) + 2.0 * xh * xl) + xl * xl;  // x^2 = z + zl exactly
    double hz = 0.5 * z;
    double w = 1.0 - hz;
    double q = C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6))));
    double tail = (((1.0 - w) - hz) - 0.5 * zl) + (z * (z * q) - x * y);
    return w + tail;
}

// sin(k pi/2 + r) by k mod 4: sin r, cos r, -sin r, -cos r. The cosine is the sine one
// quadrant on.
double sinQuadrant(int quadrant, double hi, double lo)
{
    double v = (quadrant & 1) != 0 ? cosKernel(hi, lo) : sinKernel(hi, lo);
    return (quadrant & 2) != 0 ? -v : v;
}

// Infinities and NaNs give one fixed NaN rather than whatever NaN the processor makes of
// inf - inf, whose sign bit differs between x86 and ARM.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double magnitude(double x) { return x < 0.0 ? -x : x; }

} // namespace

double rtsin(double x)
{
    double ax = magnitude(x);
    if (ax < kSinIsX)
        return x;
    if (ax <= kPio4)
        return sinKernel(x, 0.0);
    if (!(ax <= rtTrigExactLimit))  // NaNs too
        return std::isfinite(x) ? std::sin(x) : kNaN;  // past the exact reduction: the library
    Reduced r = reduce(x);
    return sinQuadrant(r.quadrant, r.hi, r.lo);
}

double rtcos(double x)
{
    double ax = magnitude(x);
    if (ax < kCosIsOne)
        return 1.0;
    if (ax <= kPio4)
        return cosKernel(x, 0.0);
    if (!(ax <= rtTrigExactLimit))
        return std::isfinite(x) ? std::cos(x) : kNaN;
    Reduced r = reduce(x);
    return sinQuadrant((r.quadrant + 1) & 3, r.hi, r.lo);
}

} // namespace rt
