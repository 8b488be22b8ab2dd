// Integer division, small integer operations, random numbers and clocks.
#pragma once

#include <cstdint>

#include <vtgfx/integers.h>

#include "runtime/base/records.h"

namespace rt {

// Unsigned 128-bit values on two 64-bit halves, for products of two 64-bit numbers: 32-bit
// ARM has no 128-bit integer type.
struct Wide {
    uint64_t hi, lo;
};
Wide mulWide(uint64_t a, uint64_t b);   // the exact product
Wide addWide(Wide a, uint64_t b);       // modulo 2^128
// n / d rounded down, for a quotient below 2^64 (a larger one keeps its low 64 bits; d = 0
// gives 2^64 - 1).
uint64_t divWide(Wide n, uint64_t d);

void ranint();   // seed the random generator from the clock

} // namespace rt
