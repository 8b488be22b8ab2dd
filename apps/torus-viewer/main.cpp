// torus-viewer: the viewer on the real console (LinuxOs), run from a text console in the
// folder that holds "texture.bmp".
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/version/version.h"
#include <vtgfx/program.h>

#include "viewer/control/main_program.h"

namespace {

constexpr char usage[] =
    "Usage: torus-viewer [--help | --version]\n"
    "\n"
    "A texture-mapped, shaded torus over a lit wall, turned with the mouse, on the Linux\n"
    "text console. Run it from a text console (Ctrl+Alt+F2), not from a desktop terminal,\n"
    "in a folder that holds texture.bmp. It needs:\n"
    "  the framebuffer /dev/fb0, writable (group video). Where it cannot switch to\n"
    "    640 x 480 with 256 colours (DRM), the picture is shown through a DRM card\n"
    "    (/dev/dri/card0 to card7, kernel mode setting), else scaled on /dev/fb0\n"
    "  a mouse: /dev/input/mice, readable (group input); held keys come from\n"
    "    /dev/input/event0 where it can be read\n"
    "  texture.bmp: an uncompressed 8-bit BMP with 256 colours, 640 pixels wide and at\n"
    "    least 442 rows high (make-texture writes one)\n"
    "\n"
    "Mouse: move to turn the torus; left button held turns the light, right button pans,\n"
    "both zoom. Keys: left/right fewer/more sectors, down/up fewer/more sections, - and +\n"
    "less/more ambient light, Enter resets the view, Esc quits.\n"
    "\n"
    "Environment: TORUS_KMS=off leaves kernel mode setting untried; TORUS_KMS=report says\n"
    "which display was used.\n"
    "\n"
    "Exit status: 0 after Esc; 1 without a mouse; 16 without texture.bmp, or when the\n"
    "program is aborted; 17 when /dev/fb0 cannot be opened; 1 to 15 a run-time error.\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the run-time takes the console; every other argument reaches the
    // program through device 8.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("torus-viewer %s\n", torus::kVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Without a screen there is nothing to run on: said before the terminal is touched.
    return rt::consolemain(argc, argv, viewer::progrm);
}
