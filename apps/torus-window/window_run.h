// torus-window's run: the viewer from its real start (rtmain, progrm) on the simulated
// machine, shown live in a window and fed from the window's real mouse and keyboard.
#pragma once

#include <string>

#include "apps/torus-sim/sim_runner.h"

namespace toruswindow {

struct Options {
    torussim::ProgramChoice program;              // texture and framebuffer
    int scale = 0;                                // 0: the largest whole factor that fits the display
    std::string scriptOut;                        // "" or the file the input is written to, as a torus-sim script
    bool probe = false;                           // --probe: only say whether a window opens here
    bool help = false;
    bool version = false;
};

// Parses the command line; false with a one-line message in `error`. The framebuffer kinds
// with a DRM card are refused: the window shows the framebuffer device only.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
// The help, its list of framebuffer kinds from the standard machine's table.
std::string usage();

// Opens the window and runs the program in it. Returns the program's exit status (128 plus
// the signal's number when the window's closing ended it as a hang-up does), 1 when no
// window can be opened, 2 when the options' files are wrong.
int runWindow(const Options& options);

// Whether a window can be opened here: 0, or 1 with the reason on standard error.
int probeDisplay();

} // namespace toruswindow
