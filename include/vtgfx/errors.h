// Run-time errors: the numbers that operations raise, and the operations on the trap mask.
// An operation that cannot serve a request raises its error; with the error's trap bit set
// (every bit is set at start-up) the program is abandoned and the error number becomes the
// exit status, with the bit clear the operation returns its fallback and the program may
// fetch the number with operation 22.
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

[[noreturn]] void intr16();          // abort the application
void intr17(int32_t mask);           // set the trap mask
int32_t intr22();                    // fetch and clear the error number

} // namespace rt
