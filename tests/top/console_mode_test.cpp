// The program's virtual console: graphics mode and switching under its control while its
// mode is up, text mode and automatic switching whenever it is not.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/top/console_mode.h"
#include "runtime/top/mode_switch.h"
#include "runtime/top/signal_restore.h"
#include "runtime/top/startup.h"
#include "runtime/video/drawing.h"
#include "runtime/video/framebuffer.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

std::function<int32_t()> body;
int32_t application() { return body(); }

class ConsoleMode : public SimMachine {
protected:
    void SetUp() override
    {
        SimMachine::SetUp();
        devices = buildStandardMachine(sim());
    }
    void TearDown() override
    {
        body = nullptr;
        SimMachine::TearDown();
    }

    int run(std::function<int32_t()> app)
    {
        body = std::move(app);
        char name[] = "app";
        char* argv[] = {name, nullptr};
        return rtmain(1, argv, application);
    }

    bool held() const
    {
        const SimTerminal& t = const_cast<ConsoleMode*>(this)->term();
        return t.kdMode == lx::KdGraphics && t.vtMode.mode == lx::VtProcess;
    }
    bool released() const
    {
        const SimTerminal& t = const_cast<ConsoleMode*>(this)->term();
        return t.kdMode == lx::KdText && t.vtMode.mode == lx::VtAuto;
    }
    // The terminal requests of one number the machine answered.
    size_t requests(unsigned long request)
    {
        size_t n = 0;
        for (const SimCall& c : sim().calls)
            n += c.kind == SimCallKind::Ioctl && c.path == SimOs::TerminalPath && c.request == request;
        return n;
    }

    StandardDevices devices;
};

// Mode 0x101 takes the console: graphics, VT_PROCESS with SIGUSR1 to release and SIGUSR2 to
// acquire, handlers that let a waiting read return. Mode 3 gives it back with the handlers
// that were there before.
TEST_F(ConsoleMode, TheProgramsModeTakesTheConsoleAndMode3GivesItBack)
{
    armSignalRestore(nullptr);
    setfbp();
    intr45(0x101);
    EXPECT_TRUE(held());
    EXPECT_EQ(term().vtMode.relsig, SIGUSR1);
    EXPECT_EQ(term().vtMode.acqsig, SIGUSR2);
    for (int sig : {SIGUSR1, SIGUSR2}) {
        EXPECT_NE(sim().handlers.at(sig), restoreAndReraise);
        EXPECT_EQ(sim().handlerFlags.at(sig) & SA_RESTART, 0);
    }
    intr45(0x112);   // another mode of the program's: the console stays taken
    EXPECT_TRUE(held());
    EXPECT_EQ(requests(lx::KdSetMode), 1u);

    intr45(3);
    EXPECT_TRUE(released());
    for (int sig : {SIGUSR1, SIGUSR2})
        EXPECT_EQ(sim().handlers.at(sig), restoreAndReraise) << "they end the program again";
    // The console's own mode selected first takes nothing.
    const size_t before = requests(lx::KdSetMode);
    intr45(3);
    EXPECT_EQ(requests(lx::KdSetMode), before);
}

// A switch asked for and not yet answered when the program goes back to the console's own
// mode goes on: VT_AUTO alone would make the kernel forget it.
TEST_F(ConsoleMode, ASwitchWaitingAtMode3GoesOn)
{
    setfbp();
    intr45(0x101);
    EXPECT_TRUE(term().switchTo(2));
    EXPECT_EQ(term().shown, 1);
    intr45(3);
    EXPECT_EQ(term().shown, 2);
    EXPECT_TRUE(released());
}

// A pseudo terminal or a serial line, and a console that is not the program's to change:
// nothing of this applies and nothing changes; SIGUSR1 still ends the program.
TEST_F(ConsoleMode, NotAConsoleOfTheProgramsNothingChanges)
{
    struct Case {
        const char* what;
        bool virtualConsole, permitted;
        size_t modeRequests;   // KDSETMODE requests made
    };
    for (const Case& c : {Case{"a pseudo terminal", false, true, 0}, Case{"not permitted", true, false, 1}}) {
        SCOPED_TRACE(c.what);
        resetDseg();
        sim().calls.clear();
        term().virtualConsole = c.virtualConsole;
        term().permitted = c.permitted;
        armSignalRestore(nullptr);
        setfbp();
        intr45(0x101);
        intr45(0x101);
        EXPECT_TRUE(released());
        EXPECT_EQ(requests(lx::KdSetMode), c.modeRequests) << "tried once at most";
        EXPECT_EQ(requests(lx::VtSetMode), 0u);
        EXPECT_EQ(sim().handlers.at(SIGUSR1), restoreAndReraise);
        EXPECT_EQ(dseg.vt.held, 0);
    }
}

// The program's mode, and whether the console was taken with it.
bool heldDuringRun = false;
void programsMode()
{
    intr45(0x101);
    const SimTerminal& t = static_cast<SimOs&>(os()).terminal();
    heldDuringRun = t.kdMode == lx::KdGraphics && t.vtMode.mode == lx::VtProcess;
}

// However the program ends, the console is in text mode and switches by itself again.
TEST_F(ConsoleMode, EveryWayOutGivesTheConsoleBack)
{
    struct Case {
        const char* what;
        int32_t (*program)();
        int status;
    };
    const Case cases[] = {
        {"a return in the program's mode", [] { programsMode(); return int32_t{5}; }, 5},
        {"an abort", []() -> int32_t { programsMode(); intr16(); }, AbortStatus},
        {"a trapped run-time error", [] { programsMode(); error(ErrIo); return int32_t{0}; }, ErrIo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDseg();
        heldDuringRun = false;
        EXPECT_EQ(run(c.program), c.status);
        EXPECT_TRUE(heldDuringRun);
        EXPECT_TRUE(released());
    }
}

// The run-time's key wait at the end blocks in a read: a switch away and back while it waits
// is served there (the signals interrupt the read), and the key that follows ends the wait.
TEST_F(ConsoleMode, ASwitchDuringAWaitingKeyReadIsServed)
{
    int starved = 0;
    int shownWhileAway = 0;
    term().onStarved = [&] {
        switch (starved++) {
        case 0:
            EXPECT_TRUE(term().switchTo(2));
            break;
        case 1:
            shownWhileAway = term().shown;
            EXPECT_TRUE(term().switchTo(1));
            break;
        default:
            term().type("x");
        }
    };
    EXPECT_EQ(run([] {
                  intr45(0x101);
                  return int32_t{0};
              }),
              0);
    EXPECT_EQ(shownWhileAway, 2) << "released while the read waited";
    EXPECT_EQ(term().switches, 2);
    EXPECT_TRUE(term().input.empty()) << "the key ended the wait";
    EXPECT_EQ(starved, 3);
    EXPECT_TRUE(released());
}

} // namespace
} // namespace rt::test
