// torus-sim: the viewer from its real start (rtmain, progrm) on the headless runner, fed from
// a script (or its own demonstration), with screenshots of the simulated framebuffer.
#pragma once

#include <iosfwd>
#include <string>

#include "session/headless/headless_run.h"
#include "session/run/console_text.h"
#include "session/run/script.h"
#include "session/viewer/viewer_choice.h"

namespace torussim {

struct Options : HeadlessOptions, ViewerChoice {
    bool version = false;            // --version: say which version, run nothing
};

// Parses the command line; false with a one-line message in `error` (or `help` set for
// --help).
bool parseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);
std::string usage();

// Runs the viewer on the script (without --script, the demonstration) and reports on `out`;
// see runHeadless.
int runSimulation(const Options& options, std::ostream& out, std::ostream& err, DeviceRecord* device = nullptr);

// The built-in demonstration: rotate, turn the light, pan, zoom, change the mesh and the
// ambient light, with a screenshot after each step; then two seconds of motion recorded as
// demo.gif.
const std::string& demoScript();

} // namespace torussim
