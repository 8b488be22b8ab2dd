// The headless runner's command line for any program (vtgfx::headless): what its main does
// with a program that defines only progrm().
#pragma once

#include <vtgfx/program.h>

namespace torussim {

// Runs `progrm` on the simulated machine as the command line asks (NAME --help tells how)
// and returns the exit status: the program's own, or 2 when the runner fails.
int headlessMain(int argc, char** argv, rt::Program progrm);

} // namespace torussim
