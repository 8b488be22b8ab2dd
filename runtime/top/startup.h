// Process start-up, terminal set-up and exit.
#pragma once

#include <cstdint>

#include <vtgfx/program.h>

namespace rt {

void setraw();          // standard input's terminal to the raw mode
void restart();         // empty the heap for a (re)start
void setint();          // reset the per-run state
void nopage2();         // the framebuffer's virtual height back to its visible height
void reapzombies(int);  // SIGCHLD: collect every ended child

// Runs the application once. Returns true when it asked for a restart (operation 6);
// otherwise stores its result (or the abort's) into `result` and returns false.
bool startapp(Program progrm, int32_t& result);

} // namespace rt
