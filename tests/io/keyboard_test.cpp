#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/base/unwind.h"
#include "runtime/io/keyboard.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_event_keyboard.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class KeyboardTest : public SimMachine {
protected:
    // Keys arrive in bursts, as from a real keyboard: a key's whole escape sequence at once,
    // the next key only when the run-time has read everything before it. Once the bursts are
    // used up reads see end of input; a reader that keeps reading past it fails the test
    // instead of hanging.
    void typeInBursts(std::vector<std::string> bursts)
    {
        auto queue = std::make_shared<std::deque<std::string>>(bursts.begin(), bursts.end());
        auto starved = std::make_shared<int>(0);
        term().onStarved = [this, queue, starved] {
            if (!queue->empty()) {
                term().type(queue->front());
                queue->pop_front();
            } else if (++*starved > 50) {
                throw std::runtime_error("the reader kept reading past the end of input");
            }
        };
    }

    std::vector<int32_t> readChin0(size_t n)
    {
        std::vector<int32_t> got;
        for (size_t i = 0; i < n; ++i)
            got.push_back(chin0());
        return got;
    }
};

TEST_F(KeyboardTest, LineInputEditsAndEchoes)
{
    typeInBursts({"1", "2", "\x7f", "3", "\r"});
    EXPECT_EQ(readChin0(3), (std::vector<int32_t>{'1', '3', 0x0D}));
    // Echo: 1 2, erase (back space, space, back space), 3, CR, then the line feed that
    // output processing sends as CR LF.
    EXPECT_EQ(term().takeOutput(), "12\b \b3\r\r\n");
    EXPECT_EQ(dseg.penx, 0);
    EXPECT_EQ(dseg.peny, 16);
    EXPECT_EQ(dseg.lastch, 0x0D);
}

TEST_F(KeyboardTest, LineEchoOfControlBytesAndTheirErasure)
{
    struct Case {
        std::vector<std::string> keys;
        std::vector<int32_t> line;
        std::string echo;
    };
    const Case cases[] = {
        {{"\x01", "\r"}, {0x01, 0x0D}, "^A\r\r\n"},
        {{"\x01", "\x7f", "x", "\r"}, {'x', 0x0D}, "^A\b\b  \b\bx\r\r\n"},
        {{"\x7f", "a", "\n"}, {'a', 0x0A}, "a\r\n"},          // back space on an empty line is ignored
        {{"\t", "\r"}, {0x09, 0x0D}, "\t\r\r\n"},
        {{"a", "\t", "\x7f", "\r"}, {'a', 0x0D}, "a\t\b\b\b\b\b\b\b\r\r\n"},
        {{"\xe9", "\r"}, {0xE9, 0x0D}, "\xe9\r\r\n"},
        {{"\x1b[A", "a", "\r"}, {'a', 0x0D}, "a\r\r\n"},     // a cursor key and its scan code are dropped
        {{"\x1b[24~", "a", "\r"}, {'a', 0x0D}, "a\r\r\n"},   // an unknown sequence loses no key
        {{"\x1b", "a", "\r"}, {0x1B, 'a', 0x0D}, "^[a\r\r\n"},
        {{}, {0x1A}, "\x1a\r\n"},                               // end of input ends the line
    };
    for (const Case& k : cases) {
        openi0();
        typeInBursts(k.keys);
        EXPECT_EQ(readChin0(k.line.size()), k.line) << k.echo;
        EXPECT_EQ(term().takeOutput(), k.echo);
    }
}

// The cursor column on a terminal with a tab stop every 8 columns after it shows `out`.
int32_t cursorColumn(int32_t column, const std::string& out)
{
    for (char c : out) {
        if (c == '\b')
            column = std::max(column - 1, 0);
        else if (c == '\t')
            column = (column / 8 + 1) * 8;
        else if (c == '\r')
            column = 0;
        else
            ++column;
    }
    return column;
}

