// Number text: decimal, hexadecimal and real numbers written to and read from the current
// device, one character at a time. The readers skip underscores inside a number and consume
// the character that ends it (it stays in lastch; operation 83 reads it again).
#pragma once

#include <cstdint>

#include <vtgfx/number_text.h>

namespace rt {

constexpr int32_t sigfig = 15;   // significant digits of real output before only zeros follow

// Writers on the current device.
void fchout(int32_t c);   // one character
void numout(uint32_t n);  // unsigned decimal digits
void intout(int32_t n);   // signed decimal
void flout(double x);     // a real in the layout of form1 and form2

// Readers on the current device.
int32_t intin();          // signed decimal
int32_t hexin();          // hexadecimal, at most 8 digits
double flin();            // real

} // namespace rt
