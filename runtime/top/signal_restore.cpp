#include "runtime/top/signal_restore.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>

#include "runtime/os/kernel_fb.h"
#include "runtime/os/os.h"

namespace rt {

namespace {

// The signals that end the process with the console still in the program's hands. SIGCHLD
// belongs to the child collector and is not among them.
constexpr int RestoredSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE, SIGILL, SIGABRT};

// All of it is written before the handlers are installed and only read by them.
struct StartupConsole {
    lx::KernelTermios termios;
    bool haveTermios;
    fb_var_screeninfo vinfo;
    int fbfd;   // -1 when there is no framebuffer to give back
};
StartupConsole startup{{}, false, {}, -1};
volatile sig_atomic_t restored = 0;

constexpr char ShowCursor[] = "\x1b[?25h";

} // namespace

void armSignalRestore(const lx::KernelTermios* savedTermios)
{
    restored = 0;
    startup.haveTermios = savedTermios != nullptr;
    if (savedTermios)
        startup.termios = *savedTermios;
    startup.fbfd = os().open("/dev/fb0", O_RDWR);
    if (startup.fbfd >= 0 && os().ioctl(startup.fbfd, lx::FBIOGET_VSCREENINFO, &startup.vinfo) != 0) {
        (void)os().close(startup.fbfd);
        startup.fbfd = -1;
    }
    for (int sig : RestoredSignals)
        (void)os().signal(sig, restoreAndReraise);
}

void restoreConsole()
{
    if (restored)
        return;
    restored = 1;
    if (startup.fbfd >= 0) {
        fb_var_screeninfo v = startup.vinfo;
        v.xoffset = 0;
        v.yoffset = 0;
        // Failures are ignored: there is nothing better to do on the way out.
        (void)os().ioctl(startup.fbfd, lx::FBIOPUT_VSCREENINFO, &v);
        (void)os().ioctl(startup.fbfd, lx::FBIOPAN_DISPLAY, &v);
    }
    (void)os().write(1, ShowCursor, sizeof ShowCursor - 1);
    if (startup.haveTermios)
        (void)os().ioctl(0, lx::TCSETSF, &startup.termios);
}

void restoreAndReraise(int signum)
{
    restoreConsole();
    // Blocked while this handler runs, the signal is delivered again with its default action
    // as soon as the handler returns: the exit status and any core dump are the signal's own.
    (void)os().signal(signum, SIG_DFL);
    (void)os().raise(signum);
}

} // namespace rt
