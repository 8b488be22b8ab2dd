#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/io/console.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/number_text.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using ConsoleTest = SimMachine;

// Each escape sequence and each run of text reaches the terminal in one write, so that a
// program killed between two writes never leaves half a sequence for the console to finish
// with the next text.
TEST_F(ConsoleTest, EachSequenceAndEachTextIsOneWrite)
{
    sim().autoAdvanceUs = 1000;   // the bell's pause reads the clock
    const uint8_t message[] = {'A', ' ', 'm', 'o', 'u', 's', 'e' | 0x80};
    struct Case {
        const char* name;
        void (*write)(const uint8_t* message);
        std::string out;
        std::vector<size_t> writes;   // the bytes of each write call
    };
    const Case cases[] = {
        {"text", [](auto) { text("ab"); }, "ab", {2}},
        {"line end", [](auto) { crlf(); }, "\r\r\n", {2}},   // output processing adds a CR
        {"one byte", [](auto) { putcharnow(0x141); }, "A", {1}},   // only the low byte goes out
        {"cursor position", [](auto) { intr23(18, 5); }, "\x1b[6;19H", {7}},
        {"cursor shown", [](auto) { intr88(1); }, "\x1b[?25h", {6}},
        {"cursor hidden", [](auto) { intr88(0); }, "\x1b[?25l", {6}},
        {"form feed", [](auto) { conout(0x0C); }, "\x1b[2J\x1b[1;1H", {10}},
        {"a text on device 0", [](const uint8_t* m) { intr12(0, m); }, "A mouse", {7}},
        {"a text on device 1", [](auto) { intr255(1, reinterpret_cast<const uint8_t*>("\x0c" "ok")); },
         "\x1b[2J\x1b[1;1Hok", {12}},
        {"a number", [](auto) { intr11(0, -2147483647); }, "-2147483647", {11}},
        {"a real", [](auto) { intr52(5, 2); intr48(0, 3.25); }, "    3.25", {8}},
        {"a hexadecimal number", [](auto) { intr27(0, 0x1A); }, "0000001A", {8}},
        {"a line end on device 0", [](auto) { intr9(0); }, "\r\r\n", {2}},
        {"text around the bell", [](auto) { intr255(0, reinterpret_cast<const uint8_t*>("a\ab")); }, "ab", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t mark = sim().calls.mark();
        c.write(message);
        EXPECT_EQ(term().takeOutput(), c.out);
        std::vector<size_t> writes;
        for (const SimCall& call : sim().calls.since(mark))
            if (call.kind == SimCallKind::Write && call.path == "/dev/tty")
                writes.push_back(call.count);
        EXPECT_EQ(writes, c.writes);
    }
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
