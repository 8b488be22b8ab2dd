/*
 * Checks the table behind operations() and findOperation(): which numbers have a row, and whether
 * a call through a row's address behaves as that operation should. entry() turns a number into a
 * typed function pointer, and the CatalogueCalls tests use it on the simulated machine, looking at
 * results, dseg and terminal output. The last test collects the intrN calls in the viewer's
 * sources with callsIn() and looks each number up. The function types given to entry() are not
 * checked by the compiler, so they have to be kept in step with the operations by hand.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "runtime/top/catalogue.h"
#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// The numbers with no operation; every other number from 0 to 104 has one, and so has 255.
const std::set<int32_t> gaps = {28, 30, 31, 34, 35, 36, 37, 38, 67, 68, 105};

// The entry of operation n, cast back to the type its header declares.
template <typename F>
F entry(int32_t n)
{
    // ADD_FAILURE is used because the ASSERT macros need a function returning void.
    const Operation* op = findOperation(n);
    if (!op) {
        ADD_FAILURE() << "no operation " << n;
        return nullptr;
    }
    return reinterpret_cast<F>(op->address);
}

const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

TEST(Catalogue, NumbersAndGaps)
{
    // 255 is put in by hand because the loop stops at 105. With 11 gaps among 106 numbers, the
    // table must have 95 + 1 = 96 rows.
    std::set<int32_t> want{255};
    for (int32_t n = 0; n <= 105; ++n)
        if (!gaps.count(n))
            want.insert(n);

    std::set<int32_t> listed;
    // Starts below 0 so that operation 0 passes the strict comparison.
    int32_t previous = -1;
    for (const Operation& op : operations()) {
        EXPECT_GT(op.number, previous) << "in increasing order, each once";
        previous = op.number;
        listed.insert(op.number);
        EXPECT_EQ(std::string(op.entry), "intr" + std::to_string(op.number));
        EXPECT_NE(op.address, nullptr) << op.entry;
        EXPECT_GT(std::string(op.role).size(), 0u) << op.entry;
        // Compares addresses: the lookup must return the row inside the table that operations()
        // exposes, not a copy of it.
        EXPECT_EQ(findOperation(op.number), &op);
    }
    EXPECT_EQ(listed, want);
    for (int32_t n : gaps)
        EXPECT_EQ(findOperation(n), nullptr) << n;
    // The neighbours of both ranges, 0 to 105 and 255 alone.
    for (int32_t n : {-1, 106, 254, 256})
        EXPECT_EQ(findOperation(n), nullptr) << n;
}

// Calls through the table reach their owners' behaviour: a wrong row or an entry of the wrong
// operation shows here.
using CatalogueCalls = SimMachine;

TEST_F(CatalogueCalls, IntegersErrorsAndRestartFlag)
{
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(0)(-5), 5);
    // Operation 4 swaps the bytes within each 16-bit half. Operation 5 extends the sign of the low
    // byte: 0x1FF keeps 0xFF, which is -1.
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(4)(0x11223344), 0x22114433);
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(5)(0x1FF), -1);
    entry<void (*)(int32_t)>(25)(-1);
    EXPECT_EQ(entry<int32_t (*)()>(19)(), -1);
    // With no error trapped, the failed open returns -1 and is only recorded. Operation 22 then
    // hands out the code 3 and clears it, so the second call gives 0.
    entry<void (*)(int32_t)>(17)(0);
    EXPECT_EQ(dseg.traps, 0u);
    EXPECT_EQ(entry<int32_t (*)(const uint8_t*, int32_t)>(29)(bytes("missing"), 0), -1);
    EXPECT_EQ(entry<int32_t (*)()>(22)(), 3);
    EXPECT_EQ(entry<int32_t (*)()>(22)(), 0);

    // The clock is simulated. Operation 82 must advance by at least the 1000 that operation 94 is
    // told to wait; no upper limit is checked.
    sim().autoAdvanceUs = 7;
    int32_t t0 = entry<int32_t (*)()>(82)();
    entry<void (*)(int32_t)>(94)(1000);
    EXPECT_GE(entry<int32_t (*)()>(82)() - t0, 1000);
}

TEST_F(CatalogueCalls, Memory)
{
    resetHeap();
    // Operation 3 returns the old top and takes exactly the bytes asked for. Giving that address
    // to operation 21 moves the top back and so releases the 64 bytes.
    uint8_t* top = entry<uint8_t* (*)()>(20)();
    int32_t free0 = entry<int32_t (*)()>(18)();
    EXPECT_EQ(entry<uint8_t* (*)(int32_t)>(3)(64), top);
    EXPECT_EQ(entry<int32_t (*)()>(18)(), free0 - 64);
    entry<void (*)(uint8_t*)>(21)(top);
    EXPECT_EQ(entry<uint8_t* (*)()>(20)(), top);

    uint8_t* block = entry<uint8_t* (*)(int32_t)>(73)(4);
    ASSERT_NE(block, nullptr);
    // Argument order matters here: block, value, count for operation 101, and destination, source,
    // count for operation 100.
    entry<void (*)(uint8_t*, int32_t, int32_t)>(101)(block, 0x5A, 4);
    uint8_t copy[4] = {};
    entry<void (*)(uint8_t*, const uint8_t*, int32_t)>(100)(copy, block, 4);
    EXPECT_EQ(copy[3], 0x5A);
    // A resize may move the block, so the old pointer is replaced and must not be used again.
    block = entry<uint8_t* (*)(uint8_t*, int32_t)>(102)(block, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0x5A);
    entry<void (*)(uint8_t*)>(74)(block);
}

TEST_F(CatalogueCalls, DevicesNumbersAndConsole)
{
    entry<void (*)(int32_t, int32_t)>(8)(0, 'x');
    entry<void (*)(int32_t, int32_t)>(11)(0, -42);
    // Operation 104 sets two hex digits, so 0xA prints as 0A. Operation 52 sets three places
    // before the point and one after, so 2.25 prints as two spaces and 2.3.
    entry<void (*)(int32_t)>(104)(2);
    entry<void (*)(int32_t, int32_t)>(27)(0, 0xA);
    entry<void (*)(int32_t, int32_t)>(52)(3, 1);
    entry<void (*)(int32_t, double)>(48)(0, 2.25);
    // 0xC2 loses its high bit and prints as 0x42, the letter B.
    entry<void (*)(int32_t, const uint8_t*)>(12)(0, bytes("A\xc2"));
    entry<void (*)(int32_t, const uint8_t*)>(255)(0, bytes("z"));
    entry<void (*)(int32_t)>(9)(0);
    // Column 1 and row 2 count from 0, while the terminal's sequence counts from 1 and puts the
    // row first: 3;2.
    entry<void (*)(int32_t, int32_t)>(23)(1, 2);
    entry<void (*)(int32_t)>(88)(0);
    EXPECT_EQ(term().takeOutput(), "x-420A  2.3ABz\r\r\n\x1b[3;2H\x1b[?25l");

    term().type("7");
    EXPECT_EQ(entry<int32_t (*)()>(33)(), -1);
    EXPECT_EQ(entry<int32_t (*)()>(89)(), '7');
    // Nobody typed k: the character given to operation 96 is what the next read of device 1
    // returns, and operation 83 makes it come once more.
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(96)('k'), 'k');
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(7)(1), 'k');
    entry<void (*)()>(83)();
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(7)(1), 'k') << "read again";
    entry<void (*)(int32_t)>(75)(1);
    EXPECT_EQ(dseg.cinflag, -1);
    dseg.ctcflag = -1;
    EXPECT_EQ(entry<int32_t (*)()>(76)(), -1);

    // The space ends the number.
    term().type("12 ");
    EXPECT_EQ(entry<int32_t (*)(int32_t)>(10)(1), 12);
}

TEST_F(CatalogueCalls, Reals)
{
    EXPECT_EQ(entry<double (*)(int32_t)>(49)(3), 3.0);
    // 2.5 becomes 2, so halves are not rounded away from zero.
    EXPECT_EQ(entry<int32_t (*)(double)>(50)(2.5), 2);
    EXPECT_EQ(entry<double (*)(double)>(51)(-1.5), 1.5);
    EXPECT_EQ(entry<double (*)(double)>(53)(9.0), 3.0);
    EXPECT_EQ(entry<double (*)(double)>(54)(1.0), 0.0);
    EXPECT_EQ(entry<double (*)(double)>(55)(0.0), 1.0);
    EXPECT_EQ(entry<double (*)(double)>(56)(0.0), 0.0);
    EXPECT_DOUBLE_EQ(entry<double (*)(double, double)>(57)(1.0, 0.0), M_PI / 2);   // y, x
    EXPECT_EQ(entry<double (*)(double, double)>(58)(7.0, 3.0), 1.0);
    EXPECT_EQ(entry<double (*)(double)>(59)(100.0), 2.0);
    EXPECT_EQ(entry<double (*)(double)>(60)(0.0), 1.0);
    EXPECT_EQ(entry<double (*)(double)>(61)(0.0), 0.0);
    EXPECT_DOUBLE_EQ(entry<double (*)(double)>(62)(1.0), M_PI / 2);
    EXPECT_EQ(entry<double (*)(double)>(63)(1.0), 0.0);
    // A negative argument tells the two apart: operation 64 goes down to -2, operation 65 up to
    // -1.
    EXPECT_EQ(entry<double (*)(double)>(64)(-1.5), -2.0);
    EXPECT_EQ(entry<double (*)(double)>(65)(-1.5), -1.0);
    EXPECT_EQ(entry<double (*)(double, double)>(66)(2.0, 10.0), 1024.0);
}

TEST_F(CatalogueCalls, ScreenAndMouseRecords)
{
    EXPECT_EQ(entry<ScreenRecord* (*)()>(97)(), screenRecord());
    EXPECT_NE(entry<const uint8_t* (*)(int32_t)>(91)(0), nullptr);
    EXPECT_EQ(entry<int32_t (*)()>(85)(), 0) << "this machine has no mouse";
}

// The numbers N of every call "intrN(" in a source text.
std::set<int32_t> callsIn(const std::string& text)
{
    std::set<int32_t> found;
    // A plain text search, so names in comments and strings count too. "intr12 (" yields 12, while
    // "myintr5(" and "intr(" yield nothing.
    for (size_t at = text.find("intr"); at != std::string::npos; at = text.find("intr", at + 1)) {
        // The cast is needed because isalnum is undefined for negative char values.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
            continue;
        size_t end = at + 4;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        size_t paren = end;
        while (paren < text.size() && text[paren] == ' ')
            ++paren;
        if (end > at + 4 && paren < text.size() && text[paren] == '(')
            found.insert(std::stoi(text.substr(at + 4, end - at - 4)));
    }
    return found;
}

// The viewer calls operations only by numbers that have one.
TEST(Catalogue, ViewerCallsOnlyListedOperations)
{
    std::set<int32_t> used;
    for (const auto& e : std::filesystem::recursive_directory_iterator(TORUS_SOURCE_DIR "/viewer")) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path());
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        for (int32_t n : callsIn(text))
            used.insert(n);
    }
    // With an empty set the loop below would pass without checking anything.
    EXPECT_FALSE(used.empty()) << "the viewer's sources were not found";
    for (int32_t n : used)
        EXPECT_NE(findOperation(n), nullptr) << "the viewer calls operation " << n;
    // What the viewer is known to need.
    for (int32_t n : {3, 7, 8, 11, 12, 13, 17, 22, 23, 24, 29, 32, 33, 40, 45, 53, 56, 60, 81, 82, 85, 86, 87, 89, 90})
        EXPECT_NE(findOperation(n), nullptr) << n;
}

} // namespace
} // namespace rt::test
