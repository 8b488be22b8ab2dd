// The seeded pseudo-random generator: Park and Miller's minimal standard generator with
// multiplier 48271, stepped by Schrage's method so that no product leaves 32 bits.
#include "runtime/core/dseg.h"
#include "runtime/core/int32.h"
#include "runtime/core/integers.h"

namespace rt {

constexpr int32_t sd33049 = 33049;   // the fixed seed that operation 1 with 0 restarts from
constexpr int32_t sd44488 = 44488;   // (2^31 - 1) / 48271
constexpr int32_t sd3399 = 3399;     // (2^31 - 1) % 48271
constexpr int32_t sd48271 = 48271;

void ranint() { dseg.seed = (intr82() | 4) & 0x7FFFFFFF; }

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
        next = wadd(next, 2147483647);
    dseg.seed = next;
    return sdiv(next, range).remainder;
}

void intr79(int32_t value) { dseg.seed = value == 0 ? 0x40000000 : value; }

} // namespace rt
