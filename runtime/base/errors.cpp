/*
 * Records a run-time error number in dseg and, when the trap mask selects it, leaves the
 * application by throwing AppUnwind; otherwise control returns to the raiser and the number waits
 * for intr22.
 */
#include "runtime/base/errors.h"

#include "runtime/base/dseg.h"
#include "runtime/base/unwind.h"

namespace rt {

const char em0[] = "\a\r\nRUN-TIME ERROR ";

const char* const errmsg[15] = {
    ": DIV BY 0",      ": OUT OF MEMORY", ": I/O",           ": BAD OPCODE",
    ": BAD INTRINSIC", ": DIV BY 0.0",    ": OVERFLOW",      ": UNDERFLOW",
    ": FIX OVERFLOW",  ": SQRT < 0.0",    ": LOG <= 0.0",    ": EXP OVERFLOW",
    ": OVERFLOW",      ": ATAN2(0.0,0.0)", ": VIDEO MODE",
};

void abortApp(int32_t result) { throw AppUnwind(AppUnwind::Kind::Abort, result); }

void error(int32_t n)
{
    dseg.errnum = n;
    // Error 3 tests bit 2, mask 4; the & 31 keeps the shift defined for any n, so 0 tests bit 31.
    uint32_t bit = 1u << ((static_cast<uint32_t>(n) - 1u) & 31u);
    if (dseg.traps & bit)
        abortApp(n);
}

void ioerr() { error(ErrIo); }

void intr16() { abortApp(AbortStatus); }

void intr17(int32_t mask) { dseg.traps = static_cast<uint32_t>(mask); }

int32_t intr22()
{
    int32_t n = dseg.errnum;
    dseg.errnum = 0;
    return n;
}

} // namespace rt
