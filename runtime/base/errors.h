// Numbered run-time errors and the trap mask.
#pragma once

#include <cstdint>

#include <vtgfx/errors.h>

namespace rt {

// The report's prefix and the texts of errors 1..15 (entry n-1 for error n).
extern const char em0[];
extern const char* const errmsg[15];

// Raises run-time error n (1..15). Returns to the raiser only when trap bit n-1 is clear;
// the raiser then delivers its fallback result.
void error(int32_t n);
// Raises error 3; the device dispatch's answer to a device number above 8.
void ioerr();

} // namespace rt
