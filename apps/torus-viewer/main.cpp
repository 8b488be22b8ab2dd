// torus-viewer: the viewer on the real console (LinuxOs), run from a text console in the
// folder that holds "texture.bmp".
#include "runtime/top/startup.h"
#include "viewer/control/main_program.h"

int main(int argc, char** argv) { return rt::rtmain(argc, argv, viewer::progrm); }
