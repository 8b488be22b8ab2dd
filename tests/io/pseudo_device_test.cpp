// Pseudo device 8: the 256-byte ring that keeps the last 255 bytes written.
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/io/dispatch.h"
#include "tests/support/sim_machine.h"

namespace rt {
namespace {

class PseudoDeviceTest : public test::SimMachine {
protected:
    // The n-th byte written in these tests (0-based); 0x1A is avoided so that a byte read
    // back can never be mistaken for end of input.
    static int32_t byteNo(int n) { return n % 200 + 0x20; }
    static void writeBytes(int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            intr8(8, byteNo(i));
    }
};

TEST_F(PseudoDeviceTest, EmptyDeviceReadsEndOfInputEveryTime)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(intr7(8), EOF_CHAR);
    EXPECT_EQ(dseg.psread, 0);
    EXPECT_EQ(intr22(), 0);
}

TEST_F(PseudoDeviceTest, KeepsTheLast255Bytes)
{
    for (int written : {255, 256, 300, 1000}) {
        SCOPED_TRACE(written);
        intr14(8);
        writeBytes(0, written);
        intr13(8);
        for (int i = written - 255; i < written; ++i)
            ASSERT_EQ(intr7(8), byteNo(i)) << "byte " << i;
        EXPECT_EQ(intr7(8), EOF_CHAR);
        EXPECT_EQ(intr7(8), EOF_CHAR);
    }
}

TEST_F(PseudoDeviceTest, ReaderFallingBehindLosesItsOldestUnreadByte)
{
    intr8(8, 'a');
    intr8(8, 'b');
    EXPECT_EQ(intr7(8), 'a');
    writeBytes(0, 255);
    EXPECT_EQ(intr7(8), byteNo(0));   // the third byte written; "b" was dropped
    for (int i = 1; i < 255; ++i)
        ASSERT_EQ(intr7(8), byteNo(i));
    EXPECT_EQ(intr7(8), EOF_CHAR);
}

TEST_F(PseudoDeviceTest, OpeningRewindsOrEmpties)
{
    for (char c : std::string("xyz"))
        psout(c);   // the start-up's way in: no open first
    EXPECT_EQ(intr7(8), 'x');
    EXPECT_EQ(intr7(8), 'y');
    intr13(8);   // input: reading starts again at the oldest byte held
    EXPECT_EQ(intr7(8), 'x');
    intr14(8);   // output: the bytes are gone
    EXPECT_EQ(intr7(8), EOF_CHAR);
    intr8(8, 'q');
    EXPECT_EQ(intr7(8), 'q');
    intr15(8);   // close does nothing
    intr13(8);
    EXPECT_EQ(intr7(8), 'q');
}

TEST_F(PseudoDeviceTest, AppendsAfterWhatItStillHolds)
{
    intr14(8);
    writeBytes(0, 250);
    intr13(8);
    for (int i = 0; i < 100; ++i)
        intr7(8);
    writeBytes(250, 10);   // wraps the ring; the oldest 5 bytes go
    intr13(8);
    for (int i = 5; i < 260; ++i)
        ASSERT_EQ(intr7(8), byteNo(i)) << "byte " << i;
    EXPECT_EQ(intr7(8), EOF_CHAR);
}

} // namespace
} // namespace rt
