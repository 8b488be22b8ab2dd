// torus-sim: the torus viewer on the simulated machine, headless, driven by a script.
#include <iostream>

#include "apps/torus-sim/sim_runner.h"

int main(int argc, char** argv)
{
    torussim::Options options;
    std::string error;
    bool help = false;
    if (!torussim::parseOptions(argc, argv, options, error, help)) {
        std::cerr << "torus-sim: " << error << "\n" << torussim::Usage;
        return 2;
    }
    if (help) {
        std::cout << torussim::Usage;
        return 0;
    }
    return torussim::runSimulation(options, std::cout, std::cerr);
}
