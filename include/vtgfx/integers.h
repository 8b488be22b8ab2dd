// Integer division, small integer operations, random numbers and clocks.
#pragma once

#include <cstdint>

#include <vtgfx/records.h>

namespace rt {

struct SignedDivision {
    int32_t quotient;
    int32_t remainder;
};
struct UnsignedDivision {
    uint32_t quotient;
    uint32_t remainder;
};

// Signed division, truncated toward zero; the remainder takes the dividend's sign and is
// also left for operation 2. Divisor 0 raises error 1; with its trap off the quotient is
// 2147483647 with the dividend's sign and the remainder 0. -2147483648 / -1 wraps to
// -2147483648, remainder 0.
SignedDivision sdiv(int32_t dividend, int32_t divisor);
// Unsigned 32-bit division. Divisor 0 raises error 1; with its trap off the quotient is
// 4294967295 and the remainder 0.
UnsignedDivision udiv(uint32_t dividend, uint32_t divisor);
// The division of the application's expressions: the quotient of sdiv.
int32_t sdivx(int32_t dividend, int32_t divisor);

int32_t intr0(int32_t n);        // absolute value (-2147483648 stays itself)
int32_t intr1(int32_t range);    // random integer in 0..range-1
int32_t intr2();                 // remainder of the last signed division
int32_t intr4(int32_t n);        // exchange the bytes of each 16-bit half
int32_t intr5(int32_t n);        // low byte as a signed number
void intr79(int32_t value);      // set the random seed
int32_t intr82();                // microsecond clock, 32 bits
void intr94(int32_t microseconds);   // busy wait
DateTime* intr95();              // local date and time

} // namespace rt
