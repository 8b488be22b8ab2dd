#include "runtime/os/sim/sim_terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace rt {

SimTerminal::SimTerminal()
{
    // A cooked console as a login shell leaves it.
    termios.c_iflag = 0x2D02;   // BRKINT | ICRNL | IXON | IXANY | IMAXBEL
    termios.c_oflag = 0x0005;   // OPOST | ONLCR
    termios.c_cflag = 0x04BF;   // B38400 | CS8 | CREAD | HUPCL
    termios.c_lflag = 0x8A3B;   // ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN
    const uint8_t cc[19] = {3, 0x1C, 0x7F, 0x15, 4, 0, 1, 0, 0x11, 0x13, 0x1A, 0, 0x12, 0x0F, 0x17, 0x16, 0, 0, 0};
    std::memcpy(termios.c_cc, cc, sizeof cc);
}

ssize_t SimTerminal::read(void* buf, size_t count)
{
    if (input.empty() && onStarved)
        onStarved();
    size_t n = 0;
    auto* out = static_cast<uint8_t*>(buf);
    while (n < count && !input.empty()) {
        out[n++] = input.front();
        input.pop_front();
    }
    return static_cast<ssize_t>(n);
}

ssize_t SimTerminal::write(const void* buf, size_t count)
{
    ++writeCalls;
    const auto* bytes = static_cast<const char*>(buf);
    // Output processing as the kernel does it with OPOST | ONLCR: LF goes out as CR LF.
    const uint32_t onlcr = lx::OPost | lx::OnlCr;
    const bool crlf = (termios.c_oflag & onlcr) == onlcr;
    for (size_t i = 0; i < count; ++i) {
        if (crlf && bytes[i] == '\n')
            output += '\r';
        output += bytes[i];
    }
    return static_cast<ssize_t>(count);
}

namespace {

// The virtual-console requests; KDSETMODE, VT_RELDISP and VT_ACTIVATE take their argument as
// a value, not a pointer.
constexpr unsigned long VtRequests[] = {lx::KdSetMode, lx::KdGetMode,  lx::VtGetMode, lx::VtSetMode,
                                        lx::VtGetState, lx::VtRelDisp, lx::VtActivate};

int valueOf(void* arg) { return static_cast<int>(reinterpret_cast<intptr_t>(arg)); }

} // namespace

