// The simulated console terminal on descriptors 0 and 1: typed bytes wait in an input queue,
// written bytes are captured, and the termios record is kept by TCGETS/TCSETS*. As a Linux
// virtual console it also answers TIOCLINUX (shift state) and KDGKBLED (lock state); any
// terminal takes TIOCSTI.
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
};

} // namespace rt
