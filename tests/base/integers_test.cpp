#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/integers.h"
#include "runtime/base/unwind.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class Integers : public SimMachine {};

constexpr int32_t Min = INT32_MIN;
constexpr int32_t Max = INT32_MAX;

struct DivisionCase {
    int32_t dividend, divisor, quotient, remainder;
};

TEST_F(Integers, SignedDivisionTruncatesAndKeepsTheDividendsSign)
{
    // Min / -1 is the case a plain C++ division can't do: 2^31 doesn't fit in 32 bits, which is
    // undefined behaviour and a trap on x86. The operation must wrap instead, giving Min with
    // remainder 0.
    const DivisionCase cases[] = {
        {7, 2, 3, 1},       {7, -2, -3, 1},      {-7, 2, -3, -1},     {-7, -2, 3, -1},
        {0, 5, 0, 0},       {5, 7, 0, 5},        {-5, 7, 0, -5},      {7, 7, 1, 0},
        {100, 16, 6, 4},    {-100, 16, -6, -4},  {Max, 1, Max, 0},    {Max, -1, -Max, 0},
        {Min, 1, Min, 0},   {Min, -1, Min, 0},   {Min, 2, -1073741824, 0},
        {Min, Max, -1, -1}, {Max, Min, 0, Max},  {Min, Min, 1, 0},    {123456789, 1000, 123456, 789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dividend << " / " << c.divisor);
        // 12345 is no case's remainder, so a match below proves that the division stored its own
        // value. It is set again before sdivx, as sdiv has just left the right answer there.
        dseg.remain = 12345;
        SignedDivision d = sdiv(c.dividend, c.divisor);
        EXPECT_EQ(d.quotient, c.quotient);
        EXPECT_EQ(d.remainder, c.remainder);
        EXPECT_EQ(intr2(), c.remainder);
        dseg.remain = 12345;
        EXPECT_EQ(sdivx(c.dividend, c.divisor), c.quotient);
        EXPECT_EQ(dseg.remain, c.remainder);
    }
    // No case may record an error, not even the overflowing Min / -1.
    EXPECT_EQ(dseg.errnum, 0);
}

TEST_F(Integers, UnsignedDivisionUsesAll32Bits)
{
    struct Case {
        uint32_t dividend, divisor, quotient, remainder;
    };
    // Values with the top bit set show a signed division at once: 0xFFFFFFFF / 2 would be -1 / 2 =
    // 0, and 5 / 0xFFFFFFFF would be 5 / -1 = -5.
    const Case cases[] = {
        {0xFFFFFFFFu, 2, 0x7FFFFFFFu, 1}, {0x80000000u, 0x80000000u, 1, 0}, {5, 0xFFFFFFFFu, 0, 5},
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0x10000u, 0xFFFFu, 0xFFFFu}, {12, 12, 1, 0},
    };
    for (const auto& c : cases) {
        UnsignedDivision d = udiv(c.dividend, c.divisor);
        EXPECT_EQ(d.quotient, c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(d.remainder, c.remainder) << c.dividend << " / " << c.divisor;
    }
}

TEST_F(Integers, DivisionByZeroWithTheTrapOffGivesTheLargestQuotient)
{
    intr17(~1);   // every trap but that of error 1
    // The sign follows the dividend, with 0 counted as positive. The negative limit is -Max, not
    // Min, even when the dividend is Min.
    const DivisionCase cases[] = {{5, 0, Max, 0}, {-5, 0, -Max, 0}, {0, 0, Max, 0}, {Min, 0, -Max, 0}};
    for (const auto& c : cases) {
        dseg.remain = 99;
        EXPECT_EQ(sdivx(c.dividend, 0), c.quotient) << c.dividend;
        EXPECT_EQ(intr2(), 0);
        // Reading the error through intr22 also clears it, so the second call gives 0 and the next
        // case starts without an error.
        EXPECT_EQ(intr22(), ErrDivZero);
        EXPECT_EQ(intr22(), 0);
    }
}

