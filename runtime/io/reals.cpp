#include "runtime/io/reals.h"

#include <cmath>

#include "runtime/base/errors.h"
#include "runtime/io/sine.h"

namespace rt {

double intr49(int32_t n) { return static_cast<double>(n); }

int32_t intr50(double x)
{
    // Round first (the system never leaves round-to-nearest-even), then check the range
    // before converting: the machine's conversion flags NaN and out-of-range values, and
    // the fallback is the saturated value.
    if (std::isnan(x)) {
        error(ErrFixOverflow);
        return 0;
    }
    double r = std::nearbyint(x);
    if (r >= 2147483648.0) {
        error(ErrFixOverflow);
        return INT32_MAX;
    }
    if (r < -2147483648.0) {
        error(ErrFixOverflow);
        return INT32_MIN;
    }
    return static_cast<int32_t>(r);
}

double intr51(double x) { return std::fabs(x); }

double intr53(double x)
{
    double r = std::sqrt(x);
    if (std::isnan(r))
        error(ErrSqrtNegative);
    return r;
}

double intr54(double x) { return std::log(x); }
double intr55(double x) { return std::exp(x); }
// Sine and cosine are the run-time's own, so that the viewer's mesh, built from them, comes
// out the same bits on every machine; the C library's differ between processors.
double intr56(double x) { return rtsin(x); }
double intr57(double y, double x) { return std::atan2(y, x); }
double intr58(double x, double y) { return std::fmod(x, y); }
double intr59(double x) { return std::log10(x); }
double intr60(double x) { return rtcos(x); }
double intr61(double x) { return std::tan(x); }
double intr62(double x) { return std::asin(x); }
double intr63(double x) { return std::acos(x); }
double intr64(double x) { return std::floor(x); }
double intr65(double x) { return std::ceil(x); }
double intr66(double x, double y) { return std::pow(x, y); }

} // namespace rt
