#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "runtime/base/dseg.h"
#include "runtime/top/signal_restore.h"
#include "runtime/top/startup.h"
#include "runtime/os/sim/sim_framebuffer.h"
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

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The program a signal arrives in: it switches to the viewer's mode and pans to page 1, the
// state a kill would otherwise leave behind. The signal is then delivered by hand.
int deliverSignal = SIGTERM;
fb_var_screeninfo varAfterSignal{};
lx::KernelTermios termiosAfterSignal{};
int32_t modeThenSignal()
{
    intr45(0x101);
    (void)intr99(1);
    auto& sim = static_cast<SimOs&>(os());
    sim.handlers.at(deliverSignal)(deliverSignal);
    // What the handler left, before the exit path restores anything itself.
    varAfterSignal = static_cast<SimFramebuffer&>(*sim.device("/dev/fb0")).var();
    (void)os().ioctl(0, lx::TCGETS, &termiosAfterSignal);
    return 0;
}

class EverySignal : public SignalRestoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(EverySignal, RestoresStartupScreenAndTerminalThenReraises)
{
    lx::KernelTermios before{};
    ASSERT_EQ(os().ioctl(0, lx::TCGETS, &before), 0);
    const fb_var_screeninfo startVar = fb->var();

    deliverSignal = GetParam();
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
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal, ::testing::ValuesIn(Handled));

TEST_F(SignalRestoreTest, HandlerRestoresBeforeTheExitPathAndOnlyOnce)
{
    lx::KernelTermios before{};
    ASSERT_EQ(os().ioctl(0, lx::TCGETS, &before), 0);
    armSignalRestore(&before);
    lx::KernelTermios raw = before;
    raw.c_lflag = 0;
    ASSERT_EQ(os().ioctl(0, lx::TCSETSF, &raw), 0);
    (void)term().takeOutput();

    sim().handlers.at(SIGHUP)(SIGHUP);
    EXPECT_EQ(term().takeOutput(), "\x1b[?25h");
    lx::KernelTermios after{};
    ASSERT_EQ(os().ioctl(0, lx::TCGETS, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);

    // A second signal (a crash inside the restore, say) does not restore again.
    ASSERT_EQ(os().ioctl(0, lx::TCSETSF, &raw), 0);
    sim().handlers.at(SIGSEGV)(SIGSEGV);
    EXPECT_EQ(term().takeOutput(), "");
    ASSERT_EQ(os().ioctl(0, lx::TCGETS, &after), 0);
    EXPECT_EQ(after.c_lflag, 0u);
    EXPECT_EQ(sim().raised, (std::vector<int>{SIGHUP, SIGSEGV}));
}

TEST_F(SignalRestoreTest, WithoutFramebufferOrTerminalOnlyTheCursorIsWritten)
{
    sim().removeDevice("/dev/fb0");
    armSignalRestore(nullptr);
    size_t before = sim().calls.size();
    sim().handlers.at(SIGTERM)(SIGTERM);
    EXPECT_EQ(term().takeOutput(), "\x1b[?25h");
    for (size_t i = before; i < sim().calls.size(); ++i)
        EXPECT_NE(sim().calls[i].op, "ioctl");
    EXPECT_EQ(sim().handlers.count(SIGCHLD), 0u) << "the child collector is left alone";
}

} // namespace
} // namespace rt::test
