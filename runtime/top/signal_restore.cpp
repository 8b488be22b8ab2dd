#include "runtime/top/signal_restore.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>

#include "runtime/base/dseg.h"
#include "runtime/os/ending_signals.h"
#include "runtime/os/os.h"
#include "runtime/top/console_mode.h"
#include "runtime/video/kms_target.h"

namespace rt {

namespace {

// The signals whose default action stops the process; SIGSTOP cannot be caught.
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

using Holder = SignalState::Holder;
constexpr Holder Program = SignalState::Program;
constexpr Holder GivenBack = SignalState::GivenBack;
constexpr Holder TakingBack = SignalState::TakingBack;

constexpr char ShowCursor[] = "\x1b[?25h";
constexpr char HideCursor[] = "\x1b[?25l";

sigset_t setOf(const int* signals, size_t count)
{
    sigset_t set;
    sigemptyset(&set);
    for (size_t i = 0; i < count; ++i)
        sigaddset(&set, signals[i]);
    return set;
}

// The handler of an ending signal runs with every other signal blocked, so that a second one
// cannot cut the restore short (a fault inside it still ends the process at once). The stop
// handler blocks only the job-control signals: a kill must still end a stopped process.
void install(int sig, void (*handler)(int))
{
    struct sigaction found{};
    if (os().sigaction(sig, nullptr, &found) != 0 || found.sa_handler == SIG_IGN)
        return;
    struct sigaction action{};
    action.sa_handler = handler;
    if (handler == stopAndResume) {
        constexpr int JobControl[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
        action.sa_mask = setOf(JobControl, std::size(JobControl));
    } else {
        sigfillset(&action.sa_mask);
    }
    action.sa_flags = SA_RESTART;
    (void)os().sigaction(sig, &action, nullptr);
}

void unblock(const int* signals, size_t count)
{
    sigset_t set = setOf(signals, count);
    (void)os().sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void giveBackTerminal()
{
    // A stop while taking the terminal back comes from the kernel: the process is in the
    // background, and the terminal is not its to change.
    if (dseg.termholder != Program || dseg.sigrestored)
        return;
    dseg.haveprogtermios = dseg.sigstartup.haveTermios && os().ioctl(0, lx::TcGets, &dseg.progtermios) == 0;
    (void)os().write(1, ShowCursor, sizeof ShowCursor - 1);
    if (dseg.sigstartup.haveTermios)
        (void)os().ioctl(0, lx::TcSetsF, &dseg.sigstartup.termios);
    // The shell that stopped the program is seen, and consoles switch by themselves.
    consolestop();
    dseg.termholder = GivenBack;
}

// Continued in the background, the process is stopped again by SIGTTOU as it sets its
// attributes (the stop signals are not blocked here); the request is made again when it
// continues, and succeeds once the process is in front.
void takeTerminalAgain()
{
    if (dseg.termholder != GivenBack || dseg.sigrestored)
        return;
    dseg.termholder = TakingBack;
    if (dseg.haveprogtermios)
        (void)os().ioctl(0, lx::TcSetsF, &dseg.progtermios);
    if (dseg.changed.cursor)
        (void)os().write(1, HideCursor, sizeof HideCursor - 1);
    consolecontinue();
    dseg.termholder = Program;
}

} // namespace

void armSignalRestore(const lx::KernelTermios* savedTermios)
{
    dseg.sigrestored = 0;
    dseg.termholder = Program;
    dseg.sigstartup.haveTermios = savedTermios != nullptr;
    if (savedTermios)
        dseg.sigstartup.termios = *savedTermios;
    dseg.sigstartup.fbfd = os().open("/dev/fb0", O_RDWR);
    if (dseg.sigstartup.fbfd >= 0 && os().ioctl(dseg.sigstartup.fbfd, lx::FbioGetVScreenInfo, &dseg.sigstartup.vinfo) != 0) {
        (void)os().close(dseg.sigstartup.fbfd);
        dseg.sigstartup.fbfd = -1;
    }
    for (int sig : allEndingSignals())
        install(sig, restoreAndReraise);
    for (int sig : StopSignals)
        install(sig, stopAndResume);
}

void restoreConsole()
{
    if (dseg.sigrestored)
        return;
    dseg.sigrestored = 1;
    // A display shown through KMS goes back to the console's framebuffer first, so that the
    // framebuffer device below may take its mode again.
    kmsgiveback();
    if (dseg.sigstartup.fbfd >= 0) {
        fb_var_screeninfo v = dseg.sigstartup.vinfo;
        v.xoffset = 0;
        v.yoffset = 0;
        // Failures are ignored: there is nothing better to do on the way out.
        (void)os().ioctl(dseg.sigstartup.fbfd, lx::FbioPutVScreenInfo, &v);
        (void)os().ioctl(dseg.sigstartup.fbfd, lx::FbioPanDisplay, &v);
    }
    // The console in text mode again, switching by itself, once the screen is its own.
    consoletext();
    // Ended while stopped, the process gave the terminal back already, and it may belong to
    // the shell by now.
    if (dseg.termholder == GivenBack)
        return;
    (void)os().write(1, ShowCursor, sizeof ShowCursor - 1);
    if (dseg.sigstartup.haveTermios)
        (void)os().ioctl(0, lx::TcSetsF, &dseg.sigstartup.termios);
}

void restoreAndReraise(int signum)
{
    restoreConsole();
    // Blocked while this handler runs, the signal is delivered again with its default action
    // as soon as the handler returns: the exit status and any core dump are the signal's own.
    (void)os().signal(signum, SIG_DFL);
    (void)os().raise(signum);
}

void stopAndResume(int signum)
{
    int savedErrno = errno;   // the interrupted code may be about to look at errno
    giveBackTerminal();
    // The stop is the signal's own default action, so the shell sees the signal it sent. In
    // an orphaned process group the kernel discards it and raise returns at once.
    (void)os().signal(signum, SIG_DFL);
    unblock(&signum, 1);
    (void)os().raise(signum);
    install(signum, stopAndResume);
    unblock(StopSignals, std::size(StopSignals));
    takeTerminalAgain();
    errno = savedErrno;
}

} // namespace rt
