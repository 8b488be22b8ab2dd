#include "runtime/top/console_mode.h"

#include <cstdint>

#include "runtime/base/dseg.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/video/console_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/kms_target.h"

namespace rt {

namespace {

void released(int) { dseg.vt.release = 1; }
void acquired(int) { dseg.vt.acquire = 1; }

void* value(intptr_t v) { return reinterpret_cast<void*>(v); }

// N of /dev/ttyN on standard input, or 0 where it is no virtual console. TIOCGDEV gives the
// number in new_encode_dev's form: the minor's low byte, the major, the minor's high bits.
int consoleNumber()
{
    uint32_t dev = 0;
    if (os().ioctl(0, lx::TiocGDev, &dev) != 0)
        return 0;
    const uint32_t major = dev >> 8 & 0xFFF;
    const uint32_t minor = (dev & 0xFF) | (dev >> 12 & 0xFFF00);
    return major == lx::TtyMajor && minor >= 1 && minor <= lx::VtMaxConsoles ? static_cast<int>(minor) : 0;
}

// Graphics with switching under the program's control, both or neither: in graphics mode
// without it the kernel would ignore every switch. Only requests: safe in a signal handler.
bool graphicsMode()
{
    if (os().ioctl(0, lx::KdSetMode, value(lx::KdGraphics)) != 0)
        return false;
    lx::VtMode mode{static_cast<char>(lx::VtProcess), 0, static_cast<short>(ReleaseSignal),
                    static_cast<short>(AcquireSignal), 0};
    if (os().ioctl(0, lx::VtSetMode, &mode) == 0)
        return true;
    (void)os().ioctl(0, lx::KdSetMode, value(lx::KdText));
    return false;
}

void textMode()
{
    lx::VtMode mode{static_cast<char>(lx::VtAuto), 0, 0, 0, 0};
    (void)os().ioctl(0, lx::VtSetMode, &mode);
    (void)os().ioctl(0, lx::KdSetMode, value(lx::KdText));
}

void putBackSignals()
{
    (void)os().sigaction(ReleaseSignal, &dseg.vt.oldrelease, nullptr);
    (void)os().sigaction(AcquireSignal, &dseg.vt.oldacquire, nullptr);
}

} // namespace

void takeconsole()
{
    ConsoleSwitch& vt = dseg.vt;
    if (vt.held || vt.refused)
        return;
    vt.number = consoleNumber();
    if (vt.number == 0) {
        vt.refused = 1;
        return;
    }
    // The handlers first: a switch may be asked for as soon as VT_PROCESS is set. They do
    // not restart an interrupted call, so that a key read waiting for the user returns and
    // the switch is served.
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    action.sa_handler = released;
    (void)os().sigaction(ReleaseSignal, &action, &vt.oldrelease);
    action.sa_handler = acquired;
    (void)os().sigaction(AcquireSignal, &action, &vt.oldacquire);
    vt.release = 0;
    vt.acquire = 0;
    vt.held = 1;   // marked first, so that a way out taken from here on puts the console back
    if (!graphicsMode()) {
        vt.held = 0;
        vt.refused = 1;   // not the program's to change (EPERM): left as it is
        putBackSignals();
        return;
    }
    lx::VtStat st{};
    if (os().ioctl(0, lx::VtGetState, &st) == 0 && st.v_active != vt.number)
        vt.away = 1;
}

void giveconsole()
{
    ConsoleSwitch& vt = dseg.vt;
    if (!vt.held)
        return;
    // A switch the kernel asked for and the program has not answered yet goes on first:
    // VT_AUTO would make the kernel forget it.
    vtserve();
    textMode();
    vt.held = 0;
    // The console switches by itself from now on; a mode held in memory stays there.
    vt.away = 0;
    vt.release = 0;
    vt.acquire = 0;
    putBackSignals();
    keeproom();   // no stop needs a copy of the pages now
}

void consoletext()
{
    if (!dseg.vt.held)
        return;
    textMode();
    dseg.vt.held = 0;
}

void consolestop()
{
    ConsoleSwitch& vt = dseg.vt;
    if (!vt.held)
        return;
    // Away, the display is the other console's and the mode is in memory already.
    if (!vt.away) {
        keeppages();
        kmsgiveback();
        consolescreen();
    }
    textMode();
    vt.held = 0;
    vt.stopped = 1;
}

void consolecontinue()
{
    ConsoleSwitch& vt = dseg.vt;
    if (!vt.stopped)
        return;
    vt.stopped = 0;
    vt.held = graphicsMode() ? 1 : 0;
    vt.resync = 1;
}

} // namespace rt