TEST_F(KeyboardTest, ErasingATabPutsTheCursorWhereTheTabBegan)
{
    const std::string bs = "\x7f";
    struct Case {
        int32_t start;   // the console writer's column when the line begins
        std::vector<std::string> keys;
        int32_t column;   // where the cursor must be after the keys
    };
    const Case cases[] = {
        {0, {"\t"}, 8},
        {5, {"\t"}, 8},
        {5, {"a", "b", "c", "\t"}, 16},
        {0, {"\t", bs}, 0},
        {0, {"a", "b", "\t", bs}, 2},
        {5, {"\t", bs}, 5},
        {13, {"\t", bs}, 13},
        {0, {"\x01", "\t", bs}, 2},   // after a caret pair
        {0, {"a", "\t", "\t", bs, bs}, 1},
        {3, {"\t", "x", bs, bs}, 3},
        {0, {"a", "b", "c", "d", "e", "f", "g", "h", "\t", bs}, 8},   // a tab on a stop is a whole stop
        {6, {"a", "\t", "\x01", bs, bs}, 7},
        {2, {"\t", "\t", bs, "y", bs, bs}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "from column " << k.start << ", key " << k.keys.size());
        openi0();
        dseg.penx = k.start * 8;
        std::vector<std::string> keys = k.keys;
        keys.push_back("\n");
        typeInBursts(keys);
        (void)chin0();
        std::string out = term().takeOutput();
        ASSERT_EQ(out.substr(out.size() - 2), "\r\n");   // the line feed's own echo
        EXPECT_EQ(cursorColumn(k.start, out.substr(0, out.size() - 2)), k.column);
    }
}

TEST_F(KeyboardTest, LineHoldsAtMost127Bytes)
{
    std::vector<std::string> keys(130, "x");
    keys.push_back("\x01");
    keys.push_back("\r");
    typeInBursts(keys);
    EXPECT_EQ(readChin0(127), std::vector<int32_t>(127, 'x'));
    EXPECT_EQ(dseg.kbbufsiz, 127);
    EXPECT_EQ(dseg.kbbuf[127], 0x0D) << "bytes past the limit only overwrite the last slot";
    // Past the limit nothing is echoed except a control byte's caret; the line feed still is.
    EXPECT_EQ(term().takeOutput(), std::string(127, 'x') + "^\r\n");
    EXPECT_EQ(chin0(), 0x1A) << "the terminator past the limit was not delivered";
}

TEST_F(KeyboardTest, OpeningDeviceZeroDropsTheRestOfTheLineAndTypeAhead)
{
    term().type("ab\r");
    EXPECT_EQ(chin0(), 'a');
    term().type("zz");
    openi0();
    EXPECT_EQ(term().input.size(), 0u);
    term().type("c\r");
    EXPECT_EQ(chin0(), 'c');
}

TEST_F(KeyboardTest, SingleKeysAndKeyCodes)
{
    struct Case {
        std::string key;
        std::vector<int32_t> device1;   // what device 1 delivers
        int32_t code;                   // what operation 89 returns
    };
    const Case cases[] = {
        {"a", {'a'}, 'a'},
        {"\x7f", {0x08}, 0x08},
        {"\x1b[A", {0, 0x48}, -72},
        {"\x1b[B", {0, 0x50}, -80},
        {"\x1b[D", {0, 0x4B}, -75},
        {"\x1b[C", {0, 0x4D}, -77},
        {"\x1b[[A", {0, 0x3B}, -59},
        {"\x1b[17~", {0, 0x40}, -64},
        {"\x1b[34~", {0, 0x5B}, -91},
        {"\x1bq", {0, 0x10}, -16},
        {"\x1b[24~", {0}, 0},          // not in the table
        {"\x1b", {0x1B}, 0x1B},        // a lone Escape
        {std::string("\x1b\0", 2), {0}, 0},   // an empty entry of the table matches nothing
        {"", {0x1A}, 0},               // end of input
    };
    for (const Case& k : cases) {
        typeInBursts({k.key});
        std::vector<int32_t> got;
        for (size_t i = 0; i < k.device1.size(); ++i)
            got.push_back(chin1());
        EXPECT_EQ(got, k.device1) << "device 1, key " << k.key;
        EXPECT_EQ(intr33(), 0) << "left over after " << k.key;

        typeInBursts({k.key});
        EXPECT_EQ(intr89(), k.code) << "operation 89, key " << k.key;
        EXPECT_EQ(intr33(), 0) << "left over after " << k.key;
    }
}

TEST_F(KeyboardTest, PauseWaitsForTheNextKeyAndSwallowsIt)
{
    typeInBursts({"\x1b[P", "k", "z"});
    EXPECT_EQ(chin1(), 0);
    EXPECT_EQ(chin1(), 'z');

    typeInBursts({"\x1b[P", "\x1b[A", "z"});
    EXPECT_EQ(chin1(), 0);
    EXPECT_EQ(dseg.scancode, 0) << "the swallowed key's scan code is dropped";
    EXPECT_EQ(chin1(), 'z');

    typeInBursts({"\x1b[P", "k", "z"});
    EXPECT_EQ(intr89(), 0);
    EXPECT_EQ(intr89(), 'z');
}

