// The seeded pseudo-random generator: Park and Miller's minimal standard generator with
// multiplier 48271, stepped by Schrage's method so that no product leaves 32 bits.
#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/base/integers.h"

namespace rt {

constexpr int32_t sd33049 = 33049;   // the fixed seed that operation 1 with 0 restarts from
constexpr int32_t sd44488 = 44488;   // (2^31 - 1) / 48271
constexpr int32_t sd3399 = 3399;     // (2^31 - 1) % 48271
constexpr int32_t sd48271 = 48271;
constexpr int32_t modulus = 2147483647;   // 2^31 - 1
constexpr int32_t zeroseed = 0x40000000;  // what operation 79 takes for 0

namespace {

// A multiple of the modulus is the generator's state 0, which maps to itself for ever; such
// a seed is taken like 0.
int32_t fitseed(int32_t value) { return value % modulus == 0 ? zeroseed : value; }

} // namespace

void ranint() { dseg.seed = fitseed((intr82() | 4) & 0x7FFFFFFF); }

int32_t intr1(int32_t range)
{
    if (range == 0) {
        dseg.seed = sd33049;
        return 0;
    }
    if (range < 0) {
        ranint();
        range = wneg(range);
    }
    int32_t hi = dseg.seed / sd44488;
    int32_t lo = dseg.seed % sd44488;
    int32_t next = wsub(wmul(sd48271, lo), wmul(sd3399, hi));
    if (next < 0)
        next = wadd(next, modulus);
    dseg.seed = next;
    return sdiv(next, range).remainder;
}

void intr79(int32_t value) { dseg.seed = fitseed(value); }

} // namespace rt
