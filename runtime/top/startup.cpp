#include "runtime/top/startup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>

#include <string>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/heap.h"
#include "runtime/base/integers.h"
#include "runtime/top/console_mode.h"
#include "runtime/top/error_report.h"
#include "runtime/top/signal_restore.h"
#include "runtime/base/unwind.h"
#include "runtime/io/console.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/files.h"
#include "runtime/io/keyboard.h"
#include "runtime/mouse/mouse.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/graphics_text.h"

namespace rt {

namespace {

// The raw mode: no signals, no line editing, no echo from the keyboard; input bytes as typed;
// output processing kept, so that a line feed reaches the screen as CR LF.
constexpr uint32_t RawClearLocal = 0x800B;   // ISIG | ICANON | ECHO | IEXTEN
constexpr uint32_t RawClearInput = 0x5FB;    // IGNBRK BRKINT PARMRK INPCK ISTRIP INLCR IGNCR ICRNL IXON
constexpr uint32_t RawOutput = 5;            // OPOST | ONLCR

// Runs one step of the exit path. Whatever ends it early (a control-C during the key wait
// aborts) only ends that step: the terminal must still be restored.
void sheltered(void (*step)())
{
    try {
        step();
    } catch (const AppUnwind&) {
    }
}

void awaitKey() { (void)chin1(); }
void textMode() { intr45(3); }
void firstPage() { (void)intr99(0); }
void showCursor() { intr88(1); }

// The command-line words, each followed by a space, and a carriage return after the last.
void passArguments()
{
    for (int32_t i = 1; i < dseg.argc && dseg.argv && dseg.argv[i]; ++i) {
        for (const char* p = dseg.argv[i]; *p; ++p)
            psout(static_cast<uint8_t>(*p));
        psout(0x20);
    }
    psout(0x0D);
}

// The program's last picture is on the screen: it selected a mode and did not go back to
// the console's own, or the geometry differs from start-up's. A console that starts in the
// program's geometry shows that picture as well.
bool programScreen()
{
    return dseg.changed.mode != 0 || dseg.scrwidth != dseg.scrwidth0 || dseg.scrheight != dseg.scrheight0 ||
           dseg.scrdepth != dseg.scrdepth0;
}

// Puts back what the program changed on the screen, each whenever it was changed: the
// console's mode (after one key, so that the last picture can be seen), page 0, the cursor.
void restoreScreen()
{
    if (programScreen()) {
        if (dseg.ctcflag == 0)
            sheltered(awaitKey);
        sheltered(textMode);
    }
    if (dseg.changed.pan != 0)
        sheltered(firstPage);
    if (dseg.changed.cursor != 0)
        sheltered(showCursor);
}

} // namespace

void setraw()
{
    lx::KernelTermios t{};
    // Without attributes to start from (not a terminal) there is nothing to change.
    if (os().ioctl(0, lx::TcGets, &t) != 0)
        return;
    t.c_lflag &= ~RawClearLocal;
    t.c_iflag &= ~RawClearInput;
    t.c_oflag = RawOutput;
    t.c_cc[lx::VMin] = 1;
    t.c_cc[lx::VTime] = 0;
    (void)os().ioctl(0, lx::TcSetsF, &t);
}

void restart() { resetHeap(); }

void setint()
{
    dseg.hexdigits = 8;
    ranint();
    fullwind();
    openi3();
    openo3();
}

void nopage2()
{
    int fd = os().open("/dev/fb0", O_RDWR);
    if (fd < 0)
        return;
    if (os().ioctl(fd, lx::FbioGetVScreenInfo, &dseg.vinfo2) != 0)
        return;
    dseg.vinfo2.yres_virtual = dseg.vinfo2.yres;
    (void)os().ioctl(fd, lx::FbioPutVScreenInfo, &dseg.vinfo2);
}

void reapzombies(int)
{
    int saved = errno;   // the interrupted code may be about to look at errno
    while (os().waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

bool startapp(Program progrm, int32_t& result)
{
    try {
        result = progrm();
    } catch (const AppUnwind& u) {
        if (u.kind() == AppUnwind::Kind::Restart)
            return true;
        result = u.result();
    }
    return false;
}

void intr6()
{
    dseg.rerunf = -1;
    throw AppUnwind(AppUnwind::Kind::Restart, 0);
}

int32_t intr19() { return dseg.rerunf; }
void intr25(int32_t value) { dseg.rerunf = value; }

int consolemain(int argc, char** argv, Program progrm)
{
    if (const int err = fbopenerror()) {
        std::string name = argc > 0 && argv[0] ? argv[0] : "program";
        name.erase(0, name.rfind('/') + 1);
        std::string message = name + ": cannot open /dev/fb0: " + std::strerror(err) + "\n";
        if (err == EACCES || err == EPERM)
            message += name + ": the user needs the group video: sudo usermod -aG video,input $USER, "
                              "then log in again\n";
        (void)os().write(2, message.data(), message.size());   // nothing more to do if it fails
        return NoScreenStatus;
    }
    return rtmain(argc, argv, progrm);
}

int rtmain(int argc, char** argv, Program progrm)
{
    lx::KernelTermios saved{};
    bool haveSaved = os().ioctl(0, lx::TcGets, &saved) == 0;
    armSignalRestore(haveSaved ? &saved : nullptr);
    setraw();
    dseg.errnum = 0;
    dseg.traps = 0xFFFFFFFFu;

    int32_t result = 0;
    try {
        setfbp();
        (void)intr85();
        dseg.argc = argc;
        dseg.argv = argv;
        (void)os().signal(SIGCHLD, reapzombies);
        dseg.kdfd = os().open("/dev/input/event0", O_RDONLY);
        do {
            restart();
            setint();
            passArguments();
        } while (startapp(progrm, result));
    } catch (const AppUnwind& u) {
        // The set-up itself was aborted before the application was entered.
        result = u.result();
    }

    restoreScreen();
    giveconsole();   // whatever way the program ended, the console switches by itself again
    if (dseg.errnum != 0)
        reportError();
    crlf();
    nopage2();
    // A record that was never read would set the terminal to zeros; leave it as it is then.
    if (haveSaved)
        (void)os().ioctl(0, lx::TcSetsF, &saved);
    return result;
}

} // namespace rt
