// Device dispatch: the device rows, the device-number rules, the re-read of the last
// character and the text writers. Device 8 (memory) makes every effect observable.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/unwind.h"
#include "runtime/io/console.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/files.h"
#include "runtime/io/keyboard.h"
#include "runtime/io/graphics_input.h"
#include "runtime/video/graphics_text.h"
#include "tests/support/sim_machine.h"

namespace rt {
namespace {

// Uses device 8 as the witness: a test fills it, runs a dispatch operation, then checks which
// bytes it holds. Both helpers call the device's own routines rather than the numbered operations,
// so looking at the contents does not disturb dseg.lastch, which some tests check afterwards.
class DispatchTest : public test::SimMachine {
protected:
    // Empties device 8, puts `bytes` in it and opens it for reading.
    static void feed(const std::string& bytes)
    {
        // Emptying has to come first and the rewind last, so that the next read delivers the first
        // byte of `bytes`.
        psopno();
        for (unsigned char c : bytes)
            psout(c);
        psopni();
    }
    // Everything device 8 holds, read from its oldest byte.
    static std::string contents()
    {
        // The rewind brings back bytes already read: after feed("ab") and one read the result is
        // still "ab". The device is left at its end.
        psopni();
        std::string s;
        // c stays an int32_t until it has been compared with EOF_CHAR. A stored byte equal to that
        // value would end the string early, so test data must not contain it.
        for (int32_t c = psin(); c != EOF_CHAR; c = psin())
            s += static_cast<char>(c);
        return s;
    }
};

TEST_F(DispatchTest, DeviceRowsNameTheirRoutines)
{
    // dumio is overloaded, and the pointer types pick the open or the write version for the
    // comparisons below.
    const OpenRoutine d0 = dumio;
    const ReadRoutine dr = dumioin;
    const WriteRoutine dw = dumio;
    // In each array the index is the device number.
    const OpenRoutine wantOpenIn[ndevices] = {openi0, openi1, d0, openi3, d0, d0, openi6, d0, psopni};
    const OpenRoutine wantOpenOut[ndevices] = {d0, d0, d0, openo3, d0, d0, openo6, d0, psopno};
    const ReadRoutine wantRead[ndevices] = {chin0, chin1, dr, chin3, dr, dr, chin6, dr, psin};
    const WriteRoutine wantWrite[ndevices] = {conout, conout, dw, chout3, dw, dw, chout6, dw, psout};
    const OpenRoutine wantClose[ndevices] = {d0, d0, d0, close3, d0, d0, d0, d0, d0};
    for (int d = 0; d < ndevices; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(devtbl[d].openit, wantOpenIn[d]);
        EXPECT_EQ(devtbl[d].openot, wantOpenOut[d]);
        EXPECT_EQ(devtbl[d].chint, wantRead[d]);
        EXPECT_EQ(devtbl[d].choutt, wantWrite[d]);
        EXPECT_EQ(devtbl[d].closet, wantClose[d]);
    }
}

TEST_F(DispatchTest, ConsoleDevicesThroughTheRows)
{
    // 0xEB is 'k' (0x6B) with the high bit set, which marks the last character and is stripped on
    // output.
    static const uint8_t ok[] = {'o', 0xEB};
    intr8(0x100, 'x');   // bit 8 of the device number is not looked at
    intr12(1, ok);
    EXPECT_EQ(term().takeOutput(), "xok");

    term().type("k");
    EXPECT_EQ(intr7(1), 'k');
    EXPECT_EQ(dseg.lastch, 'k');
    // Only one key was typed, so the second 'k' can come only from dseg.lastch.
    intr83();
    EXPECT_EQ(intr7(1), 'k');
    EXPECT_EQ(intr22(), 0);
}

TEST_F(DispatchTest, AbsentDevicesReadEndOfInputAndDiscardWrites)
{
    // The "q" on device 8 and the 'z' in lastch are markers that must survive every operation in
    // the loop.
    feed("q");
    dseg.lastch = 'z';
    for (int32_t d : {2, 4, 5, 7}) {
        SCOPED_TRACE(d);
        intr13(d);
        intr14(d);
        intr8(d, 'x');
        EXPECT_EQ(intr7(d), EOF_CHAR);
        intr15(d);
        EXPECT_EQ(dseg.nowdev, d);
    }
    EXPECT_EQ(dseg.lastch, 'z');   // only real devices record what they deliver
    EXPECT_EQ(intr22(), 0);
    EXPECT_EQ(contents(), "q");
}

// With trap 3 off, each case either reaches device 8 or raises error 3 and does nothing.
TEST_F(DispatchTest, DeviceNumberRules)
{
    enum Action { Read, Write, OpenIn, OpenOut, Close };
    struct Case {
        Action action;
        int32_t device;
        bool error;
    };
    // Writes ignore bits 8 and 9, so 0x308 means device 8 while 0x408 is refused. Opening for
    // output goes by the low byte: 0xFF08 gives 8, 0x109 gives 9 and fails. Reading, opening for
    // input and closing accept no extra bits.
    const Case cases[] = {
        {Write, 0x108, false},  {Write, 0x208, false}, {Write, 0x308, false}, {Write, 0x408, true},
        {Write, 9, true},       {Write, -1, true},     {OpenOut, 0x108, false}, {OpenOut, 0xFF08, false},
        {OpenOut, 0x109, true}, {OpenOut, -1, true},   {Read, 0x108, true},   {Read, 9, true},
        {Read, -8, true},       {OpenIn, 0x108, true}, {OpenIn, 9, true},     {Close, 0x108, true},
        {Close, 9, true},
    };
    // With the trap left on, the first refused number would unwind out of the loop instead of
    // leaving an error for intr22.
    intr17(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " device " << c.device);
        feed("ab");
        intr7(8);   // one byte read: a rewind (open input) would make it readable again
        int32_t got = 0;
        switch (c.action) {
        case Read: got = intr7(c.device); break;
        case Write: intr8(c.device, 'w'); break;
        case OpenIn: intr13(c.device); break;
        case OpenOut: intr14(c.device); break;
        case Close: intr15(c.device); break;
        }
        EXPECT_EQ(intr22(), c.error ? ErrIo : 0);
        // The number is stored as given, even when refused: 0x408 stays 0x408.
        EXPECT_EQ(dseg.nowdev, c.device);
        if (c.error) {
            EXPECT_EQ(contents(), "ab");
            EXPECT_EQ(dseg.lastch, 'a');
            if (c.action == Read) {
                EXPECT_EQ(got, EOF_CHAR);
            }
        } else if (c.action == Write) {
            // The write lands after "ab" although only one byte had been read, so it does not
            // depend on the read position.
            EXPECT_EQ(contents(), "abw");
        } else {
            // Only OpenOut gets here, since every Read, OpenIn and Close case in the table expects
            // an error.
            EXPECT_EQ(contents(), "");   // opened for output: emptied
        }
    }
}

TEST_F(DispatchTest, BadDeviceWithTrapOnAborts)
{
    EXPECT_THROW(intr7(9), AppUnwind);
    // The error number is recorded before the unwind, so it can still be read after the throw.
    EXPECT_EQ(dseg.errnum, ErrIo);
    EXPECT_THROW(intr8(0x408, 'x'), AppUnwind);
    EXPECT_THROW(intr14(0x109), AppUnwind);
}

TEST_F(DispatchTest, Operation83RepeatsTheLastCharacterOnce)
{
    feed("AB");
    EXPECT_EQ(intr7(8), 'A');
    intr83();
    EXPECT_EQ(intr7(8), 'A');
    // The repeat is used up by one read, and the next byte comes from the device again.
    EXPECT_EQ(intr7(8), 'B');
    EXPECT_EQ(intr7(8), EOF_CHAR);
    EXPECT_EQ(dseg.lastch, EOF_CHAR);   // end of input is recorded too
    intr83();
    EXPECT_EQ(intr7(8), EOF_CHAR);

    // The repeat looks at no device at all, not even a bad number.
    feed("C");
    intr7(8);
    intr83();
    // 0x999 would raise error 3 in an ordinary read; a pending repeat is served before the number
    // is checked.
    EXPECT_EQ(intr7(0x999), 'C');
    EXPECT_EQ(intr22(), 0);
    EXPECT_EQ(dseg.backfl, 0);
}

TEST_F(DispatchTest, TextWriters)
{
    struct Case {
        const char* name;
        void (*write)();
        std::string want;
    };
    // These arrays are static so that the lambdas below can name them without a capture, which
    // converting to a plain function pointer requires. 0xC2 is 'B' with the high bit set, and the
    // 0x43 after it must not be written.
    static const uint8_t highEnd[] = {0x41, 0xC2, 0x43};
    static const uint8_t highEndWithZero[] = {0x41, 0x00, 0xA0};
    static const uint8_t single[] = {0xC1};
    static const uint8_t zeroEnd[] = {'h', 'i', 0x00, 'x'};
    static const uint8_t highInZeroEnd[] = {0xC1, 'b', 0x00};
    const Case cases[] = {
        {"12 high end", [] { intr12(8, highEnd); }, "AB"},
        {"12 zero byte kept", [] { intr12(8, highEndWithZero); }, std::string("A\0 ", 3)},
        {"12 one character", [] { intr12(8, single); }, "A"},
        {"255", [] { intr255(8, zeroEnd); }, "hi"},
        {"255 high bytes kept", [] { intr255(8, highInZeroEnd); }, "\xC1" "b"},
        {"12a", [] { intr12a(8, zeroEnd); }, "hi"},
        {"12b current device", [] { dseg.nowdev = 8; intr12b(zeroEnd); }, "hi"},
        {"9", [] { intr9(8); }, "\r\n"},
        {"8", [] { intr8(8, 0x141); }, "A"},   // the byte of the character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psopno();
        // Starting from 0 makes the final check for 8 show that the writer itself selected the
        // device; the 12b case sets it on its own because that operation takes no device number.
        dseg.nowdev = 0;
        c.write();
        EXPECT_EQ(contents(), c.want);
        EXPECT_EQ(dseg.nowdev, 8);
    }
}

} // namespace
} // namespace rt
