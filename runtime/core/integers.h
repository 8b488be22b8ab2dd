// Integer division, small integer operations, random numbers and clocks.
#pragma once

#include <cstdint>

namespace rt {

// The division of the application's expressions: quotient, remainder into dseg.remain.
int32_t sdivx(int32_t dividend, int32_t divisor);

int32_t intr82();   // microsecond clock

} // namespace rt
