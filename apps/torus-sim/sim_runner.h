// torus-sim's runner: the viewer from its real start (rtmain, progrm) on the simulated
// machine, fed from a script, with screenshots of the simulated framebuffer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "apps/torus-sim/program_choice.h"
#include "apps/torus-sim/script.h"
#include "runtime/os/kernel_fb.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/os/sim/standard_machine.h"

namespace torussim {

struct Options : ProgramChoice {
    std::string scriptPath;          // "" plays the built-in demonstration
    std::string outDir = "torus-sim-out";
    int64_t frameUs = 16667;         // virtual microseconds per frame
    bool realtime = false;           // the real clock instead
    bool noMouse = false;            // no "/dev/input/mice"
    bool checkHeap = false;          // the program heap's top must be the same at every frame
    bool progress = false;           // a progress line on the error stream (for a terminal)
    bool version = false;            // --version: say which version, run nothing
};

// The simulated framebuffer's variable information before the program started and after it
// ended, for callers that check the program gave the device back as it found it.
struct DeviceRecord {
    fb_var_screeninfo atStart{};
    fb_var_screeninfo atExit{};
};

// Parses the command line; false with a one-line message in `error` (or `help` set for
// --help).
bool parseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);
std::string usage();

// Runs the script and reports on `out`: the screenshots, the program's console output and
// its exit status. Returns the program's exit status, or 2 when the script or the options
// are wrong (nothing runs then) or a screenshot could not be written. When the program ran,
// `device` (if given) receives the framebuffer's information before and after.
int runSimulation(const Options& options, std::ostream& out, std::ostream& err, DeviceRecord* device = nullptr);

// The console output as a reader sees it: escape sequences (cursor moves, clears) dropped,
// carriage returns dropped (line feeds end lines), bells and form feeds dropped, other
// control bytes as ^X.
std::string readableConsole(const std::string& raw);

} // namespace torussim
