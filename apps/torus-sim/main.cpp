// torus-sim: the torus viewer on the simulated machine, headless, driven by a script.
#include <unistd.h>

#include <iostream>

#include "apps/torus-sim/sim_runner.h"
#include "apps/version/version.h"

namespace {

int run(int argc, char** argv)
{
    torussim::Options options;
    std::string error;
    bool help = false;
    if (!torussim::parseOptions(argc, argv, options, error, help)) {
        std::cerr << "torus-sim: " << error << "; see torus-sim --help\n";
        return 2;
    }
    if (help) {
        std::cout << torussim::usage();
        return torussim::reported("torus-sim", 0);
    }
    if (options.version) {
        std::cout << "torus-sim " << torus::kVersion << "\n";
        return torussim::reported("torus-sim", 0);
    }
    options.progress = isatty(STDERR_FILENO) == 1;
    return torussim::reported("torus-sim", torussim::runSimulation(options, std::cout, std::cerr));
}

} // namespace

int main(int argc, char** argv)
{
    // A report to a pipe whose reader has gone (torus-sim ... | head -1) fails as a write to a
    // full disk does, with its line and status 2, and the working folder is removed. Whatever
    // the checks before the run missed (a folder removed under a running simulation) ends
    // with its cause and status 2, not with an abort.
    return torussim::runnerMain("torus-sim", [&] { return run(argc, argv); });
}
