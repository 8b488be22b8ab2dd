// torus-sim: the torus viewer on the simulated machine, headless, driven by a script.
#include <unistd.h>

#include <exception>
#include <iostream>

#include "apps/output-files/exit_cleanup.h"
#include "apps/torus-sim/sim_runner.h"
#include "apps/version/version.h"

namespace {

// The report is what a caller reads: one that did not reach standard output (a full disk,
// /dev/full) fails the run.
int reported(int status)
{
    std::cout.flush();
    if (std::cout)
        return status;
    std::cerr << "torus-sim: cannot write the report to standard output\n";
    return 2;
}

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
        return reported(0);
    }
    if (options.version) {
        std::cout << "torus-sim " << torus::kVersion << "\n";
        return reported(0);
    }
    options.progress = isatty(STDERR_FILENO) == 1;
    return reported(torussim::runSimulation(options, std::cout, std::cerr));
}

} // namespace

int main(int argc, char** argv)
{
    // A report to a pipe whose reader has gone (torus-sim ... | head -1) fails as a write to a
    // full disk does, with its line and status 2, and the working folder is removed.
    outfiles::failWritesToClosedPipes();
    // Whatever the checks before the run missed (a folder removed under a running
    // simulation) ends with its cause and status 2, not with an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "torus-sim: " << e.what() << "\n";
        return 2;
    }
}
