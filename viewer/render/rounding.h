// Reals to integers the way the viewer's arithmetic converts them: to the nearest integer,
// halfway cases to even, independent of the floating-point environment.
#pragma once

#include <cmath>
#include <cstdint>

namespace viewer {

// The nearest integer to v as a double, halfway cases to even; NaN and infinities pass through.
// Below 2^52 in magnitude the floor and its parity come from a 64-bit integer, exactly;
// from 2^52 on every double is an integer already.
inline double RoundHalfEven(double v)
{
    constexpr double Exact = 4503599627370496.0;   // 2^52
    if (!(v > -Exact && v < Exact) || v == 0.0)
        return v;   // also keeps the sign of zero
    int64_t whole = static_cast<int64_t>(v);   // toward zero
    if (static_cast<double>(whole) > v)
        --whole;   // now the floor
    const double diff = v - static_cast<double>(whole);   // exact
    if (diff > 0.5 || (diff == 0.5 && (whole & 1) != 0))
        ++whole;
    return static_cast<double>(whole);
}

// Rounds v and stores it in out when the result fits in 32 bits; false (out untouched) for
// NaN, infinities and values outside the int32 range. Inside +-2^31 the floor and its parity
// come from a 64-bit integer, with comparisons taken as numbers rather than branches: which
// way a level or a shadow's offset rounds is as good as random, and a wrong guess would cost
// more than the sums.
inline bool RoundToInt32(double v, int32_t& out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return false;   // rounds outside the range, or NaN
    int64_t whole = static_cast<int64_t>(v);              // toward zero
    whole -= static_cast<double>(whole) > v;               // now the floor
    const double diff = v - static_cast<double>(whole);    // exact
    whole += (diff > 0.5) | ((diff == 0.5) & (whole & 1));
    if (whole < INT32_MIN || whole > INT32_MAX)
        return false;
    out = static_cast<int32_t>(whole);
    return true;
}

} // namespace viewer
