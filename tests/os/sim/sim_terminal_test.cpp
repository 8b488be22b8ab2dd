/*
 * Drives the simulated terminal on descriptors 0 and 1 the way a program would, with ioctl, read
 * and write through os(), then checks the answers against the state the fixture exposes. The
 * term() side types input, takes output and sets what kind of console it is and what is permitted,
 * while sim() holds the devices, the call log and the signals delivered. Settings such as termios,
 * the console mode and a waiting switch last from one request to the next, so the order of calls
 * inside a test matters. One test stands outside the fixture and compares a SimOs of its own with
 * a pseudo terminal of the running kernel.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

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
    t.c_lflag = 0;
    ASSERT_EQ(os().ioctl(0, lx::TcSetsF, &t), 0);
    lx::KernelTermios back{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &back), 0);
    EXPECT_EQ(back.c_lflag, 0u);

    // FIONREAD counts without consuming: it reports 2, and the read after it still gets both bytes
    // although it asks for 4.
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
    // The result is the caller's count, 3, though 4 bytes go out: the carriage return put in
    // before the line feed is not counted. No termios is set here, so the test relies on output
    // processing being on from the start.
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
    // No device was added in this test, so the path is missing whatever the host has.
    EXPECT_EQ(os().open("/dev/fb0", 2), -1);
    // The log counts reads under the path the file was opened by, and can still be asked after the
    // descriptor is closed.
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "f.txt"), 1u);
}

// Every request the console answers, and what it gives for the rest: ENOTTY for a request
// that is not a terminal's, EFAULT for a record that cannot be copied.
TEST_F(SimTerminalTest, RequestsAndTheirResults)
{
    // After the request come whether the argument is null, the result and the errno. The last row
    // has a null argument and still expects ENOTTY, not EFAULT: whether the request is known is
    // settled before its argument is looked at.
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
        // Read afresh for each row, so that a set request is handed the terminal's present
        // settings, apart from the first byte replaced below. The buffer has the size of a whole
        // record because TCGETS fills one.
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
        // Deriving the fields from the request makes each round's record differ from the last, so
        // a set that stored nothing would show up as the previous round's values. Requests that
        // differ by 1 give c_iflag values 0x11 apart.
        t.c_iflag = 0x11u * static_cast<uint32_t>(request);
        // Clears OPOST and ONLCR, which the line feed check at the end of the round depends on.
        t.c_oflag = 0;
        t.c_cflag = 0x0CBD;
        t.c_lflag = 0x8000;
        t.c_line = 2;
        // Each control character gets its own value, the low byte of request + i, so a record cut
        // short or shifted would not compare equal.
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
    // "/dev/input/mice0" begins with the path of a device that was added and must still be
    // missing: the whole path has to match. Linux hosts normally have /dev/null, /dev/zero and
    // /dev/tty, so these rows show that the host is not asked.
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
    // The test still holds its own pointer to the mouse, so the open below fails because the path
    // is gone, not because the object was destroyed.
    sim().removeDevice("/dev/input/mice");
    errno = 0;
    EXPECT_EQ(os().open("/dev/input/mice", O_RDONLY), -1) << "a removed device is gone";
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SimTerminalTest, VirtualConsoleAnswersShiftAndLockState)
{
    term().shiftState = 0x05;
    term().ledState = 0x04;
    // The first byte goes in as the subcode and comes back as the answer, here 6 in and 0x05 out.
    // The 0xAA bytes are there to reveal a write beyond it.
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
    // The earlier answer overwrote the subcode with 0x05, so it is set again. Finding 6 afterwards
    // shows that a refused request leaves the buffer alone.
    req[0] = 6;
    EXPECT_EQ(os().ioctl(0, lx::TiocLinux, req), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(req[0], 6);
    EXPECT_EQ(os().ioctl(0, lx::KdGkbLed, led), -1);
    EXPECT_EQ(errno, ENOTTY);
}

// The virtual console's mode and switching requests, in the order a probe program sent them
// on tty1 of Debian's 6.1 kernel under the harness, with the kernel's answers: the result
// (or -errno), the console shown after the request and the signals sent to the owner so far.
TEST_F(SimTerminalTest, VirtualConsoleRequestsAnswerAsTheKernelDid)
{
    // Selects how a step passes its argument: the number itself, a VtMode record, a word to be
    // filled in, or null. SetMode and GetKd steps name their request in the switch below, so their
    // request column is 0 and unused.
    enum Kind { Value, SetMode, GetKd, Null };
    struct Step {
        const char* what;
        Kind kind;
        unsigned long request;
        int value;   // Value: the argument; SetMode: the mode; GetKd: the mode expected
        int answer, shown;
        std::vector<int> signals;
    };
    using lx::KdSetMode, lx::VtRelDisp, lx::VtActivate, lx::VtSetMode;
    // The delivered signals are not cleared between steps, so each list is the one before it plus
    // one signal.
    const std::vector<int> none, rel1 = {SIGUSR1}, rel2 = {SIGUSR1, SIGUSR1}, rel3 = {SIGUSR1, SIGUSR1, SIGUSR1},
                                 rel4 = {SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR1},
                                 acq = {SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR1, SIGUSR2};
    // Each step starts from the state the earlier ones left, so rows cannot be moved or dropped
    // alone. An answer of 0 does not mean the console changed: under VT_PROCESS, VT_ACTIVATE 2
    // only sends SIGUSR1 and console 1 stays shown until VT_RELDISP 1 makes it 2. Coming back
    // needs no such consent: VT_ACTIVATE 1 shows console 1 at once and sends SIGUSR2.
    const Step steps[] = {
        {"text mode at first", GetKd, 0, lx::KdText, 0, 1, none},
        {"KDGETMODE without a word", Null, lx::KdGetMode, 0, -EFAULT, 1, none},
        {"KDSETMODE 7", Value, KdSetMode, 7, -EINVAL, 1, none},
        {"KDSETMODE KD_TEXT0 is text", Value, KdSetMode, lx::KdText0, 0, 1, none},
        {"VT_SETMODE without a record", Null, VtSetMode, 0, -EFAULT, 1, none},
        {"VT_SETMODE mode 2", SetMode, 0, 2, -EINVAL, 1, none},
        {"VT_RELDISP 1 under VT_AUTO", Value, VtRelDisp, 1, -EINVAL, 1, none},
        {"VT_RELDISP VT_ACKACQ under VT_AUTO", Value, VtRelDisp, lx::VtAckAcq, -EINVAL, 1, none},
        {"KD_GRAPHICS", Value, KdSetMode, lx::KdGraphics, 0, 1, none},
        {"KD_GRAPHICS again", Value, KdSetMode, lx::KdGraphics, 0, 1, none},
        {"graphics without VT_PROCESS ignores a switch", Value, VtActivate, 2, 0, 1, none},
        {"VT_PROCESS", SetMode, 0, lx::VtProcess, 0, 1, none},
        {"VT_RELDISP 0, no switch waiting", Value, VtRelDisp, 0, -EINVAL, 1, none},
        {"VT_RELDISP 1, no switch waiting", Value, VtRelDisp, 1, -EINVAL, 1, none},
        {"VT_RELDISP VT_ACKACQ, no switch waiting", Value, VtRelDisp, lx::VtAckAcq, 0, 1, none},
        {"VT_RELDISP 5, no switch waiting", Value, VtRelDisp, 5, -EINVAL, 1, none},
        {"VT_ACTIVATE 0", Value, VtActivate, 0, -ENXIO, 1, none},
        {"VT_ACTIVATE 64", Value, VtActivate, 64, -ENXIO, 1, none},
        {"VT_ACTIVATE 2 sends the release signal", Value, VtActivate, 2, 0, 1, rel1},
        {"VT_RELDISP 0 refuses", Value, VtRelDisp, 0, 0, 1, rel1},
        {"VT_ACTIVATE of the console shown", Value, VtActivate, 1, 0, 1, rel1},
        {"VT_ACTIVATE 2 again", Value, VtActivate, 2, 0, 1, rel2},
        {"VT_ACTIVATE 3 while it waits", Value, VtActivate, 3, 0, 1, rel3},
        {"VT_SETMODE forgets the waiting switch", SetMode, 0, lx::VtProcess, 0, 1, rel3},
        {"so VT_RELDISP 1 has none to let go", Value, VtRelDisp, 1, -EINVAL, 1, rel3},
        {"VT_ACTIVATE 2", Value, VtActivate, 2, 0, 1, rel4},
        {"VT_RELDISP 1 lets it go", Value, VtRelDisp, 1, 0, 2, rel4},
        {"the console away keeps its mode", GetKd, 0, lx::KdGraphics, 0, 2, rel4},
        {"VT_RELDISP 1 while away", Value, VtRelDisp, 1, -EINVAL, 2, rel4},
        {"KD_GRAPHICS while away", Value, KdSetMode, lx::KdGraphics, 0, 2, rel4},
        {"VT_ACTIVATE 1 from console 2 sends the acquire signal", Value, VtActivate, 1, 0, 1, acq},
        {"VT_RELDISP VT_ACKACQ", Value, VtRelDisp, lx::VtAckAcq, 0, 1, acq},
        {"VT_RELDISP 1 after the acquire", Value, VtRelDisp, 1, -EINVAL, 1, acq},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        errno = 0;
        int r = 0;
        // Not a mode any step expects, so a KDGETMODE that wrote nothing would fail the
        // comparison.
        int kd = -1;
        // Only SetMode steps pass this record. The last field, frsig, is 7 so that reading back 0
        // after the loop proves it was reset rather than never set.
        lx::VtMode mode{static_cast<char>(st.value), 1, SIGUSR1, SIGUSR2, 7};
        switch (st.kind) {
        case Value:
            // These requests take an integer in place of the pointer; nothing is read through it.
            r = os().ioctl(0, st.request, reinterpret_cast<void*>(intptr_t{st.value}));
            break;
        case SetMode:
            r = os().ioctl(0, lx::VtSetMode, &mode);
            break;
        case GetKd:
            r = os().ioctl(0, lx::KdGetMode, &kd);
            EXPECT_EQ(kd, st.value);
            break;
        case Null:
            r = os().ioctl(0, st.request, nullptr);
            break;
        }
        // Folds result and errno into one number, as the kernel returns it: -1 with EINVAL becomes
        // -EINVAL.
        EXPECT_EQ(r < 0 ? -errno : r, st.answer);
        EXPECT_EQ(term().shown, st.shown);
        EXPECT_EQ(sim().delivered, st.signals);
    }
    // The record from the last VT_SETMODE step must have outlived the switch to console 2 and
    // back.
    lx::VtMode got{};
    ASSERT_EQ(os().ioctl(0, lx::VtGetMode, &got), 0);
    EXPECT_EQ(got.mode, lx::VtProcess);
    EXPECT_EQ(got.waitv, 1);
    EXPECT_EQ(got.relsig, SIGUSR1);
    EXPECT_EQ(got.acqsig, SIGUSR2);
    EXPECT_EQ(got.frsig, 0) << "the kernel sets it to 0";
    lx::VtStat state{};
    ASSERT_EQ(os().ioctl(0, lx::VtGetState, &state), 0);
    EXPECT_EQ(state.v_active, 1);
    EXPECT_EQ(state.v_state, 0x3) << "bit 0, and bit 1: console 1 is open";
    uint32_t dev = 0;
    ASSERT_EQ(os().ioctl(0, lx::TiocGDev, &dev), 0);
    // The major number is in the bits above the low eight: 4 * 256 + 1 = 0x401.
    EXPECT_EQ(dev, 0x401u) << "4:1, /dev/tty1";
}

// Off a virtual console (the kernel answered so on a pseudo terminal, the serial line and the
// serial console) every mode and switching request is ENOTTY; without the right to the
// console, the changing ones are EPERM.
TEST_F(SimTerminalTest, ConsoleRequestsOffAVirtualConsoleOrWithoutTheRight)
{
    int kd = 0;
    lx::VtMode mode{};
    lx::VtStat state{};
    struct Case {
        const char* what;
        unsigned long request;
        void* arg;
        // True for requests that need the right to the console; the others must still succeed
        // without it.
        bool changes;
    };
    // For KDSETMODE and VT_RELDISP the null pointer is the value 0, not a missing record.
    // VT_RELDISP 0 with no switch waiting would otherwise be EINVAL, so its EPERM shows that the
    // right is checked first.
    const Case cases[] = {
        {"KDGETMODE", lx::KdGetMode, &kd, false},   {"KDSETMODE", lx::KdSetMode, nullptr, true},
        {"VT_GETMODE", lx::VtGetMode, &mode, false}, {"VT_SETMODE", lx::VtSetMode, &mode, true},
        {"VT_GETSTATE", lx::VtGetState, &state, false}, {"VT_RELDISP", lx::VtRelDisp, nullptr, true},
        {"VT_ACTIVATE", lx::VtActivate, reinterpret_cast<void*>(intptr_t{2}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        term().virtualConsole = false;
        errno = 0;
        EXPECT_EQ(os().ioctl(0, c.request, c.arg), -1);
        EXPECT_EQ(errno, ENOTTY);
        term().virtualConsole = true;
        term().permitted = false;
        errno = 0;
        EXPECT_EQ(os().ioctl(0, c.request, c.arg) < 0 ? errno : 0, c.changes ? EPERM : 0);
        term().permitted = true;
    }
    // The refused VT_ACTIVATE 2 must not have switched.
    EXPECT_EQ(term().shown, 1);
    term().virtualConsole = false;
    uint32_t dev = 0;
    // Unlike the requests above, this one is still answered off a virtual console, with another
    // device number: 136 * 256 + 0 = 0x8800.
    ASSERT_EQ(os().ioctl(0, lx::TiocGDev, &dev), 0);
    EXPECT_EQ(dev, 0x8800u) << "136:0, /dev/pts/0";
}

// The same requests on a real pseudo terminal of this machine's kernel, and on the simulated
// terminal that is no virtual console: the same answers.
TEST(KernelPtyConsoleRequests, FailAsOnTheSimulatedTerminal)
{
    if (!std::string(TORUS_TARGET_EMULATOR).empty())
        GTEST_SKIP() << "under an emulator its own ioctl table answers, not the kernel";
    // O_NOCTTY, here and on the other end, keeps the pseudo terminal from becoming the test
    // process's controlling terminal. The other end can be opened only after unlockpt.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int pts = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(pts, 0);
    SimOs machine;
    machine.terminal().virtualConsole = false;
    for (unsigned long request : {lx::KdGetMode, lx::KdSetMode, lx::VtGetMode, lx::VtSetMode, lx::VtGetState,
                                  lx::VtRelDisp, lx::VtActivate, lx::KdGkbLed, lx::TiocLinux}) {
        SCOPED_TRACE(request);
        // The leading 6 is the TIOCLINUX subcode used in the shift state test.
        uint8_t record[64] = {6};
        // KDSETMODE, VT_RELDISP and VT_ACTIVATE take a value; 1 is a valid one for each.
        void* arg = request == lx::KdSetMode || request == lx::VtRelDisp || request == lx::VtActivate
                        ? reinterpret_cast<void*>(intptr_t{1})
                        : record;
        errno = 0;
        const int kernel = ::ioctl(pts, request, arg);
        // Saved at once, since errno is cleared and set again by the simulated call. No particular
        // error is written down here: the kernel's own answer is the expected value.
        const int kernelErr = errno;
        errno = 0;
        const int simulated = machine.ioctl(0, request, arg);
        EXPECT_EQ(simulated, kernel);
        EXPECT_EQ(errno, kernelErr);
    }
    ::close(pts);
    ::close(master);
}

// A read that waits for a key is interrupted by a signal whose handler does not restart it
// (EINTR), and goes on under SA_RESTART.
TEST_F(SimTerminalTest, ASwitchSignalInterruptsAWaitingRead)
{
    // Static because a lambda used as a plain signal handler cannot capture. It is reset by hand
    // since it keeps its value if the test is run again in the same process.
    static int caught = 0;
    caught = 0;
    struct sigaction a{};
    a.sa_handler = [](int) { ++caught; };
    ASSERT_EQ(os().sigaction(SIGUSR1, &a, nullptr), 0);
    // With VT_PROCESS set, a switch asks the owner first by sending SIGUSR1, which is the signal
    // the read has to meet. The handler is installed before that.
    lx::VtMode mode{static_cast<char>(lx::VtProcess), 0, SIGUSR1, SIGUSR2, 0};
    ASSERT_EQ(os().ioctl(0, lx::VtSetMode, &mode), 0);
    // Runs when a read finds the queue empty, so the signal arrives in the middle of the wait and
    // not before the call.
    term().onStarved = [this] { term().switchTo(2); };
    char b;
    errno = 0;
    EXPECT_EQ(os().read(0, &b, 1), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(caught, 1);

    // The hook is still in place, so the second read raises the signal again and the count reaches
    // 2; only the flag differs from the first round.
    a.sa_flags = SA_RESTART;
    ASSERT_EQ(os().sigaction(SIGUSR1, &a, nullptr), 0);
    EXPECT_EQ(os().read(0, &b, 1), 0) << "restarted: the empty queue reads as end of input";
    EXPECT_EQ(caught, 2);
}

TEST_F(SimTerminalTest, PushedByteWaitsInTheInputQueue)
{
    // The pushed byte queues behind what was typed, giving "az". Just the first byte of the array
    // is taken, hence 2 bytes read and not 5.
    term().type("a");
    uint8_t b[4] = {'z', 0, 0, 0};
    ASSERT_EQ(os().ioctl(0, lx::TiocSti, b), 0);
    char buf[4];
    ASSERT_EQ(os().read(0, buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "az");

    term().tiocstiAllowed = false;
    EXPECT_EQ(os().ioctl(0, lx::TiocSti, b), -1);
    EXPECT_EQ(errno, EIO);
    // The read above drained the queue, so anything in it now would have come from the refused
    // request.
    EXPECT_TRUE(term().input.empty());
}

} // namespace
} // namespace rt::test