TEST_F(KeyboardTest, ControlC)
{
    term().type("\x03");
    EXPECT_THROW(chin1(), AppUnwind);
    term().type("\x03");
    EXPECT_THROW(chin0(), AppUnwind);
    EXPECT_EQ(dseg.ctcflag, 0);

    intr75(1);
    EXPECT_EQ(dseg.cinflag, -1);
    term().type("\x03");
    EXPECT_EQ(chin1(), 3);
    EXPECT_EQ(intr76(), -1);
    EXPECT_EQ(intr76(), 0);

    intr75(0);
    term().type("\x03");
    EXPECT_EQ(intr89(), 3) << "operation 89 neither aborts nor captures";
    EXPECT_EQ(dseg.ctcflag, 0);
}

TEST_F(KeyboardTest, KeyWaitingCostsOneRequestAndCountsAPendingScanCode)
{
    size_t before = sim().calls.count(SimCallKind::Ioctl, "/dev/tty");
    EXPECT_EQ(intr33(), 0);
    EXPECT_EQ(sim().calls.count(SimCallKind::Ioctl, "/dev/tty"), before + 1);
    term().type("x");
    EXPECT_EQ(intr33(), -1);
    EXPECT_EQ(sim().calls.back().request, lx::FionRead);
    (void)readstd();

    term().type("\x1b[A");
    EXPECT_EQ(chin1(), 0);
    EXPECT_EQ(intr33(), -1) << "the scan code is still to come";
    openi1();
    EXPECT_EQ(intr33(), 0) << "opening device 1 drops it";
}

TEST_F(KeyboardTest, KeyCodeReadBesideAPendingScanCodeEnds)
{
    typeInBursts({"\x1b[A", "\x1b"});
    EXPECT_EQ(chin1(), 0);   // 0x48 now waits for the next device-1 read
    EXPECT_EQ(intr89(), 0x1B) << "only bytes on the terminal belong to the sequence";
    EXPECT_EQ(chin1(), 0x48);
}

TEST_F(KeyboardTest, PushedByteIsReadBack)
{
    EXPECT_EQ(intr96(0x141), 0x141);
    EXPECT_EQ(sim().calls.back().request, lx::TiocSti);
    EXPECT_EQ(readstd(), 0x41);

    term().tiocstiAllowed = false;
    EXPECT_EQ(intr96('q'), 'q') << "the argument comes back whatever the request's answer";
    EXPECT_EQ(term().input.size(), 0u);
}

class HeldKeysTest : public SimMachine {
protected:
    void SetUp() override
    {
        SimMachine::SetUp();
        sim().addDevice("/dev/input/event0", kbd);
        dseg.kdfd = os().open("/dev/input/event0", O_RDONLY);
        ASSERT_GE(dseg.kdfd, 0);
    }
    std::shared_ptr<SimEventKeyboard> kbd = std::make_shared<SimEventKeyboard>();
};

TEST_F(HeldKeysTest, KeysShiftAndLocks)
{
    struct Case {
        uint8_t shift, leds;
        std::vector<int> held;
        uint32_t want;
    };
    const Case cases[] = {
        {0, 0, {}, 0},
        {0x01, 0x04, {}, 0x41},                 // Shift, Caps Lock on bit 6
        {0xF0, 0x07, {}, 0xF0},                 // the lock bits land over the left/right shifts
        {0, 0, {106, 108, 105, 103}, 0xF00},    // right, down, left, up
        {0, 0, {38, 37, 36, 23}, 0xF000},       // L K J I
        {0, 0, {32, 31, 30, 17}, 0xF0000},      // D S A W
        {0x04, 0, {1, 103, 2, 127}, 0x80000804u},   // Control, Escape, up; keys off the table are not reported
    };
    for (const Case& k : cases) {
        term().shiftState = k.shift;
        term().ledState = k.leds;
        kbd->keyBits.fill(0);
        for (int code : k.held)
            kbd->press(code);
        EXPECT_EQ(static_cast<uint32_t>(intr93()), k.want);
    }

    std::vector<unsigned long> requests;
    for (const auto& c : sim().calls)
        if (c.kind == SimCallKind::Ioctl)
            requests.push_back(c.request);
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<unsigned long>(requests.end() - 3, requests.end()),
              (std::vector<unsigned long>{lx::TiocLinux, lx::KdGkbLed, lx::EviocGKey16}));
}

