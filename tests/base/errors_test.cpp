/*
 * Checks how the run-time raises and reports numbered errors. An error stores its number in
 * dseg.errnum, then the trap mask in dseg.traps decides whether the call returns or throws an
 * AppUnwind that carries the number as its result. The stored number can be fetched and cleared,
 * or printed as a console message. As this state is shared, the tests set the mask before raising
 * and the number before reporting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/unwind.h"
#include "runtime/top/error_report.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class Errors : public SimMachine {};

// Raises error n and tells whether it aborted, and with which result.
struct Raised {
    bool aborted;
    int32_t result;
};
// A normal return from error() means the trap was off; the 0 then has no meaning, so callers look
// at aborted first.
Raised raise(int32_t n)
{
    try {
        error(n);
        return {false, 0};
    } catch (const AppUnwind& u) {
        EXPECT_EQ(u.kind(), AppUnwind::Kind::Abort);
        return {true, u.result()};
    }
}

TEST_F(Errors, TrapBitDecidesPerNumber)
{
    struct Case {
        uint32_t traps;
        int32_t n;
        bool aborts;
    };
    // Error n is governed by bit n - 1 of the mask: 4 is bit 2 and traps error 3 alone, 0x4000 is
    // bit 14 and traps error 15, and ~4u traps the others but lets 3 through.
    const Case cases[] = {
        {0xFFFFFFFFu, 1, true}, {0xFFFFFFFFu, 15, true}, {0, 1, false},       {0, 3, false},
        {1, 1, true},           {1, 3, false},           {1, 2, false},       {4, 3, true},
        {4, 2, false},          {0x4000u, 15, true},     {0x4000u, 14, false}, {~4u, 3, false},
        {~4u, 4, true},
    };
    for (const auto& c : cases) {
        // Cleared first, so the last check proves that this pass stored the number, whether or not
        // it aborted.
        dseg.errnum = 0;
        intr17(static_cast<int32_t>(c.traps));
        Raised r = raise(c.n);
        EXPECT_EQ(r.aborted, c.aborts) << "traps " << c.traps << " error " << c.n;
        if (r.aborted) {
            EXPECT_EQ(r.result, c.n);
        }
        EXPECT_EQ(dseg.errnum, c.n);
    }
}

TEST_F(Errors, FetchingClearsAndALaterErrorOverwrites)
{
    // With the traps off, the errors below return and the test can go on.
    intr17(0);
    EXPECT_EQ(intr22(), 0);
    ioerr();
    EXPECT_EQ(dseg.errnum, ErrIo);
    // Raised while the I/O error is still unfetched: only the latest number is kept.
    error(ErrOutOfMemory);
    EXPECT_EQ(intr22(), ErrOutOfMemory);
    EXPECT_EQ(intr22(), 0);
    // -1 sets all 32 bits, which turns each trap on.
    intr17(-1);
    EXPECT_EQ(dseg.traps, 0xFFFFFFFFu);
}

TEST_F(Errors, AbortLeavesTheErrorNumberAlone)
{
    // A number put there beforehand, so that a change made by the abort would show.
    dseg.errnum = 9;
    try {
        intr16();
    } catch (const AppUnwind& u) {
        EXPECT_EQ(u.kind(), AppUnwind::Kind::Abort);
        EXPECT_EQ(u.result(), AbortStatus);
    }
    EXPECT_EQ(dseg.errnum, 9);
}

TEST_F(Errors, MessageTable)
{
    EXPECT_STREQ(em0, "\a\r\nRUN-TIME ERROR ");
    const char* texts[15] = {": DIV BY 0",   ": OUT OF MEMORY",  ": I/O",         ": BAD OPCODE",
                             ": BAD INTRINSIC", ": DIV BY 0.0",  ": OVERFLOW",    ": UNDERFLOW",
                             ": FIX OVERFLOW", ": SQRT < 0.0",   ": LOG <= 0.0",  ": EXP OVERFLOW",
                             ": OVERFLOW",   ": ATAN2(0.0,0.0)", ": VIDEO MODE"};
    // The table counts from 0, so the text of error n is at n - 1.
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ(errmsg[i], texts[i]) << "error " << i + 1;
}

TEST_F(Errors, ReportIsWrittenInOneWriteThroughTheConsole)
{
    term().termios.c_oflag = 0;   // no output processing: the bytes as written
    dseg.nowdev = 6;
    struct Case {
        int32_t n;
        std::string report;
    };
    const Case cases[] = {
        {3, "\a\r\nRUN-TIME ERROR 3: I/O\r\n"},
        {1, "\a\r\nRUN-TIME ERROR 1: DIV BY 0\r\n"},
        {14, "\a\r\nRUN-TIME ERROR 14: ATAN2(0.0,0.0)\r\n"},
    };
    for (const auto& c : cases) {
        dseg.errnum = c.n;
        // The counter keeps running from case to case, so only the difference belongs to this
        // report.
        size_t before = term().writeCalls;
        reportError();
        std::string out = term().takeOutput();
        EXPECT_EQ(out, c.report);
        EXPECT_EQ(term().writeCalls - before, 1u);
        EXPECT_EQ(dseg.nowdev, 0);
    }
}

} // namespace
} // namespace rt::test
