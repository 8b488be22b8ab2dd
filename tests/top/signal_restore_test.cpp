#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/io/console.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/top/signal_restore.h"
#include "runtime/top/startup.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

class SignalRestoreTest : public SimMachine {
protected:
    void SetUp() override
    {
        SimMachine::SetUp();
        fb = std::make_shared<SimFramebuffer>();
        sim().addDevice("/dev/fb0", fb);
    }
    std::shared_ptr<SimFramebuffer> fb;
};

// Every signal whose default action ends the process: a kill, a closed session, a broken
// pipe, the timers, the resource limits, a crash, and the real-time signals.
std::vector<int> endingSignals()
{
    std::vector<int> all = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT,  SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                            SIGABRT, SIGTRAP, SIGSYS,    SIGPIPE,  SIGALRM, SIGUSR1, SIGUSR2,
                            SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,  SIGIO,   SIGPWR};
    all.push_back(SIGRTMIN);
    all.push_back(SIGRTMIN + 1);
    all.push_back(SIGRTMAX);
    return all;
}

std::string signalName(const ::testing::TestParamInfo<int>& info)
{
    if (info.param >= SIGRTMIN)
        return "RT" + std::to_string(info.param - SIGRTMIN);
    return sigabbrev_np(info.param);
}

// The program a signal arrives in: it switches to the viewer's mode and pans to page 1, the
// state a kill would otherwise leave behind. The signal is then delivered by hand.
int deliverSignal = SIGTERM;
fb_var_screeninfo varAfterSignal{};
lx::KernelTermios termiosAfterSignal{};
int kdBeforeSignal = -1, kdAfterSignal = -1, vtAfterSignal = -1;
int32_t modeThenSignal()
{
    intr45(0x101);
    (void)intr99(1);
    auto& sim = static_cast<SimOs&>(os());
    kdBeforeSignal = sim.terminal().kdMode;
    sim.handlers.at(deliverSignal)(deliverSignal);
    // What the handler left, before the exit path restores anything itself.
    varAfterSignal = static_cast<SimFramebuffer&>(*sim.device("/dev/fb0")).var();
    (void)os().ioctl(0, lx::TcGets, &termiosAfterSignal);
    kdAfterSignal = sim.terminal().kdMode;
    vtAfterSignal = sim.terminal().vtMode.mode;
    return 0;
}

class EverySignal : public SignalRestoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(EverySignal, RestoresStartupScreenAndTerminalThenReraises)
{
    lx::KernelTermios before{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &before), 0);
    const fb_var_screeninfo startVar = fb->var();

    deliverSignal = GetParam();
    // On a virtual console the program holds while its mode is up, SIGUSR1 and SIGUSR2 ask
    // for and give back the display; off one they end the program like the others.
    const bool onConsole = GetParam() != SIGUSR1 && GetParam() != SIGUSR2;
    term().virtualConsole = onConsole;
    char* argv[] = {const_cast<char*>("prog"), nullptr};
    // The simulated signal does not end the process, so the program runs on to its end
    // afterwards; the checks below look at what the handler did.
    rtmain(1, argv, modeThenSignal);

    EXPECT_EQ(sim().raised, std::vector<int>{GetParam()});
    EXPECT_EQ(sim().handlers.at(GetParam()), SIG_DFL) << "the default action comes back";
    EXPECT_EQ(varAfterSignal.xres, startVar.xres);
    EXPECT_EQ(varAfterSignal.yres, startVar.yres);
    EXPECT_EQ(varAfterSignal.yres_virtual, startVar.yres_virtual);
    EXPECT_EQ(varAfterSignal.bits_per_pixel, startVar.bits_per_pixel);
    EXPECT_EQ(varAfterSignal.yoffset, 0u);
    EXPECT_EQ(0, std::memcmp(&before, &termiosAfterSignal, sizeof before));
    if (onConsole) {
        EXPECT_EQ(kdBeforeSignal, lx::KdGraphics);
        EXPECT_EQ(kdAfterSignal, lx::KdText);
        EXPECT_EQ(vtAfterSignal, lx::VtAuto);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal, ::testing::ValuesIn(endingSignals()), signalName);

TEST_F(SignalRestoreTest, SignalsThatDoNotEndTheProcessAreLeftAlone)
{
    armSignalRestore(nullptr);
    for (int sig : {SIGCHLD, SIGWINCH, SIGURG, SIGCONT})
        EXPECT_EQ(sim().handlers.count(sig), 0u) << sigabbrev_np(sig);
}

// Started under nohup, or in the background by a shell without job control, the program was
// told to live through these: it does.
TEST_F(SignalRestoreTest, SignalIgnoredAtStartupStaysIgnored)
{
    for (int sig : {SIGHUP, SIGPIPE, SIGINT, SIGTSTP})
        sim().handlers[sig] = SIG_IGN;
    armSignalRestore(nullptr);
    for (int sig : {SIGHUP, SIGPIPE, SIGINT, SIGTSTP})
        EXPECT_EQ(sim().handlers.at(sig), SIG_IGN) << sigabbrev_np(sig);
    EXPECT_EQ(sim().handlers.at(SIGTERM), restoreAndReraise);
}

// A stop while the program runs: the terminal and the cursor are the start-up ones while it is
// stopped (seen from inside raise, where the real stop happens); continued, the raw mode is
// back and the cursor hidden again if the program had hidden it. The signal itself does the
// stop, so the shell reports the signal it sent.
struct StopCase {
    int sig;
    bool programHidCursor;
    const char* output;   // what the stop and the continue write
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << sigabbrev_np(c.sig) << (c.programHidCursor ? ", cursor hidden" : ", cursor shown"); }

