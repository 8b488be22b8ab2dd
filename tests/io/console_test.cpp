#include <gtest/gtest.h>

#include "runtime/base/dseg.h"
#include "runtime/io/console.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using ConsoleTest = SimMachine;

TEST_F(ConsoleTest, EveryByteIsItsOwnWrite)
{
    text("ab");
    crlf();
    putcharnow(0x141);   // only the low byte goes out
    EXPECT_EQ(term().takeOutput(), "ab\r\r\nA");   // output processing sends the LF as CR LF
    EXPECT_EQ(term().writeCalls, 5u);
    EXPECT_EQ(sim().calls.count(SimCallKind::Write, "/dev/tty"), 5u);
}

TEST_F(ConsoleTest, WriterKeepsThePenInStepWithTheCursor)
{
    struct Case {
        int32_t c, penx, peny;
        const char* out;
        int32_t wantx, wanty;
    };
    const Case cases[] = {
        {'A', 16, 32, "A", 24, 32},
        {0x0D, 24, 32, "\r", 0, 32},
        {0x0A, 24, 32, "\r\n", 0, 48},   // the terminal's output processing adds the CR
        {0x09, 0, 0, "\t", 64, 0},
        {0x09, 70, 0, "\t", 128, 0},     // to the next multiple of 64
        {0x08, 0, 0, "\b", -8, 0},       // no lower bound
        {0x0C, 40, 48, "\x1b[2J\x1b[1;1H", 0, 0},   // form feed clears, and is not written itself
    };
    for (const Case& k : cases) {
        dseg.penx = k.penx;
        dseg.peny = k.peny;
        conout(k.c);
        EXPECT_EQ(term().takeOutput(), k.out) << "byte " << k.c;
        EXPECT_EQ(dseg.penx, k.wantx) << "byte " << k.c;
        EXPECT_EQ(dseg.peny, k.wanty) << "byte " << k.c;
    }
}

TEST_F(ConsoleTest, BellAndPauseOnlyWait)
{
    constexpr int64_t step = 10;   // the virtual clock moves on at every reading
    sim().autoAdvanceUs = step;
    struct Case {
        int32_t duration;   // 0: the bell through the console writer
        int64_t us;
    };
    for (const Case& k : {Case{0, 109850}, Case{3, 164775}, Case{-1, 0}}) {
        int64_t t0 = sim().clock();
        if (k.duration == 0)
            conout(0x07);
        else
            intr39(1, k.duration, 0x400);
        int64_t waited = sim().clock() - t0;
        EXPECT_GE(waited, k.us) << k.duration;
        EXPECT_LE(waited, k.us + 2 * step) << k.duration;
    }
    EXPECT_EQ(term().takeOutput(), "") << "no sound, and the bell is not written";
}

TEST_F(ConsoleTest, CursorPositionGoesThroughDeviceZero)
{
    dseg.nowdev = 3;
    intr23(18, 5);
    EXPECT_EQ(term().takeOutput(), "\x1b[6;19H");
    EXPECT_EQ(dseg.nowdev, 0);
    EXPECT_EQ(dseg.penx, 144);
    EXPECT_EQ(dseg.peny, 80);

    dseg.fontheight = 8;
    intr23(0, 2);
    EXPECT_EQ(term().takeOutput(), "\x1b[3;1H");
    EXPECT_EQ(dseg.peny, 16);
}

TEST_F(ConsoleTest, CursorVisibility)
{
    intr88(1);
    EXPECT_EQ(term().takeOutput(), "\x1b[?25h");
    intr88(0);
    EXPECT_EQ(term().takeOutput(), "\x1b[?25l");
}

} // namespace
} // namespace rt::test
