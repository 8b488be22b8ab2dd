// Real-number operations: conversions and the elementary functions. Only the conversion
// to an integer (error 9) and the square root (error 10) check their result; the others
// return whatever the maths library gives, infinities and NaNs included.
#pragma once

#include <cstdint>

namespace rt {

double intr49(int32_t n);           // n as a real, exactly
int32_t intr50(double x);           // nearest integer, ties to even; error 9 when out of range
double intr51(double x);            // absolute value
double intr53(double x);            // square root; error 10 when the result is NaN
double intr54(double x);            // natural logarithm
double intr55(double x);            // e to the power x
double intr56(double x);            // sine
double intr57(double y, double x);  // angle of the point (x, y)
double intr58(double x, double y);  // remainder of x / y with the sign of x
double intr59(double x);            // base-10 logarithm
double intr60(double x);            // cosine
double intr61(double x);            // tangent
double intr62(double x);            // arc sine
double intr63(double x);            // arc cosine
double intr64(double x);            // floor
double intr65(double x);            // ceiling
double intr66(double x, double y);  // x to the power y

} // namespace rt