TEST_F(Integers, DivisionByZeroWithTheTrapOnAbortsWithError1)
{
    try {
        sdivx(1, 0);
        FAIL() << "the division returned";
    } catch (const AppUnwind& u) {
        EXPECT_EQ(u.kind(), AppUnwind::Kind::Abort);
        EXPECT_EQ(u.result(), ErrDivZero);
    }
    // Unwinding doesn't clear the error number; it can still be read after the abort.
    EXPECT_EQ(dseg.errnum, ErrDivZero);
}

// A program may divide unsigned by 0 itself (signed division and operation 1 never do): the
// same error 1 as the signed division, and with its trap off the largest quotient.
TEST_F(Integers, UnsignedDivisionByZeroRaisesError1)
{
    intr17(~1);
    for (uint32_t dividend : {0u, 7u, 0xFFFFFFFFu}) {
        UnsignedDivision d = udiv(dividend, 0);
        EXPECT_EQ(d.quotient, 0xFFFFFFFFu) << dividend;
        EXPECT_EQ(d.remainder, 0u) << dividend;
        EXPECT_EQ(intr22(), ErrDivZero);
    }
    intr17(-1);
    EXPECT_THROW(udiv(1, 0), AppUnwind);
    EXPECT_EQ(dseg.errnum, ErrDivZero);
}

TEST_F(Integers, SmallOperations)
{
    struct Case {
        int32_t (*op)(int32_t);
        const char* name;
        int32_t in, out;
    };
    // Abs of Min stays Min because 2^31 has no 32-bit signed form. Swap exchanges the two bytes
    // within each 16-bit half, not all four. Sign extends the low byte and ignores the rest: 0x17F
    // keeps 0x7F and gives 127, 0xFF gives -1.
    const Case cases[] = {
        {intr0, "abs", -5, 5},           {intr0, "abs", 5, 5},          {intr0, "abs", 0, 0},
        {intr0, "abs", Min, Min},        {intr0, "abs", -Max, Max},
        {intr4, "swap", 0x11223344, 0x22114433}, {intr4, "swap", 0x1234, 0x3412},
        {intr4, "swap", static_cast<int32_t>(0xFF00FF01u), static_cast<int32_t>(0x00FF01FFu)},
        {intr5, "sign", 0x80, -128},     {intr5, "sign", 0x17F, 127},   {intr5, "sign", -1, -1},
        {intr5, "sign", 0x12345601, 1},  {intr5, "sign", 0xFF, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.op(c.in), c.out) << c.name << " " << c.in;
}

constexpr uint64_t All = UINT64_MAX;

TEST(WideIntegers, ProductsSumsAndQuotientsOn128Bits)
{
    struct Product {
        uint64_t a, b, hi, lo;
    };
    // The rows step over the places where partial products carry: (2^32 - 1)^2 still fits the low
    // word, 2^32 * 2^32 is the first to reach the high one, and All * All = 2^128 - 2^65 + 1 gives
    // the halves All - 1 and 1.
    const Product products[] = {
        {0, 0, 0, 0},
        {1, All, 0, All},
        {All, All, All - 1, 1},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFE00000001u},
        {uint64_t{1} << 32, uint64_t{1} << 32, 1, 0},
        {uint64_t{1} << 33, uint64_t{1} << 33, 4, 0},
        {0x123456789ABCDEF0u, 0x0FEDCBA987654321u, 0x0121FA00AD77D742u, 0x2236D88FE5618CF0u},
    };
    for (const Product& c : products) {
        const Wide w = mulWide(c.a, c.b);
        EXPECT_EQ(w.hi, c.hi) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(w.lo, c.lo) << std::hex << c.a << " * " << c.b;
    }

    struct Sum {
        Wide a;
        uint64_t b;
        Wide want;
    };
    const Sum sums[] = {
        {{5, 7}, 3, {5, 10}},
        {{0, All}, 1, {1, 0}},
        {{2, All - 1}, All, {3, All - 2}},
        {{All, All}, 1, {0, 0}},   // wraps at 2^128
    };
    for (const Sum& c : sums) {
        const Wide w = addWide(c.a, c.b);
        EXPECT_EQ(w.hi, c.want.hi) << std::hex << c.a.hi << ":" << c.a.lo << " + " << c.b;
        EXPECT_EQ(w.lo, c.want.lo) << std::hex << c.a.hi << ":" << c.a.lo << " + " << c.b;
    }

    struct Quotient {
        Wide n;
        uint64_t d, q;
    };
    // The quotient fits 64 bits exactly when the high word is below the divisor. Beyond that only
    // its low 64 bits remain, and a divisor of 0 gives All whatever the dividend.
    const Quotient quotients[] = {
        {{0, 100}, 7, 14},
        {{0, All}, 1, All},
        {{1, 0}, 2, uint64_t{1} << 63},
        {{All - 1, 1}, All, All},   // (2^64 - 1)^2 / (2^64 - 1)
        {{0x0123456789ABCDEFu, 0xFEDCBA9876543210u}, 0x1000000000000001u, 0x123456789ABCDEFEu},
        // The line set-up: round(minor * k / major) for distances of 2^33, as (2mk + M) / 2M.
        {{0x7, 0xFFFFFFFE00000000u}, uint64_t{1} << 34, 0x1FFFFFFFFu},
        {{1, 0}, 1, 0},             // 2^64 does not fit: its low 64 bits
        {{0, 5}, 0, All},
        {{3, 5}, 0, All},
    };
    for (const Quotient& c : quotients)
        EXPECT_EQ(divWide(c.n, c.d), c.q) << std::hex << c.n.hi << ":" << c.n.lo << " / " << c.d;
}

