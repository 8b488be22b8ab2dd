/*
 * Runs the simulated console through the calls a program would make on it and checks the results,
 * the errno values and the bytes that come out. The tests reach one terminal from two sides: os()
 * issues reads, writes and requests on descriptors 0 and 1, while term() types input, collects
 * output and sets switches such as virtualConsole. Settings stored by one request stay in force
 * for later calls, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_mouse.h"
#include "tests/os/sim/request_case.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using SimTerminalTest = SimMachine;

TEST_F(SimTerminalTest, KeepsTermiosAndCountsWaitingBytes)
{
    lx::KernelTermios t{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &t), 0);
    // Clearing c_lflag also drops ICANON, the flag that on Linux holds input back until a line is
    // complete.
    t.c_lflag = 0;
    ASSERT_EQ(os().ioctl(0, lx::TcSetsF, &t), 0);
    lx::KernelTermios back{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &back), 0);
    EXPECT_EQ(back.c_lflag, 0u);

    // Typed after TCSETSF, which on Linux discards unread input, so the 2 bytes counted below are
    // these.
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
    // The result counts the caller's 3 bytes, although 4 go out once the carriage return is added.
    ASSERT_EQ(os().write(1, "a\nb", 3), 3);
    EXPECT_EQ(term().takeOutput(), "a\r\nb");
}

TEST_F(SimTerminalTest, RegularFilesPassThroughAndMissingDevicesFail)
{
    writeFile("f.txt", "hello");
    int fd = os().open("f.txt", 0);
    ASSERT_GE(fd, 2);
    // Zeroed so that a terminator follows the 5 bytes read, as EXPECT_STREQ needs.
    char buf[8] = {};
    EXPECT_EQ(os().read(fd, buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(os().close(fd), 0);
    EXPECT_EQ(os().open("/dev/fb0", 2), -1);
    // The call log files a read under the path its descriptor was opened with, so the one read
    // above is found by file name.
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "f.txt"), 1u);
}

// Every request the console answers, and what it gives for the rest: ENOTTY for a request
// that is not a terminal's, EFAULT for a record that cannot be copied.
TEST_F(SimTerminalTest, RequestsAndTheirResults)
{
    // The last row fixes the order of the checks: an unknown request gives ENOTTY even without a
    // record, so the request is judged before its argument.
    const RequestCase cases[] = {
        {"TCGETS", lx::TcGets, false, 0, 0},
        {"TCSETS", lx::TcSets, false, 0, 0},
        {"TCSETSW", lx::TcSetsW, false, 0, 0},
        {"TCSETSF", lx::TcSetsF, false, 0, 0},
        {"FIONREAD", lx::FionRead, false, 0, 0},
        {"TIOCLINUX", lx::TiocLinux, false, 0, 0},
        {"KDGKBLED", lx::KdGkbLed, false, 0, 0},
        {"TIOCSTI", lx::TiocSti, false, 0, 0},
        {"TCGETS without a record", lx::TcGets, true, -1, EFAULT},
        {"TCSETSF without a record", lx::TcSetsF, true, -1, EFAULT},
        {"FIONREAD without a word", lx::FionRead, true, -1, EFAULT},
        {"TIOCSTI without a byte", lx::TiocSti, true, -1, EFAULT},
        {"a framebuffer request", lx::FbioGetVScreenInfo, false, -1, ENOTTY},
        {"an event device request", lx::EviocGKey16, false, -1, ENOTTY},
        {"an unknown request without a record", 0x54FF, true, -1, ENOTTY},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        lx::KernelTermios t{};
        ASSERT_EQ(os().ioctl(0, lx::TcGets, &t), 0);
        uint8_t arg[sizeof t];
        std::memcpy(arg, &t, sizeof t);
        arg[0] = lx::TioclGetShiftState;   // a TIOCLINUX subcode, a byte to push, a flag byte
        expectAnswer(0, c, arg);
    }
}

// TCSETS, TCSETSW and TCSETSF keep the whole record; TCGETS gives it back unchanged.
TEST_F(SimTerminalTest, EverySetRequestKeepsTheWholeRecord)
{
    for (unsigned long request : {lx::TcSets, lx::TcSetsW, lx::TcSetsF}) {
        SCOPED_TRACE(request);
        lx::KernelTermios t{};
        // The values are derived from the request so that each round stores a different record. A
        // set request that stored nothing would leave the previous round's record in place, and
        // the comparison below would fail.
        t.c_iflag = 0x11u * static_cast<uint32_t>(request);
        // With no output flags OPOST and ONLCR are off, which the line feed check at the end of
        // the round depends on.
        t.c_oflag = 0;
        t.c_cflag = 0x0CBD;
        t.c_lflag = 0x8000;
        t.c_line = 2;
        for (int i = 0; i < 19; ++i)
            t.c_cc[i] = uint8_t(request + static_cast<unsigned long>(i));
        ASSERT_EQ(os().ioctl(0, request, &t), 0);
        lx::KernelTermios back{};
        ASSERT_EQ(os().ioctl(0, lx::TcGets, &back), 0);
        EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
        // Without OPOST | ONLCR a line feed goes out as it is.
        term().takeOutput();
        ASSERT_EQ(os().write(1, "\n", 1), 1);
        EXPECT_EQ(term().takeOutput(), "\n");
    }
}

// The simulated machine has only the devices it was given: any other path under /dev is
// missing, even where the host has the device; other paths are the real file system's.
TEST_F(SimTerminalTest, DevicePathsThatDoNotExistGiveEnoent)
{
    auto mice = std::make_shared<SimMouse>();
    sim().addDevice("/dev/input/mice", mice);
    writeFile("f.txt", "x");
    struct Case {
        const char* path;
        int err;   // 0: opens
    };
    // /dev/input/mice0 merely begins with a registered path, so it shows that the whole path has
    // to match.
    const Case cases[] = {
        {"/dev/input/mice", 0}, {"/dev/fb0", ENOENT},     {"/dev/input/event0", ENOENT}, {"/dev/null", ENOENT},
        {"/dev/zero", ENOENT},  {"/dev/tty", ENOENT},     {"/dev/input/mice0", ENOENT},  {"f.txt", 0},
        {"missing.txt", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        const int fd = os().open(c.path, O_RDONLY);
        if (c.err == 0) {
            EXPECT_GE(fd, 2);
            EXPECT_EQ(os().close(fd), 0);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.err);
        }
    }
    // The test still holds the mouse through its own pointer, so the open below fails because the
    // path is gone, not because the object was destroyed.
    sim().removeDevice("/dev/input/mice");
    errno = 0;
    EXPECT_EQ(os().open("/dev/input/mice", O_RDONLY), -1) << "a removed device is gone";
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SimTerminalTest, VirtualConsoleAnswersShiftAndLockState)
{
    term().shiftState = 0x05;
    term().ledState = 0x04;
    // The first byte carries the subcode in and the shift state out; the 0xAA filling would reveal
    // a write to the other three.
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

    // Away from a virtual console both requests fail with ENOTTY, and the argument keeps its old
    // contents.
    term().virtualConsole = false;
    // The successful call replaced the subcode with 0x05, so it has to be put back before the
    // request is repeated.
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
    // Just the first byte of the argument is pushed, and it queues behind what was typed: "a" and
    // then 'z' read back as "az".
    ASSERT_EQ(os().ioctl(0, lx::TiocSti, b), 0);
    char buf[4];
    ASSERT_EQ(os().read(0, buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "az");

    // The read above drained the queue, so finding it empty afterwards proves that the refused
    // push added nothing.
    term().tiocstiAllowed = false;
    EXPECT_EQ(os().ioctl(0, lx::TiocSti, b), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(term().input.empty());
}

} // namespace
} // namespace rt::test
