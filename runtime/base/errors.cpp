#include "runtime/base/errors.h"

#include "runtime/base/dseg.h"
#include "runtime/base/unwind.h"
#include "runtime/io/console.h"
#include "runtime/io/number_text.h"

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
    uint32_t bit = 1u << ((static_cast<uint32_t>(n) - 1u) & 31u);
    if (dseg.traps & bit)
        abortApp(n);
}

void ioerr() { error(ErrIo); }

void reportError()
{
    text(em0);
    dseg.nowdev = 0;
    intr11(0, dseg.errnum);
    // A number outside the table has no text; the report then shows the number alone.
    uint32_t entry = static_cast<uint32_t>(dseg.errnum) - 1u;
    if (entry < 15u)
        text(errmsg[entry]);
    crlf();
}

void intr16() { abortApp(AbortStatus); }

void intr17(int32_t mask) { dseg.traps = static_cast<uint32_t>(mask); }

int32_t intr22()
{
    int32_t n = dseg.errnum;
    dseg.errnum = 0;
    return n;
}

} // namespace rt
