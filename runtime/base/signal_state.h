// Signal-restore fields of dseg: the console as start-up found it, and whose the terminal is.
#pragma once

#include <csignal>

#include "runtime/os/kernel_fb.h"
#include "runtime/os/linux_abi.h"

namespace rt {

// Written before the handlers are installed and only read by them.
struct StartupConsole {
    lx::KernelTermios termios{};
    bool haveTermios = false;
    fb_var_screeninfo vinfo{};
    int fbfd = -1;   // -1 when there is no framebuffer to give back
};

struct SignalState {
    StartupConsole sigstartup;
    volatile sig_atomic_t sigrestored = 0;   // the console was put back; done once
    // Whose the terminal is. While the process is stopped it is the start-up one, and the
    // program's own attributes wait in progtermios until it continues.
    enum Holder : sig_atomic_t { Program, GivenBack, TakingBack };
    volatile sig_atomic_t termholder = Program;
    lx::KernelTermios progtermios{};
    volatile sig_atomic_t haveprogtermios = 0;
};

} // namespace rt