int SimTerminal::ioctl(unsigned long request, void* arg)
{
    static constexpr unsigned long known[] = {lx::TcGets,    lx::TcSets,    lx::TcSetsW, lx::TcSetsF, lx::FionRead,
                                              lx::TiocLinux, lx::KdGkbLed, lx::TiocSti, lx::TiocGDev};
    if (std::find(std::begin(VtRequests), std::end(VtRequests), request) != std::end(VtRequests))
        return vtRequest(request, arg);
    if (std::find(std::begin(known), std::end(known), request) == std::end(known))
        return fail(ENOTTY);
    if (!arg)
        return fail(EFAULT);   // nothing to copy from or to
    switch (request) {
    case lx::TcGets:
        std::memcpy(arg, &termios, sizeof termios);
        return 0;
    // The kernel's TCSETSF also discards what was typed and not yet read; here the input
    // queue is kept, because tests type their keys before the program starts.
    case lx::TcSets:
    case lx::TcSetsW:
    case lx::TcSetsF:
        std::memcpy(&termios, arg, sizeof termios);
        return 0;
    case lx::FionRead:
        *static_cast<int*>(arg) = static_cast<int>(input.size());
        return 0;
    case lx::TiocLinux: {
        if (!virtualConsole)
            return fail(ENOTTY);
        // The first byte of the argument is the subcode; only the shift state is simulated.
        auto* p = static_cast<uint8_t*>(arg);
        if (*p != lx::TioclGetShiftState)
            return fail(EINVAL);
        *p = shiftState;
        return 0;
    }
    case lx::KdGkbLed:
        if (!virtualConsole)
            return fail(ENOTTY);
        *static_cast<uint8_t*>(arg) = ledState;   // the kernel writes one byte
        return 0;
    case lx::TiocSti:
        if (!tiocstiAllowed)
            return fail(EIO);
        input.push_back(*static_cast<const uint8_t*>(arg));
        return 0;
    case lx::TiocGDev: {
        // A virtual console is 4:N; a pseudo terminal here stands for /dev/pts/0, 136:0.
        const uint32_t dev = virtualConsole ? (lx::TtyMajor << 8 | static_cast<uint32_t>(number)) : 136u << 8;
        std::memcpy(arg, &dev, sizeof dev);
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

// As drivers/tty/vt/vt_ioctl.c answers them; off a virtual console every one is ENOTTY.
int SimTerminal::vtRequest(unsigned long request, void* arg)
{
    if (!virtualConsole)
        return fail(ENOTTY);
    const bool changes = request != lx::KdGetMode && request != lx::VtGetMode && request != lx::VtGetState;
    if (changes && !permitted)
        return fail(EPERM);
    const bool value = request == lx::KdSetMode || request == lx::VtRelDisp || request == lx::VtActivate;
    if (!value && !arg)
        return fail(EFAULT);
    switch (request) {
    case lx::KdSetMode: {
        const int mode = valueOf(arg);
        if (mode != lx::KdText && mode != lx::KdGraphics && mode != lx::KdText0 && mode != lx::KdText1)
            return fail(EINVAL);
        const int was = kdMode;
        kdMode = mode == lx::KdGraphics ? lx::KdGraphics : lx::KdText;
        // Back in text mode on the display, the console draws its text again.
        if (was == lx::KdGraphics && kdMode == lx::KdText && shown == number && onShown)
            onShown(number, true);
        return 0;
    }
    case lx::KdGetMode:
        std::memcpy(arg, &kdMode, sizeof kdMode);
        return 0;
    case lx::VtGetMode:
        std::memcpy(arg, &vtMode, sizeof vtMode);
        return 0;
    case lx::VtSetMode: {
        lx::VtMode m;
        std::memcpy(&m, arg, sizeof m);
        if (m.mode != lx::VtAuto && m.mode != lx::VtProcess)
            return fail(EINVAL);
        vtMode = m;
        vtMode.frsig = 0;
        pendingSwitch = -1;   // the kernel forgets a switch that was waiting
        return 0;
    }
    case lx::VtGetState: {
        // Bit 0 is always set; bit N is console N, open here: this one.
        const lx::VtStat st{static_cast<unsigned short>(shown), 0, static_cast<unsigned short>(1u | 1u << number)};
        std::memcpy(arg, &st, sizeof st);
        return 0;
    }
    case lx::VtRelDisp: {
        const int answer = valueOf(arg);
        if (vtMode.mode != lx::VtProcess)
            return fail(EINVAL);
        if (pendingSwitch < 0)   // no switch waits: only the acknowledgement of an acquire is right
            return answer == lx::VtAckAcq ? 0 : fail(EINVAL);
        const int to = pendingSwitch;
        pendingSwitch = -1;
        if (answer != 0)   // 0 refuses the switch
            completeSwitch(to);
        return 0;
    }
    case lx::VtActivate:
        return switchTo(valueOf(arg)) ? 0 : fail(ENXIO);
    default:
        return fail(ENOTTY);
    }
}

bool SimTerminal::switchTo(int to)
{
    if (to < 1 || to > lx::VtMaxConsoles)
        return false;
    if (to == shown)
        return true;
    if (shown == number && vtMode.mode == lx::VtProcess) {
        // The switch waits for the owner's VT_RELDISP; a second request moves its target.
        pendingSwitch = to;
        if (signalOwner)
            signalOwner(vtMode.relsig);
        return true;
    }
    // In graphics mode without process control the kernel ignores every switch.
    if (shown == number && kdMode == lx::KdGraphics)
        return true;
    completeSwitch(to);
    return true;
}

void SimTerminal::completeSwitch(int to)
{
    shown = to;
    ++switches;
    const bool text = to != number || kdMode != lx::KdGraphics;
    if (onShown)
        onShown(to, text);
    if (to == number && vtMode.mode == lx::VtProcess && signalOwner)
        signalOwner(vtMode.acqsig);
}

void SimTerminal::type(const std::string& bytes)
{
    for (char c : bytes)
        input.push_back(static_cast<uint8_t>(c));
}

std::string SimTerminal::takeOutput()
{
    std::string out;
    out.swap(output);
    return out;
}

} // namespace rt
