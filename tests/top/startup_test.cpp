/*
 * Runs complete programs through rtmain() on the simulated machine and checks what surrounds them:
 * the raw terminal, the words on the pseudo device, the initial state, restarts, error reports,
 * and the screen and terminal put back at the end. Startup::run() stores a lambda in body, builds
 * argv and passes application(), which calls body; the result is the exit status. The lambdas
 * record what the program sees while it runs, and the simulator's call log shows the order of
 * events. State lives in dseg and the simulated terminal, so loops over several cases reset what
 * they depend on.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/heap.h"
#include "runtime/base/integers.h"
#include "runtime/top/startup.h"
#include "runtime/io/pseudo_device.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_event_keyboard.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// rtmain takes a plain function; the test's application body sits behind it.
std::function<int32_t()> body;
// run() must have filled body first; calling an empty std::function throws.
int32_t application() { return body(); }

class Startup : public SimMachine {
protected:
    // Start-up installs its SIGCHLD handler in the real test process, so the default has to come
    // back here.
    void TearDown() override
    {
        ::signal(SIGCHLD, SIG_DFL);
        // The lambda may hold references to locals of the finished test.
        body = nullptr;
        SimMachine::TearDown();
    }

    int run(std::function<int32_t()> app, std::vector<std::string> words = {})
    {
        body = std::move(app);
        // argv points into these strings, so all of them must be in place before the first pointer
        // is taken; a later insertion could move them.
        std::vector<std::string> storage{"app"};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back(s.data());
        // argv ends with a null pointer that argc does not count.
        argv.push_back(nullptr);
        return rtmain(static_cast<int>(storage.size()), argv.data(), application);
    }

    // The bytes the pseudo device holds, read as the application would.
    static std::string pseudoDevice()
    {
        std::string s;
        // Goes back to the start of the device, so the text can be read again even if it was read
        // before. 0x1A marks its end.
        psopni();
        for (int32_t c; (c = psin()) != 0x1A;)
            s += static_cast<char>(c);
        return s;
    }

    // The terminal attribute requests, in order.
    std::vector<unsigned long> termiosRequests() const
    {
        std::vector<unsigned long> r;
        // The const_cast is there only to reach sim(), which is not const; the log is just read.
        for (const auto& c : const_cast<Startup*>(this)->sim().calls)
            if (c.kind == SimCallKind::Ioctl && c.path == "/dev/tty" &&
                (c.request == lx::TcGets || c.request == lx::TcSets || c.request == lx::TcSetsW ||
                 c.request == lx::TcSetsF))
                r.push_back(c.request);
        return r;
    }
};

TEST_F(Startup, RawModeWhileTheApplicationRunsAndTheTerminalRestoredAfter)
{
    // Every bit set, so that exactly the masks show in what is cleared.
    lx::KernelTermios cooked{};
    cooked.c_iflag = 0xFFFFFFFFu;
    cooked.c_oflag = 0xFFFFFFFFu;
    cooked.c_cflag = 0x04BF;
    cooked.c_lflag = 0xFFFFFFFFu;
    cooked.c_line = 3;
    std::memset(cooked.c_cc, 9, sizeof cooked.c_cc);
    term().termios = cooked;

    lx::KernelTermios during{};
    std::vector<SimCall> beforeApp;
    // The attributes are copied inside the program, because they are already restored when run()
    // returns. The log is copied there too, to show what happened before the program began.
    EXPECT_EQ(run([&] {
                  during = term().termios;
                  beforeApp.assign(sim().calls.begin(), sim().calls.end());
                  return 0;
              }),
              0);

    // The cleared bits are 0x5FB. IGNPAR, 0x004, lies between them and is kept as well.
    EXPECT_EQ(during.c_iflag, 0xFFFFFA04u);   // IGNBRK..IXON cleared; IUCLC, IXANY, IXOFF, IMAXBEL, IUTF8 kept
    // The cleared bits are 0x800B. Without ISIG, control-C arrives as an ordinary byte instead of
    // raising a signal.
    EXPECT_EQ(during.c_lflag, 0xFFFF7FF4u);   // ISIG, ICANON, ECHO, IEXTEN cleared; ECHONL kept
    // OPOST (1) and ONLCR (4) remain, so a line feed still goes out as CR LF in raw mode.
    EXPECT_EQ(during.c_oflag, 5u);
    EXPECT_EQ(during.c_cflag, 0x04BFu);
    EXPECT_EQ(during.c_line, 3);
    // VMIN 1 with VTIME 0 makes a read wait for one byte without a timeout; the other control
    // characters keep their 9.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(during.c_cc[i], i == lx::VMin ? 1 : i == lx::VTime ? 0 : 9) << "c_cc " << i;
    EXPECT_EQ(0, std::memcmp(&term().termios, &cooked, sizeof cooked));

    // Saved, read again by setraw, set at once, and put back at the end.
    std::vector<unsigned long> expected{lx::TcGets, lx::TcGets, lx::TcSetsF, lx::TcSetsF};
    EXPECT_EQ(termiosRequests(), expected);
    for (const SimCall& c : beforeApp)
        EXPECT_FALSE(c.kind == SimCallKind::Write && c.path == "/dev/tty") << "output before the application";
}

TEST_F(Startup, ATerminalThatCannotBeReadIsNeverWritten)
{
    // Closing descriptor 0 makes the attribute requests fail, yet the program must still run and
    // return its 4.
    sim().close(0);
    EXPECT_EQ(run([] { return 4; }), 4);
    size_t reads = 0;
    for (const auto& c : sim().calls) {
        if (c.kind != SimCallKind::Ioctl)
            continue;
        EXPECT_NE(c.request, lx::TcSetsF);
        EXPECT_NE(c.request, lx::TcSets);
        reads += c.request == lx::TcGets;
    }
    EXPECT_EQ(reads, 2u);   // the saved record and setraw's, both refused
}

TEST_F(Startup, CommandLineWordsReachThePseudoDevice)
{
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    // Each word is followed by a space and the line ends with CR. An empty word still leaves its
    // space, and no words at all leave the CR alone.
    const Case cases[] = {
        {{}, "\r"},
        {{"a", "bc"}, "a bc \r"},
        {{"", "x"}, " x \r"},
    };
    for (const auto& c : cases) {
        resetDseg();
        std::string seen;
        run([&] {
            seen = pseudoDevice();
            return 0;
        }, c.words);
        EXPECT_EQ(seen, c.text);
        // The program's name counts as one argument, although it is not written to the device.
        EXPECT_EQ(dseg.argc, static_cast<int32_t>(c.words.size() + 1));
    }
}

TEST_F(Startup, StateTheApplicationStartsWith)
{
    // Every value set here differs from what the program should find, so the checks fail if
    // start-up leaves one as it was. The 100 bytes taken by intr3 serve the same purpose for the
    // heap.
    dseg.errnum = 5;
    dseg.traps = 0;
    dseg.hexdigits = 2;
    // The first term only fills the bits above the low 32. The low part, 0x12345678, has bit 2
    // clear; setting it turns the final 8 into C.
    sim().setClock(0x100000000LL * 400000 + 0x12345678);
    intr3(100);
    // The starting values differ from the expected ones, so a program that never ran cannot pass.
    int32_t freeBytes = 0, seed = 0, errnum = -1, hexdigits = 0;
    uint32_t traps = 0;
    uint8_t* top = nullptr;
    run([&] {
        freeBytes = intr18();
        top = intr20();
        seed = dseg.seed;
        errnum = dseg.errnum;
        traps = dseg.traps;
        hexdigits = dseg.hexdigits;
        return 0;
    });
    EXPECT_EQ(freeBytes, 0x4000000);   // the main program's frame takes no heap
    EXPECT_EQ(top, heaplo);
    EXPECT_EQ(seed, 0x1234567C);       // from the clock, with bit 2 set
    EXPECT_EQ(errnum, 0);
    EXPECT_EQ(traps, 0xFFFFFFFFu);
    EXPECT_EQ(hexdigits, 8);
}

TEST_F(Startup, KeyboardEventDeviceAndChildCollector)
{
    run([] { return 0; });
    EXPECT_EQ(dseg.kdfd, -1);   // no event device: start-up goes on
    EXPECT_EQ(sim().calls.count(SimCallKind::Open, "/dev/input/event0"), 1u);
    // signal() returns the handler it replaces, so this both checks the installed one and removes
    // it.
    EXPECT_EQ(::signal(SIGCHLD, SIG_DFL), &reapzombies);

    resetDseg();
    sim().addDevice("/dev/input/event0", std::make_shared<SimEventKeyboard>());
    run([] { return 0; });
    EXPECT_GE(dseg.kdfd, 0);
    // A successful key-state request shows that kdfd belongs to the event device and is still open
    // after the program has ended.
    char held[96];
    EXPECT_GE(sim().ioctl(dseg.kdfd, lx::EviocGKey16, held), 0);
}

TEST_F(Startup, ExitStatusAndTheErrorReport)
{
    struct Case {
        const char* what;
        std::function<int32_t()> app;
        int status;
        std::string output;   // as the terminal shows it: LF goes out as CR LF
    };
    // A trapped error ends the program with its number as the status. An untrapped one is
    // recorded: the program's own return value stands, and the report comes at the end unless
    // intr22 has fetched the error. A later error replaces an earlier one, so a division by zero
    // followed by an I/O error reports 3. After intr17(1), error 1 still ends the program while
    // error 3 does not.
    const Case cases[] = {
        {"normal end", [] { return 42; }, 42, "\r\r\n"},
        {"trapped error", [] { ioerr(); return 1; }, 3, "\a\r\r\nRUN-TIME ERROR 3: I/O\r\r\n\r\r\n"},
        {"abort", []() -> int32_t { intr16(); }, AbortStatus, "\r\r\n"},
        {"untrapped error, never fetched",
         [] { intr17(0); sdivx(1, 0); return 6; }, 6, "\a\r\r\nRUN-TIME ERROR 1: DIV BY 0\r\r\n\r\r\n"},
        {"two untrapped errors",
         [] { intr17(0); sdivx(1, 0); ioerr(); return 0; }, 0, "\a\r\r\nRUN-TIME ERROR 3: I/O\r\r\n\r\r\n"},
        {"untrapped error fetched", [] { intr17(0); ioerr(); return intr22(); }, 3, "\r\r\n"},
        {"abort after an untrapped error",
         []() -> int32_t { intr17(0); ioerr(); intr16(); }, AbortStatus, "\a\r\r\nRUN-TIME ERROR 3: I/O\r\r\n\r\r\n"},
        {"trap 1 only, then an I/O error and a division by zero",
         [] { intr17(1); ioerr(); sdivx(1, 0); return 9; }, 1, "\a\r\r\nRUN-TIME ERROR 1: DIV BY 0\r\r\n\r\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetDseg();
        // Emptied so that the positions compared below belong to this run.
        sim().calls.clear();
        term().output.clear();
        EXPECT_EQ(run(c.app), c.status);
        EXPECT_EQ(term().output, c.output);
        // Everything is written while the terminal is still raw.
        size_t lastWrite = 0, restore = 0;
        // setraw uses TcSetsF too, but the loop keeps the last position. If the restore were
        // missing, the last one would be setraw's, before the output, and the check would fail.
        for (size_t i = 0; i < sim().calls.size(); ++i) {
            const auto& call = sim().calls[i];
            if (call.kind == SimCallKind::Write && call.path == "/dev/tty")
                lastWrite = i;
            if (call.kind == SimCallKind::Ioctl && call.request == lx::TcSetsF)
                restore = i;
        }
        EXPECT_LT(lastWrite, restore);
    }
}

TEST_F(Startup, RestartRunsTheApplicationAgainWithFreshHeapAndKeptErrors)
{
    struct Run {
        int32_t flag;
        int32_t errnum;
        uint32_t traps;
        uint8_t* top;
        int32_t hexdigits;
        std::string words;
    };
    // Kept outside the program, so it survives the restarts and its size tells which start is
    // running.
    std::vector<Run> runs;
    int status = run([&]() -> int32_t {
        // Taken before the program changes anything. The braces guarantee evaluation from left to
        // right.
        runs.push_back({intr19(), dseg.errnum, dseg.traps, intr20(), dseg.hexdigits, pseudoDevice()});
        // The first start leaves a trap setting, an error, used heap and a changed digit count
        // behind, to show which of them a restart keeps.
        if (runs.size() == 1) {
            intr17(0);
            sdivx(1, 0);   // recorded, never fetched
            intr3(4096);
            dseg.hexdigits = 3;
            // intr6 does not come back here: if it did, the program would go on to return 7 after
            // one start and not three.
            intr6();
        }
        if (runs.size() == 2) {
            intr25(0);
            intr6();
        }
        return 7;
    }, {"w"});

    // The status is that of the last start.
    EXPECT_EQ(status, 7);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].flag, 0);
    EXPECT_EQ(runs[1].flag, -1);
    EXPECT_EQ(runs[2].flag, -1);   // operation 25 set 0, operation 6 set -1 again
    EXPECT_EQ(runs[1].errnum, ErrDivZero);
    EXPECT_EQ(runs[1].traps, 0u);
    for (const auto& r : runs) {
        // The 4096 bytes taken in the first start are free again, and the digit count is back to
        // 8.
        EXPECT_EQ(r.top, heaplo);
        EXPECT_EQ(r.hexdigits, 8);
    }
    // The words are written again at each start, after what the device still holds.
    EXPECT_EQ(runs[0].words, "w \r");
    EXPECT_EQ(runs[1].words, "w \rw \r");
    EXPECT_EQ(runs[2].words, "w \rw \rw \r");
    // The error survived both restarts and is reported at the end.
    EXPECT_EQ(term().output, "\a\r\r\nRUN-TIME ERROR 1: DIV BY 0\r\r\n\r\r\n");
}

TEST_F(Startup, ChildCollectorReapsEveryEndedChild)
{
    ::signal(SIGCHLD, SIG_DFL);
    char name[] = "true";
    char* argv[] = {name, nullptr};
    pid_t children[3];
    // These are real processes, which is why the handler can be tested with the system's own wait
    // calls.
    for (pid_t& pid : children) {
        pid = sim().spawn("true", argv);
        ASSERT_GT(pid, 0);
    }
    for (pid_t pid : children) {
        // WNOWAIT waits for the child to end but leaves it to be collected. All three are
        // therefore waiting when the handler runs, and one call must take them all, as signals
        // that arrive close together can merge into one.
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);   // ended, not reaped
    }
    // A marker value: the handler's own wait calls may change errno, so it has to save and restore
    // it.
    errno = EINTR;
    reapzombies(SIGCHLD);
    EXPECT_EQ(errno, EINTR);   // the interrupted code's errno is left alone
    for (pid_t pid : children) {
        // -1 with ECHILD means the child was already collected; a 0 would mean it was still
        // running.
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
    reapzombies(SIGCHLD);   // with no children at all it returns at once
}

TEST_F(Startup, RestartFlagOperations)
{
    EXPECT_EQ(intr19(), 0);
    // The value is kept as given and is not turned into -1.
    intr25(12);
    EXPECT_EQ(intr19(), 12);
}

TEST_F(Startup, KeyWaitOnlyWhenTheGeometryChangedAndNoControlCWasCaptured)
{
    struct Case {
        const char* what;
        bool changeMode;
        int32_t ctcflag;
        bool keyRead;
    };
    const Case cases[] = {
        {"same mode", false, 0, false},
        {"other mode", true, 0, true},
        {"other mode after a captured control-C", true, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetDseg();
        // A key left over from the previous case would spoil the count.
        term().input.clear();
        term().type("kq");
        run([&] {
            if (c.changeMode) {
                // Only the records in dseg change, as there is no device in this test. scrwidth0
                // holds the start-up width, so any other width counts as a changed geometry.
                dseg.scrwidth = dseg.scrwidth0 + 640;
                dseg.scrdepth = 8;
            }
            dseg.ctcflag = c.ctcflag;
            return 0;
        });
        // Two keys were typed: one left means the wait took one, two left mean there was no wait.
        EXPECT_EQ(term().input.size(), c.keyRead ? 1u : 2u);
    }
}

TEST_F(Startup, ModeIsPutBackAfterTheKeyAndThePageHeightReset)
{
    auto fb = std::make_shared<SimFramebuffer>();   // a 1280 x 720 x 16 console
    sim().addDevice("/dev/fb0", fb);
    term().type("k");
    uint64_t appEnd = 0;
    run([&] {
        intr45(0x101);
        // Mode 0x101 has 480 lines, and two pages of it make 960.
        EXPECT_EQ(fb->var().yres_virtual, 960u);
        // Marks a place in the call log, so that the list below starts after the program's own
        // mode switch.
        appEnd = sim().calls.mark();
        return 0;
    });
    EXPECT_TRUE(term().input.empty());
    EXPECT_EQ(fb->var().xres, 1280u);
    EXPECT_EQ(fb->var().yres, 720u);
    EXPECT_EQ(fb->var().bits_per_pixel, 16u);
    EXPECT_EQ(fb->var().yres_virtual, 720u);   // mode 3 asked for two pages; nopage2 leaves one

    // The key comes first, then the two writes of the information: mode 3, then nopage2's.
    std::vector<std::string> after;
    for (const SimCall& c : sim().calls.since(appEnd)) {
        if (c.kind == SimCallKind::Read && c.path == "/dev/tty")
            after.push_back("key");
        if (c.kind == SimCallKind::Ioctl && c.path == "/dev/fb0" && c.request == lx::FbioPutVScreenInfo)
            after.push_back("put");
    }
    // The order lets the user see the program's last screen until a key is pressed; a mode change
    // before the key would wipe it out too early.
    EXPECT_EQ(after, (std::vector<std::string>{"key", "put", "put"}));
    EXPECT_EQ(fb->lastPut.yres_virtual, fb->lastPut.yres);
}

TEST_F(Startup, PageHeightResetWithoutAModeChangeAndItsFailureIgnored)
{
    auto fb = std::make_shared<SimFramebuffer>();
    sim().addDevice("/dev/fb0", fb);
    run([] { return 0; });
    // With the mode unchanged, no mode is set again and only the page height is written.
    EXPECT_EQ(fb->puts, 1);   // nopage2 only
    EXPECT_EQ(fb->lastPut.yres_virtual, 720u);
    EXPECT_EQ(dseg.vinfo2.yres_virtual, 720u);

    SimFramebuffer::Config broken;
    // The information cannot be read from this device. The exit status and the terminal must not
    // suffer from that.
    broken.failing = {lx::FbioGetVScreenInfo};
    fb = std::make_shared<SimFramebuffer>(broken);
    sim().addDevice("/dev/fb0", fb);
    resetDseg();
    lx::KernelTermios cooked = term().termios;
    EXPECT_EQ(run([] { return 2; }), 2);
    EXPECT_EQ(fb->puts, 0);   // nothing is written back without a record read
    EXPECT_EQ(0, std::memcmp(&term().termios, &cooked, sizeof cooked));
}

// The cursor as the terminal was last told: shown unless the last visibility request hid it.
bool cursorShown(const std::string& out)
{
    // Finds the last sequence by the five characters that showing and hiding share; the next one
    // decides, h for shown. With no sequence at all the cursor counts as shown.
    const size_t at = out.rfind("\x1b[?25");
    return at == std::string::npos || (at + 5 < out.size() && out[at + 5] == 'h');
}

// Whatever the program changed on the screen is put back, also on a console that starts in
// the program's own geometry.
TEST_F(Startup, TheExitPutsBackWhatTheProgramChangedWhateverTheGeometry)
{
    struct Case {
        const char* what;
        uint32_t w, h, bpp;   // the console at start-up
        std::function<int32_t()> app;
        int status;
        // True when the program ends with its own mode still set, even if that mode has the
        // console's geometry. After mode 3, or without a switch, nothing waits for a key.
        bool keyRead;
    };
    // The return satisfies the signature; the trapped error ends the program with status 3 before
    // it is reached.
    const auto error = []() -> int32_t { ioerr(); return 0; };
    const Case cases[] = {
        {"640x480x8 console, mode 0x101, error", 640, 480, 8, [&] { intr45(0x101); return error(); }, 3, true},
        {"640x480x8 console, mode 0x101, page 1, error", 640, 480, 8,
         [&] { intr45(0x101); intr99(1); return error(); }, 3, true},
        {"640x480x8 console, mode 0x101 then mode 3", 640, 480, 8, [] { intr45(0x101); intr45(3); return 0; }, 0, false},
        {"640x480x8 console, mode 0x101, page 1, mode 3", 640, 480, 8,
         [] { intr45(0x101); intr99(1); intr45(3); return 0; }, 0, false},
        {"640x480x8 console, no switch", 640, 480, 8, [] { return 0; }, 0, false},
        {"1280x720x16 console, mode 0x101, error", 1280, 720, 16, [&] { intr45(0x101); return error(); }, 3, true},
        {"1280x720x16 console, mode 0x101, page 1, error", 1280, 720, 16,
         [&] { intr45(0x101); intr99(1); return error(); }, 3, true},
        {"1280x720x16 console, mode 0x110 by geometry", 1280, 720, 16, [] { intr84(640, 480, 16); return 0; }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetDseg();
        auto fb = std::make_shared<SimFramebuffer>(SimFramebuffer::Config{.width = c.w, .height = c.h, .bpp = c.bpp});
        sim().addDevice("/dev/fb0", fb);
        term().output.clear();
        term().input.clear();
        term().type("kq");
        EXPECT_EQ(run(c.app), c.status);
        EXPECT_EQ(term().input.size(), c.keyRead ? 1u : 2u);
        EXPECT_TRUE(cursorShown(term().output));
        // The report must appear exactly in the cases that end with status 3.
        EXPECT_EQ(term().output.find("RUN-TIME ERROR 3: I/O") != std::string::npos, c.status == 3);
        // The console's own mode, one page, shown from its first line.
        EXPECT_EQ(fb->var().xres, c.w);
        EXPECT_EQ(fb->var().yres, c.h);
        EXPECT_EQ(fb->var().bits_per_pixel, c.bpp);
        // intr99(1) moved the view to the second page, so 0 shows that the panning was undone.
        EXPECT_EQ(fb->var().yoffset, 0u);
        EXPECT_EQ(fb->var().yres_virtual, c.h);
    }
}

TEST_F(Startup, ControlCDuringTheKeyWaitStillRestoresTheTerminal)
{
    lx::KernelTermios cooked = term().termios;
    // Byte 3 is control-C. In raw mode it reaches the key wait as input.
    term().type(3);
    int status = run([] {
        // Pretends that the geometry changed; otherwise no key would be awaited and the control-C
        // would stay unread.
        dseg.scrwidth = dseg.scrwidth0 + 640;
        return 5;
    });
    // The control-C does not replace the status returned by the program.
    EXPECT_EQ(status, 5);
    EXPECT_EQ(0, std::memcmp(&term().termios, &cooked, sizeof cooked));
}

} // namespace
} // namespace rt::test
