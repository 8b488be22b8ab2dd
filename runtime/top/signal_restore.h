// Puts the console back when the process is ended by a signal: a kill, a closed session or
// a crash would otherwise leave the terminal raw and the screen in the program's video mode.
#pragma once

#include "runtime/os/linux_abi.h"

namespace rt {

// Records the terminal attributes and the framebuffer's screen information as found at
// start-up and installs the handlers. Call before the terminal or the screen is changed.
void armSignalRestore(const lx::KernelTermios* savedTermios);

// The restore the handlers run (once): start-up screen information with the panning offset
// at 0, the cursor shown, the terminal attributes back. Uses async-signal-safe calls only.
void restoreConsole();

// The handler itself: restore, then the signal again with its default action.
void restoreAndReraise(int signum);

} // namespace rt