TEST_F(HeldKeysTest, OffAVirtualConsoleOnlyKeyBitsRemain)
{
    term().virtualConsole = false;
    term().shiftState = 0x0F;
    term().ledState = 0x07;
    kbd->press(103);
    EXPECT_EQ(intr93(), 0x800);
}

TEST_F(HeldKeysTest, FailedKeyMapReadKeepsTheLastOne)
{
    int fd = dseg.kdfd;
    dseg.kdfd = -1;
    kbd->press(30);
    EXPECT_EQ(intr93(), 0) << "no map was ever read";
    dseg.kdfd = fd;
    EXPECT_EQ(intr93(), 1 << 18);
    dseg.kdfd = -1;
    kbd->release(30);
    EXPECT_EQ(intr93(), 1 << 18);
}

TEST(ScanCodeTable, SequencesAfterEscape)
{
    struct Case {
        uint32_t word;
        int32_t code;
    };
    const Case cases[] = {
        {'q', 0x10}, {'p', 0x19}, {'a', 0x1E}, {'l', 0x26}, {'z', 0x2C}, {'m', 0x32},
        {0x5B5B41, 0x3B}, {0x5B5B45, 0x3F}, {0x5B31377E, 0x40}, {0x5B32317E, 0x44},
        {0x5B50, 0x45}, {0x5B317E, 0x47}, {0x5B41, 0x48}, {0x5B357E, 0x49}, {0x5B44, 0x4B},
        {0x5B47, 0x4C}, {0x5B43, 0x4D}, {0x5B347E, 0x4F}, {0x5B42, 0x50}, {0x5B367E, 0x51},
        {0x5B327E, 0x52}, {0x5B337E, 0x53}, {0x5B32357E, 0x54}, {0x5B33347E, 0x5B},
        {0, 0}, {0x5B32347E, 0}, {'Q', 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(scanCodeFor(k.word), k.code) << std::hex << k.word;
}

TEST_F(KeyboardTest, SequenceWordKeepsTheLastFourBytes)
{
    term().type("9[17~");
    EXPECT_EQ(getscan(), 0x40);
    EXPECT_EQ(term().input.size(), 0u);
}

// Keys whose bytes are all waiting at once, as when keys are pressed faster than the
// program polls: each escape sequence ends at a whole entry of the table, or before the next
// ESC, and the rest waits for the next read. Operation 89 and device 1 read the same keys.
TEST_F(KeyboardTest, KeysThatArriveTogetherAreReadOneByOneInOrder)
{
    struct Case {
        std::string waiting;
        std::vector<int32_t> codes;   // operation 89, one call a key
    };
    const Case cases[] = {
        {"\x1b[C\x1b[C", {-77, -77}},
        {"\x1b[C\x1b[D\x1b[A", {-77, -75, -72}},
        {"\x1b[B\x1b[B\x1b[B\x1b[B", {-80, -80, -80, -80}},
        {"\x1b[Ca", {-77, 'a'}},
        {"\x1b[A+\r", {-72, '+', '\r'}},
        {"\x1b[C\x1b", {-77, 0x1B}},                  // an arrow, then the Escape key alone
        {"\x1b\x1b", {0x1B, 0x1B}},                    // the Escape key twice
        {"\x1b\x1b[A", {0x1B, -72}},
        {"\x1b[[A\x1b[17~\x1b[34~", {-59, -64, -91}},   // F1, F6, shifted F8
        {"\x1b[3~x", {-0x53, 'x'}},                    // Delete, then a letter
        {"\x1bqw", {-0x10, 'w'}},                      // Alt-Q, then a letter
        {"\x1b[24~\x1b[C", {0, -77}},                  // a sequence not in the table loses no key
        {"\x1b[Pk\x1b[A", {0, -72}},                   // Pause swallows the next key only
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.waiting));
        term().type(k.waiting);
        std::vector<int32_t> codes;
        while (intr33() != 0 && codes.size() < 10)
            codes.push_back(intr89());
        EXPECT_EQ(codes, k.codes) << "operation 89";

        // Device 1: 0 and the scan code for a key with a sequence, the byte for any other.
        std::vector<int32_t> device1;
        for (int32_t code : k.codes) {
            if (code <= 0)
                device1.push_back(0);
            if (code != 0)
                device1.push_back(code < 0 ? -code : code);
        }
        term().type(k.waiting);
        std::vector<int32_t> got;
        while (intr33() != 0 && got.size() < 20)
            got.push_back(chin1());
        EXPECT_EQ(got, device1) << "device 1";
    }
}

} // namespace
} // namespace rt::test
