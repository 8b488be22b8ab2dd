#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/os/linux_abi.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using SimTerminalTest = SimMachine;

TEST_F(SimTerminalTest, KeepsTermiosAndCountsWaitingBytes)
{
    lx::KernelTermios t{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &t), 0);
    t.c_lflag = 0;
    ASSERT_EQ(os().ioctl(0, lx::TcSetsF, &t), 0);
    lx::KernelTermios back{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &back), 0);
    EXPECT_EQ(back.c_lflag, 0u);

    term().type("ab");
    int waiting = 0;
    ASSERT_EQ(os().ioctl(0, lx::FionRead, &waiting), 0);
    EXPECT_EQ(waiting, 2);
    char buf[4];
    EXPECT_EQ(os().read(0, buf, 4), 2);
    EXPECT_EQ(os().read(0, buf, 4), 0) << "an empty queue reads as end of input";
}

TEST_F(SimTerminalTest, OutputProcessingTurnsLineFeedIntoCrLf)
{
    ASSERT_EQ(os().write(1, "a\nb", 3), 3);
    EXPECT_EQ(term().takeOutput(), "a\r\nb");
}

TEST_F(SimTerminalTest, RegularFilesPassThroughAndMissingDevicesFail)
{
    writeFile("f.txt", "hello");
    int fd = os().open("f.txt", 0);
    ASSERT_GE(fd, 2);
    char buf[8] = {};
    EXPECT_EQ(os().read(fd, buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(os().close(fd), 0);
    EXPECT_EQ(os().open("/dev/fb0", 2), -1);
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "f.txt"), 1u);
}

TEST_F(SimTerminalTest, VirtualConsoleAnswersShiftAndLockState)
{
    term().shiftState = 0x05;
    term().ledState = 0x04;
    uint8_t req[4] = {6, 0xAA, 0xAA, 0xAA};
    ASSERT_EQ(os().ioctl(0, lx::TiocLinux, req), 0);
    EXPECT_EQ(req[0], 0x05);
    EXPECT_EQ(req[1], 0xAA) << "the kernel writes only the first byte";
    uint8_t other[4] = {99, 0, 0, 0};
    EXPECT_EQ(os().ioctl(0, lx::TiocLinux, other), -1);
    EXPECT_EQ(errno, EINVAL);
    uint8_t led[4] = {};
    ASSERT_EQ(os().ioctl(0, lx::KdGkbLed, led), 0);
    EXPECT_EQ(led[0], 0x04);

    term().virtualConsole = false;
    req[0] = 6;
    EXPECT_EQ(os().ioctl(0, lx::TiocLinux, req), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(req[0], 6);
    EXPECT_EQ(os().ioctl(0, lx::KdGkbLed, led), -1);
    EXPECT_EQ(errno, ENOTTY);
}

TEST_F(SimTerminalTest, PushedByteWaitsInTheInputQueue)
{
    term().type("a");
    uint8_t b[4] = {'z', 0, 0, 0};
    ASSERT_EQ(os().ioctl(0, lx::TiocSti, b), 0);
    char buf[4];
    ASSERT_EQ(os().read(0, buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "az");

    term().tiocstiAllowed = false;
    EXPECT_EQ(os().ioctl(0, lx::TiocSti, b), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(term().input.empty());
}

} // namespace
} // namespace rt::test
