// Number text on device 8: what each writer produces and what each reader takes, down to
// the character that ends a number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/files.h"
#include "runtime/io/number_text.h"
#include "tests/support/sim_machine.h"

namespace rt {
namespace {

// The tests share device 8 as a scratch buffer. A reader test calls feed(), then the reader, then
// rest(), so that what rest() returns shows exactly how far the reader went. A writer test passes
// a lambda to output(). Device 8 keeps only the last 255 bytes, so the texts used here must stay
// shorter than that.
class NumberTextTest : public test::SimMachine {
protected:
    // Device 8 emptied, given `bytes` and opened for reading.
    static void feed(const std::string& bytes)
    {
        // Opening for output empties the device, so nothing left by an earlier case comes ahead of
        // these bytes.
        intr14(8);
        // Taken as unsigned so that a byte of 0x80 or more would not reach intr8 as a negative
        // number.
        for (unsigned char c : bytes)
            intr8(8, c);
        intr13(8);
    }
    // The bytes device 8 still has to deliver.
    static std::string rest()
    {
        std::string s;
        for (int32_t c = intr7(8); c != EOF_CHAR; c = intr7(8))
            s += static_cast<char>(c);
        return s;
    }
    // What `write` puts on device 8.
    template <class Write>
    static std::string output(Write write)
    {
        intr14(8);
        write();
        // Opening for input puts the read position at the oldest byte held, which is the first one
        // `write` produced.
        intr13(8);
        return rest();
    }
};

TEST_F(NumberTextTest, DecimalOutput)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-17, "-17"}, {1000, "1000"},
        {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    for (auto [n, want] : cases)
        EXPECT_EQ(output([n] { intr11(8, n); }), want) << n;
    EXPECT_EQ(dseg.nowdev, 8);
}

TEST_F(NumberTextTest, DecimalInput)
{
    struct Case {
        const char* in;
        int32_t want;
        const char* left;   // what is still unread afterwards
    };
    // The character that ends a number is consumed with it: "12a" leaves nothing and "12aX" leaves
    // only X. Underscores are skipped, even between the sign and the first digit, but another
    // character there drops the sign, so "-_5" is -5 and "-x5" is 5. Values wrap at 32 bits:
    // 4294967297 is 2^32 + 1 and reads as 1.
    const Case cases[] = {
        {"12a", 12, ""},          {"12aX", 12, "X"},       {"", 0, ""},
        {"-12 ", -12, ""},        {"1_000,5", 1000, "5"},  {"-_5", -5, ""},
        {"-x5", 5, ""},           {"- 5", 5, ""},          {"--5", 5, ""},
        {"_-5", -5, ""},          {"abc", 0, ""},          {"-", 0, ""},
        {"  42\r", 42, ""},       {"2147483648", -2147483647 - 1, ""},
        {"4294967297", 1, ""},    {"-2147483648", -2147483647 - 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        feed(c.in);
        EXPECT_EQ(intr10(8), c.want);
        EXPECT_EQ(rest(), c.left);
    }
}

TEST_F(NumberTextTest, TheEndingCharacterCanBeReadAgain)
{
    feed("12a34");
    EXPECT_EQ(intr10(8), 12);
    EXPECT_EQ(dseg.lastch, 'a');
    // The reader has already taken the 'a' off the device. This call makes the next intr7 deliver
    // it once more, after which reading goes on with "34".
    intr83();
    EXPECT_EQ(intr7(8), 'a');
    EXPECT_EQ(intr10(8), 34);
}

TEST_F(NumberTextTest, HexDigitCount)
{
    // Counts 0, 4 and 16 are stored as given; 17 and the negative ones become 1.
    const std::pair<int32_t, int32_t> cases[] = {{17, 1}, {16, 16}, {-1, 1}, {0, 0}, {4, 4}, {-2147483647 - 1, 1}};
    for (auto [count, want] : cases) {
        intr104(count);
        EXPECT_EQ(dseg.hexdigits, want) << count;
    }
}

TEST_F(NumberTextTest, HexOutput)
{
    struct Case {
        int32_t digits;
        int32_t n;
        const char* want;
    };
    // The count is a minimum: shorter numbers get leading zeros, longer ones are not cut, so
    // 0x12345 with 2 digits still prints five. The number is taken as unsigned 32 bits, which is
    // why -1 with 16 digits has eight zeros before the Fs instead of a sign extension.
    const Case cases[] = {
        {8, 0x1A, "0000001A"}, {4, 0x1A, "001A"},   {1, 0x1A, "1A"},
        {0, 0x1A, "1A"},       {0, 0, "0"},         {1, 0, "0"},
        {16, 0x1A, "000000000000001A"},             {16, -1, "00000000FFFFFFFF"},
        {8, -1, "FFFFFFFF"},   {2, 0x12345, "12345"}, {1, static_cast<int32_t>(0xABCDEF09u), "ABCDEF09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        intr104(c.digits);
        EXPECT_EQ(output([&] { intr27(8, c.n); }), c.want);
    }
}

TEST_F(NumberTextTest, HexInput)
{
    struct Case {
        const char* in;
        int32_t want;
        const char* left;
    };
    // Eight digits fill the result, and the reader then stops without taking another character:
    // "123456789" leaves the 9, and the underscore form leaves "_9". A shorter number does consume
    // the character that ends it, as the g in "12_3gX". A minus sign is skipped like other leading
    // text.
    const Case cases[] = {
        {"12_3gX", 0x123, "X"},     {"123456789", 0x12345678, "9"},
        {"ffffffff", -1, ""},       {"zz1f x", 0x1F, "x"},
        {"-7", 7, ""},              {"aBcD", 0xABCD, ""},
        {"", 0, ""},                {"xyz", 0, ""},
        {"1_2_3_4_5_6_7_8_9", 0x12345678, "_9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        feed(c.in);
        EXPECT_EQ(intr26(8), c.want);
        EXPECT_EQ(rest(), c.left);
    }
}

TEST_F(NumberTextTest, RealOutput)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t f1, f2;
        double x;
        const char* want;
    };
    // A positive f1 gives fixed point with at least f1 characters before the point, sign and
    // padding included; 0 gives the exponent layout and -1 the engineering one, whose exponent is
    // a multiple of three. The exponent must fit the rounded digits: 9.9999999 becomes
    // 1.00000E+001, not 10.00000E+000. Digits beyond the 15th print as zeros, as in
    // 123456789012346000.
    const Case cases[] = {
        // Fixed point.
        {5, 5, 3.14159265, "    3.14159"},
        {5, 5, 0.5, "    0.50000"},
        {5, 5, -2.5, "   -2.50000"},
        {5, 5, 0.0, "    0.00000"},
        {5, 5, -0.0, "    0.00000"},
        {5, 5, 123456.0, "123456.00000"},
        {5, 5, 99.9999999, "  100.00000"},
        {5, 5, 0.9999999, "    1.00000"},
        {5, 0, 2.6, "    3"},
        {5, 0, 2.5, "    2"},
        {5, 0, 0.2, "    0"},
        {20, 2, 123456789012345678.0, "  123456789012346000.00"},
        {1, 2, -12.5, "-12.50"},
        // Exponent.
        {0, 5, 12345.678, " 1.23457E+004"},
        {0, 5, 9.9999999, " 1.00000E+001"},
        {0, 5, 0.0, " 0.00000E+000"},
        {0, 5, 0.00012, " 1.20000E-004"},
        {0, 5, -1.0, "-1.00000E+000"},
        {0, 2, 1e300, " 1.00E+300"},
        {0, 0, 7.0, " 7E+000"},
        // Engineering.
        {-1, 5, 12345.678, "  12.34568E+003"},
        {-1, 5, 999.99999999, "   1.00000E+003"},
        {-1, 3, 0.00012, " 120.000E-006"},
        {-1, 3, -5.0, "  -5.000E+000"},
        // Neither width nor layout for these.
        {5, 5, std::nan(""), "NAN"},
        {0, 5, -inf, "-INF"},
        {20, 5, inf, "INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f1 << "," << c.f2 << " " << c.want);
        intr52(c.f1, c.f2);
        EXPECT_EQ(output([&] { intr48(8, c.x); }), c.want);
    }
}

// A negative count of digits after the point rounds the fixed layout to tens (-1), hundreds
// (-2) and so on; the exponent and engineering layouts take it as 0.
TEST_F(NumberTextTest, NegativeDigitCountsRoundToTensHundredsAndSoOn)
{
    struct Case {
        int32_t f1, f2;
        double x;
        const char* want;
    };
    // For example, 123456789 with -4 is rounded to whole ten-thousands: 12345.6789 becomes 12346,
    // printed as 123460000 although f1 asks for only 2 characters. INT32_MIN is included because
    // its negation does not fit in 32 bits.
    const Case cases[] = {
        {5, -1, 3.0, "    0"},
        {5, -1, 12.0, "   10"},
        {5, -1, 17.0, "   20"},
        {5, -1, 7.0, "   10"},   // rounding makes a new leading digit
        {5, -1, 96.0, "  100"},
        {5, -1, 25.0, "   20"},   // a tie goes the way 2.5 goes with no digits after the point
        {5, -1, 0.4, "    0"},
        {5, -1, 0.0, "    0"},
        {5, -1, -12.0, "  -10"},
        {5, -1, -3.0, "   -0"},   // the sign stays, as for -0.4 with no digits after the point
        {5, 0, -0.4, "   -0"},
        {5, -1, 1234.5, " 1230"},
        {5, -2, 1260.0, " 1300"},
        {5, -2, 49.0, "    0"},
        {5, -2, 51.0, "  100"},
        {5, -3, 499.0, "    0"},
        {5, -3, 501.0, " 1000"},
        {5, -3, 3.0, "    0"},   // far below the place rounded to
        {2, -4, 123456789.0, "123460000"},
        {20, -2, 123456789012345678.0, "  123456789012346000"},
        {5, INT32_MIN, 3.0, "    0"},
        {0, -1, 3.0, " 3E+000"},
        {0, -2, 12345.678, " 1E+004"},
        {0, -1, 9.6, " 1E+001"},
        {-1, -1, 12345.678, "  12E+003"},
        {-1, -3, 999.9, "   1E+003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f1 << "," << c.f2 << " " << c.x);
        intr52(c.f1, c.f2);
        EXPECT_EQ(output([&] { intr48(8, c.x); }), c.want);
    }
}

// Rounding that carries into a new leading digit writes the carried value: a 1 and zeros,
// the exponent raised where the mantissa would reach 10 (1000 in the engineering layout).
// The values are exact ties (9.5) or clearly past one (9.96); the tables above hold the
// numbers that do not carry.
TEST_F(NumberTextTest, RoundingThatCarriesWritesTheCarriedValue)
{
    struct Case {
        int32_t f1, f2;
        double x;
        const char* want;
    };
    const Case cases[] = {
        // fixed
        {5, 0, 9.5, "   10"},
        {5, 0, -9.5, "  -10"},
        {5, 0, 99.7, "  100"},
        {5, 0, -999.5, "-1000"},
        {5, 0, 0.5, "    1"},
        {5, 0, -0.5, "   -1"},
        {5, 1, 9.96, "   10.0"},
        {5, 2, -99.999, " -100.00"},
        {2, 0, 99999.5, "100000"},   // wider than the field: written in full
        {5, -1, 95.0, "  100"},
        {5, -2, -9960.0, "-10000"},
        {5, -1, 99.0, "  100"},
        // exponent
        {0, 0, 9.5, " 1E+001"},
        {0, 0, -9.5, "-1E+001"},
        {0, 0, 95.0, " 1E+002"},
        {0, 0, 0.95, " 1E+000"},
        {0, 0, 0.00095, " 1E-003"},
        {0, 1, 99.97, " 1.0E+002"},
        {0, 3, -9.9996, "-1.000E+001"},
        {0, -1, 9.5, " 1E+001"},
        // engineering
        {-1, 0, 999.5, "   1E+003"},
        {-1, 0, -999.5, "  -1E+003"},
        {-1, 0, 99.7, " 100E+000"},
        {-1, 0, 9.5, "  10E+000"},
        {-1, 0, 0.9995, "   1E+000"},
        {-1, 2, 999999.5, "   1.00E+006"},
        {-1, 1, -9999.96, " -10.0E+003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f1 << "," << c.f2 << " " << c.x);
        intr52(c.f1, c.f2);
        EXPECT_EQ(output([&] { intr48(8, c.x); }), c.want);
    }
}

TEST_F(NumberTextTest, RealFormatStartsAt5And5)
{
    // Nothing has called intr52 yet, so these are the values the machine starts with.
    EXPECT_EQ(dseg.form1, 5);
    EXPECT_EQ(dseg.form2, 5);
    EXPECT_EQ(output([] { intr48(8, 1.0); }), "    1.00000");
}

TEST_F(NumberTextTest, RealInput)
{
    struct Case {
        const char* in;
        double want;
        const char* left;
    };
    // An e is consumed even when no exponent digits follow, so "2e" and "2e-" read as 2 and leave
    // nothing. Underscores are skipped in the exponent too: "12e0_3x" is 12e03. Exponents far out
    // of range end in infinity or zero.
    const Case cases[] = {
        {"1_000.5", 1000.5, ""},   {".5", 0.5, ""},          {"-1.5e-3", -0.0015, ""},
        {"--2", 2.0, ""},          {"3E+2", 300.0, ""},      {"2.5,X", 2.5, "X"},
        {"x7.25y", 7.25, ""},      {"", 0.0, ""},            {"-", 0.0, ""},
        {"2e", 2.0, ""},           {"2e-", 2.0, ""},         {"1e400", HUGE_VAL, ""},
        {"4.e1 ", 40.0, ""},       {"1e-999999999", 0.0, ""}, {"12e0_3x", 12000.0, ""},
        {"1e2147483647", HUGE_VAL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        feed(c.in);
        EXPECT_DOUBLE_EQ(intr47(8), c.want);
        EXPECT_EQ(rest(), c.left);
    }
}

TEST_F(NumberTextTest, ReadersStopOnABadDeviceWithTrapOff)
{
    // With every trap bit clear the failed reads return zero instead of unwinding, and the error
    // is left for intr22 to report.
    intr17(0);
    EXPECT_EQ(intr10(9), 0);
    EXPECT_EQ(intr26(9), 0);
    EXPECT_EQ(intr47(9), 0.0);
    EXPECT_EQ(intr22(), ErrIo);
}

} // namespace
} // namespace rt

namespace rt::test {
namespace {

using RealInputFromFile = SimMachine;

// More digits than a double holds make the value infinite before the exponent is applied;
// a huge negative exponent must then not take one division per unit of it.
TEST_F(RealInputFromFile, AMantissaBeyondTheDoubleRangeStaysInfiniteWhateverTheExponent)
{
    // The text is 333 bytes long. Device 8 would keep only the last 255, leaving 242 nines, a
    // finite number, so the test has to read from a file.
    writeFile("num.txt", std::string(320, '9') + "e-2000000000 ");
    const char name[] = "num.txt";
    int32_t fd = intr29(reinterpret_cast<const uint8_t*>(name), 0);
    ASSERT_GE(fd, 0);
    // Device 3 reads through the handle assigned here, so this must come before intr13(3) opens
    // the device.
    intr24(fd, 'I');
    intr13(3);
    EXPECT_EQ(intr47(3), HUGE_VAL);
}

} // namespace
} // namespace rt::test