// Checked against each other on many values: q = n / d exactly when q * d <= n < q * d + d.
TEST(WideIntegers, QuotientTimesDivisorComesWithinTheDivisorOfTheDividend)
{
    auto below = [](Wide a, Wide b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); };
    uint64_t x = 0x9E3779B97F4A7C15u;
    // A xorshift step never turns a nonzero state into 0, and the fixed start gives the same
    // values on each run, so a failure can be repeated.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 20000; ++i) {
        // Divisors of every size, and dividends with a quotient that fits 64 bits.
        const uint64_t d = next() >> (next() % 64) | 1;
        // A high word below d means n < d * 2^64, which keeps the quotient within 64 bits. The OR
        // with 1 above keeps d from being 0 in this remainder.
        const Wide n{next() % d, next()};
        const uint64_t q = divWide(n, d);
        const Wide low = mulWide(q, d);
        // This catches a quotient that is too large, the next check one that is too small. Adding
        // d can't wrap, since (q + 1) * d is at most 2^64 * (2^64 - 1).
        ASSERT_FALSE(below(n, low)) << std::hex << n.hi << ":" << n.lo << " / " << d;
        ASSERT_TRUE(below(n, addWide(low, d)))
            << std::hex << n.hi << ":" << n.lo << " / " << d;
#ifdef __SIZEOF_INT128__
        // The checks above use mulWide to judge divWide, so the product is also compared with the
        // compiler's own where that type exists. The factors are held in 128 bits to keep the
        // multiplication from being cut to 64.
        const unsigned __int128 a = next(), b = next(), p = a * b;
        const Wide w = mulWide(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
        ASSERT_EQ(w.hi, static_cast<uint64_t>(p >> 64));
        ASSERT_EQ(w.lo, static_cast<uint64_t>(p));
#endif
    }
}

// The minimal standard generator computed the long way, in 64 bits.
int32_t nextSeed(int32_t seed) { return static_cast<int32_t>(static_cast<int64_t>(seed) * 48271 % 2147483647); }

