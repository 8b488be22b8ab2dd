/*
 * Stores a raised error number in dseg, then throws AppUnwind if its trap bit is set; intr16
 * throws with result 0 whatever the mask.
 */
#include "runtime/core/errors.h"

#include "runtime/core/dseg.h"
#include "runtime/core/unwind.h"

namespace rt {

void abortApp(int32_t result) { throw AppUnwind(AppUnwind::Kind::Abort, result); }

void error(int32_t n)
{
    dseg.errnum = n;
    uint32_t bit = 1u << ((static_cast<uint32_t>(n) - 1u) & 31u);
    if (dseg.traps & bit)
        abortApp(n);
}

void ioerr() { error(ErrIo); }

void intr16() { abortApp(0); }

void intr17(int32_t mask) { dseg.traps = static_cast<uint32_t>(mask); }

int32_t intr22()
{
    int32_t n = dseg.errnum;
    // A second call without a new error returns 0.
    dseg.errnum = 0;
    return n;
}

} // namespace rt
