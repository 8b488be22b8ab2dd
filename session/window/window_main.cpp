// The window runner's main (vtgfx::window), for a program that defines only its main program:
// it runs progrm() on the simulated machine and shows its screen in a desktop window.
#include <vtgfx/program.h>

#include "session/window/window_program.h"

int main(int argc, char** argv) { return toruswindow::windowMain(argc, argv, progrm); }
