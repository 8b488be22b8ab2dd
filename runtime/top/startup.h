// Process start-up, terminal set-up and exit.
#pragma once

#include <cstdint>

namespace rt {

using Program = int32_t (*)();

// The process entry: sets the machine up, runs `progrm` (again after each restart) and
// returns the exit status: the application's result, the error number after a trapped
// error, or AbortStatus after operation 16. An application's own main() is one line that
// calls it.
int rtmain(int argc, char** argv, Program progrm);

void setraw();          // standard input's terminal to the raw mode
void restart();         // empty the heap for a (re)start
void setint();          // reset the per-run state
void nopage2();         // the framebuffer's virtual height back to its visible height
void reapzombies(int);  // SIGCHLD: collect every ended child

// Runs the application once. Returns true when it asked for a restart (operation 6);
// otherwise stores its result (or the abort's) into `result` and returns false.
bool startapp(Program progrm, int32_t& result);

[[noreturn]] void intr6();      // restart the application
int32_t intr19();               // the restart flag
void intr25(int32_t value);     // set the restart flag

} // namespace rt
