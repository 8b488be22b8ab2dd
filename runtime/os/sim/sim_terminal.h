// The simulated console terminal on descriptors 0 and 1: typed bytes wait in an input queue,
// written bytes are captured, and the termios record is kept by TCGETS/TCSETS*. As a Linux
// virtual console it also answers TIOCLINUX (shift state) and KDGKBLED (lock state), keeps
// its text or graphics mode (KDSETMODE, KDGETMODE) and its switching mode (VT_SETMODE,
// VT_GETMODE), and switches to the machine's other consoles as the kernel does (VT_ACTIVATE,
// VT_RELDISP, VT_GETSTATE): under VT_PROCESS a switch away sends the release signal and waits
// for VT_RELDISP, and the return sends the acquire signal. Any terminal takes TIOCSTI and
// TIOCGDEV.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_device.h"

namespace rt {

class SimTerminal : public SimDevice {
public:
    SimTerminal();

    ssize_t read(void* buf, size_t count) override;
    ssize_t write(const void* buf, size_t count) override;
    int ioctl(unsigned long request, void* arg) override;

    // Test side.
    void type(const std::string& bytes);
    void type(uint8_t byte) { input.push_back(byte); }
    std::string takeOutput();

    std::deque<uint8_t> input;
    std::string output;
    lx::KernelTermios termios{};
    size_t writeCalls = 0;   // one per write request, to show unbuffered output
    // Off a virtual console (a pseudo terminal, a serial line) TIOCLINUX and KDGKBLED fail
    // with ENOTTY.
    bool virtualConsole = true;
    uint8_t shiftState = 0;   // TIOCLINUX subcode 6: bit 0 Shift, 1 AltGr, 2 Control, 3 Alt, 4..7 left/right
    uint8_t ledState = 0;     // KDGKBLED: bit 0 Scroll Lock, 1 Num Lock, 2 Caps Lock (default state above)
    // Newer kernels refuse TIOCSTI with EIO when dev.tty.legacy_tiocsti is 0.
    bool tiocstiAllowed = true;
    // Called when a read finds the input queue empty; it may type more. If the queue is
    // still empty afterwards the read returns 0 (end of input).
    std::function<void()> onStarved;

    // The virtual consoles. This terminal is console `number`; the machine has consoles
    // 1..VtMaxConsoles, of which `shown` is on the display. The others are plain text
    // consoles in VT_AUTO.
    int number = 1;
    int shown = 1;
    int kdMode = lx::KdText;
    lx::VtMode vtMode{};
    int pendingSwitch = -1;   // the console a switch under VT_PROCESS waits to go to, or -1
    // Without the right to the console (not the controlling terminal, not root) the mode and
    // switching requests fail with EPERM.
    bool permitted = true;
    // What the user's Ctrl+Alt+Fn, or chvt, does: asks for console `to` to be shown.
    // Returns false for a number that is no console (the kernel's ENXIO).
    bool switchTo(int to);
    // Sends a signal to the process that set VT_PROCESS (the machine delivers it).
    std::function<void(int)> signalOwner;
    // Called when console `shown` comes on the display, with whether it is in text mode (the
    // console then draws its text there), and when this console, shown, goes back to text.
    std::function<void(int shown, bool text)> onShown;
    int switches = 0;         // completed switches

private:
    int vtRequest(unsigned long request, void* arg);
    void completeSwitch(int to);
};

} // namespace rt
