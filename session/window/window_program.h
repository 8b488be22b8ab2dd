// The window runner's command line for any program (vtgfx::window): what its main does with a
// program that defines only progrm().
#pragma once

#include <vtgfx/program.h>

namespace toruswindow {

// Runs `progrm` on the simulated machine in a window as the command line asks (NAME --help
// tells how) and returns the exit status: the program's own, 128 plus the signal that ended
// it (129 for a closed window), 1 when no window opens, 2 for a wrong command line.
int windowMain(int argc, char** argv, rt::Program progrm);

} // namespace toruswindow