TEST_F(Integers, RandomSequenceRestartsFromTheFixedSeed)
{
    EXPECT_EQ(intr1(0), 0);
    EXPECT_EQ(dseg.seed, 33049);
    // 33049 * 48271 = 1595308279 is still below 2^31 - 1, so the first step needs no reduction,
    // and its last digit is the result 9.
    EXPECT_EQ(intr1(10), 9);
    EXPECT_EQ(dseg.seed, 1595308279);
    int32_t second = intr1(10);
    EXPECT_EQ(second, 509837836 % 10);
    EXPECT_EQ(intr2(), second);   // the result comes from the signed division

    intr1(0);
    EXPECT_EQ(intr1(10), 9);
    EXPECT_EQ(intr1(10), second);
}

TEST_F(Integers, GeneratorMatchesTheLongMultiplicationOverTheWholeRange)
{
    // 44488 is (2^31 - 1) / 48271 rounded down, the last seed whose product needs no reduction. 1
    // and 2147483646 are the ends of the valid states.
    for (int32_t start : {1, 2, 44487, 44488, 1073741824, 2147483645, 2147483646}) {
        intr79(start);
        int32_t reference = start;
        for (int i = 0; i < 2000; ++i) {
            reference = nextSeed(reference);
            ASSERT_EQ(intr1(1000), reference % 1000) << "from " << start << " step " << i;
            ASSERT_EQ(dseg.seed, reference);
        }
    }
}

TEST_F(Integers, NegativeRangeReseedsFromTheClockFirst)
{
    sim().setClock(1700000000LL * 1000000 + 123457);
    // The expected seed is worked out from a reading of its own, so the clock must show the same
    // value here and inside intr1.
    int32_t clockSeed = (intr82() | 4) & 0x7FFFFFFF;
    int32_t r = intr1(-6);
    EXPECT_EQ(dseg.seed, nextSeed(clockSeed));
    EXPECT_EQ(r, nextSeed(clockSeed) % 6);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 6);
}

TEST_F(Integers, SeedSetting)
{
    intr79(0);
    EXPECT_EQ(dseg.seed, 1073741824);
    intr79(77);
    EXPECT_EQ(dseg.seed, 77);
    // Clock seeding keeps bit 2 set so that the seed is never 0, and bit 31 clear.
    sim().setClock(0x100000000LL * 3);   // the 32-bit clock reads 0
    ranint();
    EXPECT_EQ(dseg.seed, 4);
    // Bit 2 is already set here, so only the mask acts: 0xFFFFFFFE becomes 0x7FFFFFFE, the largest
    // valid state.
    sim().setClock(0xFFFFFFFELL);
    ranint();
    EXPECT_EQ(dseg.seed, 0x7FFFFFFE);
}

// Every multiple of 2^31 - 1 is the generator's state 0, which would give 0 for ever.
TEST_F(Integers, SeedsThatAreMultiplesOfTheModulusActLikeZero)
{
    auto sequence = [] {
        std::vector<int32_t> s;
        for (int i = 0; i < 8; ++i)
            s.push_back(intr1(1000000));
        return s;
    };
    intr79(0);
    const std::vector<int32_t> fromZero = sequence();
    // Without this, a generator stuck at 0 would pass all the comparisons below.
    ASSERT_NE(fromZero, std::vector<int32_t>(8, 0));

    // The last entry works out as 0xFFFFFFFB | 4 = 0xFFFFFFFF, masked to 0x7FFFFFFF, which is the
    // modulus itself.
    const std::function<void()> seedings[] = {
        [] { intr79(2147483647); },
        [] { intr79(-2147483647); },
        [this] { sim().setClock(0x7FFFFFFFLL); ranint(); },
        [this] { sim().setClock(0xFFFFFFFFLL); ranint(); },            // 0x7FFFFFFF after the mask
        [this] { sim().setClock(0x100000000LL * 5 + 0xFFFFFFFBLL); ranint(); },   // bit 2 made by the OR
    };
    for (size_t i = 0; i < std::size(seedings); ++i) {
        SCOPED_TRACE(testing::Message() << "seeding " << i);
        seedings[i]();
        EXPECT_EQ(sequence(), fromZero);
    }
    // The clock seeding of operation 1 with a negative range goes the same way.
    sim().setClock(0x7FFFFFFFLL);
    // With a range of 1 the result can only be 0, so the seed is what gets checked.
    intr1(-1);
    EXPECT_EQ(dseg.seed, nextSeed(0x40000000));
}

