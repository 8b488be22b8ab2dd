// Sine and cosine that give the same bits on every machine the run-time ships for (x86-64,
// 32-bit ARM, arm64): built from IEEE-754 double +, -, * only, each expression in a fixed
// order, so no processor-specific maths library code path can change a result.
//
// For |x| <= 2^20 the result is within one unit in the last place of the true value and
// identical everywhere; sin(+-0) = +-0, cos(0) = 1, and sin(-x) == -sin(x), cos(-x) == cos(x)
// bit for bit. An infinity or a NaN gives the quiet NaN 0x7ff8000000000000. Finite
// arguments beyond 2^20 in magnitude are handed to the maths library: those results alone
// may differ between machines.
#pragma once

namespace rt {

constexpr double rtTrigExactLimit = 0x1p20;  // |x| up to here: identical bits everywhere

double rtsin(double x);
double rtcos(double x);

} // namespace rt