class EveryStop : public SignalRestoreTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(EveryStop, StartupTerminalWhileStoppedRawAgainAfter)
{
    const StopCase c = GetParam();
    lx::KernelTermios cooked{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &cooked), 0);
    armSignalRestore(&cooked);
    setraw();
    intr88(c.programHidCursor ? 0 : 1);
    lx::KernelTermios raw{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &raw), 0);
    ASSERT_NE(raw.c_lflag, cooked.c_lflag);
    (void)term().takeOutput();

    lx::KernelTermios whileStopped{};
    std::string outputWhileStopped;
    sim().onRaise = [&](int) {
        (void)os().ioctl(0, lx::TcGets, &whileStopped);
        outputWhileStopped = term().takeOutput();
        EXPECT_EQ(sim().handlers.at(c.sig), SIG_DFL) << "the stop is the signal's default action";
        EXPECT_EQ(sigismember(&sim().blocked, c.sig), 0) << "and it is not blocked";
    };
    errno = EAGAIN;
    sim().handlers.at(c.sig)(c.sig);

    EXPECT_EQ(errno, EAGAIN) << "the interrupted code finds errno as it was";
    EXPECT_EQ(sim().raised, std::vector<int>{c.sig});
    EXPECT_EQ(0, std::memcmp(&whileStopped, &cooked, sizeof cooked));
    EXPECT_EQ(outputWhileStopped, "\x1b[?25h");
    lx::KernelTermios after{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &after), 0);
    EXPECT_EQ(0, std::memcmp(&after, &raw, sizeof raw));
    EXPECT_EQ(outputWhileStopped + term().takeOutput(), c.output);
    EXPECT_EQ(sim().handlers.at(c.sig), stopAndResume) << "the next stop is handled as well";
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
        EXPECT_EQ(sigismember(&sim().handlerMasks.at(c.sig), sig), 1) << "no stop inside a stop";
    EXPECT_EQ(sigismember(&sim().handlerMasks.at(c.sig), SIGTERM), 0) << "a kill still ends a stopped program";
}

INSTANTIATE_TEST_SUITE_P(Signals, EveryStop,
                         ::testing::Values(StopCase{SIGTSTP, true, "\x1b[?25h\x1b[?25l"},
                                           StopCase{SIGTTIN, true, "\x1b[?25h\x1b[?25l"},
                                           StopCase{SIGTTOU, true, "\x1b[?25h\x1b[?25l"},
                                           StopCase{SIGTSTP, false, "\x1b[?25h"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(sigabbrev_np(info.param.sig)) +
                                    (info.param.programHidCursor ? "_CursorHidden" : "_CursorShown");
                         });

// A kill that reaches a stopped program (a shell sends SIGTERM, then SIGCONT) ends it with the
// start-up terminal it already has: neither the raw mode nor the hidden cursor comes back, and
// the screen is still put back.
TEST_F(SignalRestoreTest, KillWhileStoppedEndsWithTheStartupTerminal)
{
    lx::KernelTermios cooked{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &cooked), 0);
    armSignalRestore(&cooked);
    setraw();
    intr88(0);
    intr45(0x101);
    (void)intr99(1);
    (void)term().takeOutput();

    sim().onRaise = [&](int sig) {
        if (sig == SIGTSTP)
            sim().handlers.at(SIGTERM)(SIGTERM);
    };
    sim().handlers.at(SIGTSTP)(SIGTSTP);

    EXPECT_EQ(sim().raised, (std::vector<int>{SIGTSTP, SIGTERM}));
    EXPECT_EQ(term().takeOutput(), "\x1b[?25h");
    lx::KernelTermios after{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &after), 0);
    EXPECT_EQ(0, std::memcmp(&after, &cooked, sizeof cooked));
    EXPECT_EQ(fb->var().yoffset, 0u);
    EXPECT_EQ(fb->var().bits_per_pixel, SimFramebuffer().var().bits_per_pixel);
}

TEST_F(SignalRestoreTest, HandlerRestoresBeforeTheExitPathAndOnlyOnce)
{
    lx::KernelTermios before{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &before), 0);
    armSignalRestore(&before);
    lx::KernelTermios raw = before;
    raw.c_lflag = 0;
    ASSERT_EQ(os().ioctl(0, lx::TcSetsF, &raw), 0);
    (void)term().takeOutput();

    sim().handlers.at(SIGHUP)(SIGHUP);
    EXPECT_EQ(term().takeOutput(), "\x1b[?25h");
    lx::KernelTermios after{};
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);

    // A second signal (a crash inside the restore, say) does not restore again.
    ASSERT_EQ(os().ioctl(0, lx::TcSetsF, &raw), 0);
    sim().handlers.at(SIGSEGV)(SIGSEGV);
    EXPECT_EQ(term().takeOutput(), "");
    ASSERT_EQ(os().ioctl(0, lx::TcGets, &after), 0);
    EXPECT_EQ(after.c_lflag, 0u);
    EXPECT_EQ(sim().raised, (std::vector<int>{SIGHUP, SIGSEGV}));
}

TEST_F(SignalRestoreTest, WithoutFramebufferOrTerminalOnlyTheCursorIsWritten)
{
    sim().removeDevice("/dev/fb0");
    armSignalRestore(nullptr);
    const uint64_t before = sim().calls.mark();
    sim().handlers.at(SIGTERM)(SIGTERM);
    EXPECT_EQ(term().takeOutput(), "\x1b[?25h");
    for (const SimCall& c : sim().calls.since(before))
        EXPECT_NE(c.kind, SimCallKind::Ioctl);
    EXPECT_EQ(sim().handlers.count(SIGCHLD), 0u) << "the child collector is left alone";
}

} // namespace
} // namespace rt::test
