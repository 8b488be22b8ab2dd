// The headless runner's main (vtgfx::headless), for a program that defines only its main
// program: it runs progrm() on the simulated machine, fed from a script.
#include <vtgfx/program.h>

#include "session/headless/headless_program.h"

int main(int argc, char** argv) { return torussim::headlessMain(argc, argv, progrm); }
