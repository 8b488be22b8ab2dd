// Reals to integers the way the viewer's arithmetic converts them: to the nearest integer,
// halfway cases to even, independent of the floating-point environment.
#pragma once

#include <cmath>
#include <cstdint>

namespace viewer {

// The nearest integer to v as a double, halfway cases to even; NaN and infinities pass through.
inline double RoundHalfEven(double v)
{
    double r = std::floor(v);
    double diff = v - r;   // exact for every finite v
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

// Rounds v and stores it in out when the result fits in 32 bits; false (out untouched) for
// NaN, infinities and values outside the int32 range.
inline bool RoundToInt32(double v, int32_t& out)
{
    double r = RoundHalfEven(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return false;
    out = static_cast<int32_t>(r);
    return true;
}

} // namespace viewer
