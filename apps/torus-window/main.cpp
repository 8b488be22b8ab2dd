// torus-window: the torus viewer on the simulated machine, shown live in a desktop window.
#include <exception>
#include <iostream>

#include "apps/output-files/exit_cleanup.h"
#include "apps/torus-window/window_run.h"
#include "apps/version/version.h"

namespace {

// An answer to --help or --version that did not reach standard output (/dev/full) fails.
int answered()
{
    std::cout.flush();
    if (std::cout)
        return 0;
    std::cerr << "torus-window: cannot write to standard output\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's console text goes to standard output: a reader that has gone makes those
    // writes fail, and the window goes on.
    outfiles::failWritesToClosedPipes();
    try {
        toruswindow::Options options;
        std::string error;
        if (!toruswindow::parseOptions(argc, argv, options, error)) {
            std::cerr << "torus-window: " << error << "; see torus-window --help\n";
            return 2;
        }
        if (options.help) {
            std::cout << toruswindow::usage();
            return answered();
        }
        if (options.version) {
            std::cout << "torus-window " << torus::kVersion << "\n";
            return answered();
        }
        return options.probe ? toruswindow::probeDisplay() : toruswindow::runWindow(options);
    } catch (const std::exception& e) {
        std::cerr << "torus-window: " << e.what() << "\n";
        return 2;
    }
}
