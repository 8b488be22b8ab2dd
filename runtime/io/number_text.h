// Number text: decimal, hexadecimal and real numbers written to and read from the current
// device, one character at a time. The readers skip underscores inside a number and consume
// the character that ends it (it stays in lastch; operation 83 reads it again).
#pragma once

#include <cstdint>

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

int32_t intr10(int32_t device);              // read a decimal integer
void intr11(int32_t device, int32_t n);      // write a decimal integer
int32_t intr26(int32_t device);              // read a hexadecimal number
void intr27(int32_t device, int32_t n);      // write a hexadecimal number, at least hexdigits digits
void intr104(int32_t count);                 // set hexdigits: count, or 1 when above 16 or negative
double intr47(int32_t device);               // read a real
void intr48(int32_t device, double x);       // write a real
void intr52(int32_t before, int32_t after);  // set form1 and form2

} // namespace rt