TEST_F(Integers, MicrosecondClockWrapsAt32Bits)
{
    sim().setClock(1700000000LL * 1000000 + 5);
    EXPECT_EQ(intr82(), static_cast<int32_t>(static_cast<uint32_t>(1700000000ULL * 1000000 + 5)));
    sim().setClock(0x100000000LL + 17);
    EXPECT_EQ(intr82(), 17);
    sim().setClock(0xFFFFFFFFLL);
    EXPECT_EQ(intr82(), -1);
}

TEST_F(Integers, BusyWaitReadsTheClockUntilTheCountHasPassed)
{
    // Every reading moves the virtual clock `step` us on, so the number of readings shows
    // where the wait stopped: at the first reading at least the count after the first.
    struct Case {
        int64_t start;
        int32_t count;
        int64_t step;
        int64_t readings;
    };
    const int64_t wrap = 0x100000000LL * 400000;   // the 32-bit clock reads 0 here
    const Case cases[] = {
        {1700000000LL * 1000000, 100, 7, 16},   // 15 x 7 = 105 is the first step past 100
        {1700000000LL * 1000000, 7, 7, 2},      {1700000000LL * 1000000, 8, 7, 3},
        {1700000000LL * 1000000, 0, 7, 1},      {1700000000LL * 1000000, -5, 7, 1},
        {wrap - 50, 100, 7, 16},                // the 32-bit clock wraps during the wait
        // The longest wait, read in steps that jump over its last microsecond: it ends at
        // 2^31 us instead of waiting for another turn of the 32-bit clock.
        {1700000000LL * 1000000, INT32_MAX, 1 << 20, 2049},
    };
    for (const auto& c : cases) {
        sim().autoAdvanceUs = c.step;
        sim().setClock(c.start);
        intr94(c.count);
        EXPECT_EQ(sim().clock() - c.start, c.readings * c.step) << "count " << c.count << " from " << c.start;
    }
}

TEST_F(Integers, DateAndTimeRecord)
{
    // 2024-03-05 14:07:09.42, a Tuesday (the simulated machine keeps universal time).
    sim().setClock(1709647629LL * 1000000 + 420000);
    DateTime* d = intr95();
    ASSERT_EQ(d, &dseg.dtime);
    // Years count from 1900 and weekdays from Sunday as 0; 420000 us is 42 hundredths. Comparing
    // raw bytes also fixes the order of the fields.
    const uint8_t expected[8] = {124, 3, 5, 14, 7, 9, 42, 2};
    EXPECT_EQ(0, std::memcmp(d, expected, 8));
    EXPECT_EQ(dseg.timet.tv_sec, 1709647629);
    EXPECT_EQ(dseg.timet.tv_usec, 420000);

    // The same record is filled again in place; hundredths are truncated.
    sim().setClock(1709647629LL * 1000000 + 999999 + 86400LL * 1000000 * 365);   // 2025-03-05, a Wednesday
    EXPECT_EQ(intr95(), d);
    // 999999 / 10000 gives 99, where rounding would make 100. The 365 days are 52 weeks and one
    // day, hence the next weekday.
    const uint8_t later[8] = {125, 3, 5, 14, 7, 9, 99, 3};
    EXPECT_EQ(0, std::memcmp(d, later, 8));
}

} // namespace
} // namespace rt::test
