// The program entry: what a program on the run-time defines, how the run-time enters it,
// and the restart.
#pragma once

#include <cstdint>

// What a program defines: its main program. The run-time's main (vtgfx::console) sets the
// machine up, runs it (again after each restart) and ends the process with its result.
int32_t progrm();

namespace rt {

using Program = int32_t (*)();

// The process entry: sets the machine up, runs `progrm` (again after each restart) and
// returns the exit status: the application's result, the error number after a trapped
// error, or AbortStatus after operation 16. An application's own main() is one line that
// calls it.
int rtmain(int argc, char** argv, Program progrm);

// The status of a program that ended before the run-time started because the machine has no
// framebuffer it can open: there is no screen to run on.
constexpr int NoScreenStatus = 17;

// rtmain for the real console: where /dev/fb0 cannot be opened, it ends at once, before the
// terminal is touched, with "NAME: cannot open /dev/fb0: REASON" on standard error (and how
// to join the group video where the reason is the access right) and NoScreenStatus.
int consolemain(int argc, char** argv, Program progrm);

[[noreturn]] void intr6();      // restart the application
int32_t intr19();               // the restart flag
void intr25(int32_t value);     // set the restart flag

} // namespace rt
