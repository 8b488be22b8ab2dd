// Number text: decimal, hexadecimal and real numbers written to and read from a device, one
// character at a time. The readers skip underscores inside a number and consume the
// character that ends it (operation 83 reads it again).
#pragma once

#include <cstdint>

namespace rt {

int32_t intr10(int32_t device);              // read a decimal integer
void intr11(int32_t device, int32_t n);      // write a decimal integer
int32_t intr26(int32_t device);              // read a hexadecimal number
void intr27(int32_t device, int32_t n);      // write a hexadecimal number, at least as many digits as 104 set
void intr104(int32_t count);                 // minimum digits of 27: count, or 1 when above 16 or negative
double intr47(int32_t device);               // read a real
void intr48(int32_t device, double x);       // write a real
void intr52(int32_t before, int32_t after);  // real output: places before the point (layout), digits after

} // namespace rt
