// Puts the console back when a signal ends or stops the process: a kill, a closed session, a
// broken pipe, a timer or a crash would otherwise leave the terminal raw and the screen in the
// program's video mode, and a stop would leave the shell a raw terminal to type into.
#pragma once

#include "runtime/os/linux_abi.h"

namespace rt {

// Records the terminal attributes and the framebuffer's screen information as found at
// start-up and installs the handlers. Call before the terminal or the screen is changed.
// A signal that was ignored when the process started (nohup, say) stays ignored.
void armSignalRestore(const lx::KernelTermios* savedTermios);

// The restore the handlers run (once): start-up screen information with the panning offset
// at 0, the console in text mode and switching by itself, the cursor shown, the terminal
// attributes back. Uses async-signal-safe calls only.
void restoreConsole();

// The handler of every signal whose default action ends the process: restore, then the
// signal again with its default action.
void restoreAndReraise(int signum);

// The handler of the stop signals (SIGTSTP, SIGTTIN, SIGTTOU): the start-up terminal
// attributes and the cursor back, and the console with its display (console_mode.h), then
// the stop itself; once continued, the program's own attributes again, the cursor hidden
// again if the program had hidden it, and the console taken again.
void stopAndResume(int signum);

} // namespace rt
