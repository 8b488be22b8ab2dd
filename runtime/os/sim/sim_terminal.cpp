#include "runtime/os/sim/sim_terminal.h"

#include <algorithm>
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

int SimTerminal::ioctl(unsigned long request, void* arg)
{
    static constexpr unsigned long known[] = {lx::TcGets,    lx::TcSets,    lx::TcSetsW, lx::TcSetsF,
                                              lx::FionRead,  lx::TiocLinux, lx::KdGkbLed, lx::TiocSti};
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
    default:
        return fail(ENOTTY);
    }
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
