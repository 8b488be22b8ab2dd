// torus-viewer: the viewer on the real console (LinuxOs), run from a text console in the
// folder that holds "texture.bmp".
#include <cstdio>
#include <cstring>

#include "apps/version/version.h"
#include <vtgfx/program.h>

#include "viewer/control/main_program.h"

int main(int argc, char** argv)
{
    // Answered before the run-time takes the console; every other argument reaches the
    // program through device 8.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("torus-viewer %s\n", torus::kVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return rt::rtmain(argc, argv, viewer::progrm);
}
