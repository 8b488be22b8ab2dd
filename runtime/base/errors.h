// Numbered run-time errors and the trap mask.
#pragma once

#include <cstdint>

namespace rt {

constexpr int32_t ErrDivZero = 1;
constexpr int32_t ErrOutOfMemory = 2;
constexpr int32_t ErrIo = 3;
constexpr int32_t ErrFixOverflow = 9;
constexpr int32_t ErrSqrtNegative = 10;

// The application's result after an abort by operation 16 (and so after a control-C):
// the operation's own number, outside the error numbers 1..15, so that a script can tell an
// abort from a trapped error by the exit status.
constexpr int32_t AbortStatus = 16;

// The report's prefix and the texts of errors 1..15 (entry n-1 for error n).
extern const char em0[];
extern const char* const errmsg[15];

// Raises run-time error n (1..15). Returns to the raiser only when trap bit n-1 is clear;
// the raiser then delivers its fallback result.
void error(int32_t n);
// Raises error 3; the device dispatch's answer to a device number above 8.
void ioerr();

[[noreturn]] void intr16();          // abort the application
void intr17(int32_t mask);           // set the trap mask
int32_t intr22();                    // fetch and clear the error number

} // namespace rt
