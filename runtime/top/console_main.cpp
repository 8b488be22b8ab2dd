// The run-time's main (vtgfx::console), for a program that defines only its main program:
// where the machine has no framebuffer it ends at once (NoScreenStatus); otherwise it is set up, progrm() runs (again after each restart), the console is put back
// on every way out, and the process ends with the program's result.
#include <vtgfx/program.h>

int main(int argc, char** argv) { return rt::consolemain(argc, argv, progrm); }
