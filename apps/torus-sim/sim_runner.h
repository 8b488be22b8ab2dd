// torus-sim's runner: the viewer from its real start (rtmain, progrm) on the simulated
// machine, fed from a script, with screenshots of the simulated framebuffer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "apps/torus-sim/script.h"

namespace torussim {

struct Options {
    std::string scriptPath;          // "" plays the built-in demonstration
    std::string texturePath;         // "" writes the built-in texture
    bool noTexture = false;          // start without a texture.bmp
    std::string outDir = "torus-sim-out";
    int64_t frameUs = 16667;         // virtual microseconds per frame
    bool realtime = false;           // the real clock instead
    bool noMouse = false;            // no "/dev/input/mice"
};

// Parses the command line; false with a message in `error` (or `help` set for --help).
bool parseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);
extern const char* const Usage;

// Runs the script and reports on `out`: the screenshots, the program's console output and
// its exit status. Returns the program's exit status, or 2 when the script or the options
// are wrong (nothing runs then) or a screenshot could not be written.
int runSimulation(const Options& options, std::ostream& out, std::ostream& err);

// The console output as a reader sees it: escape sequences (cursor moves, clears) dropped,
// carriage returns dropped (line feeds end lines), bells and form feeds dropped, other
// control bytes as ^X.
std::string readableConsole(const std::string& raw);

} // namespace torussim
