// torus-window: the torus viewer on the simulated machine, shown live in a desktop window.
#include <iostream>

#include "apps/version/version.h"
#include "session/viewer/viewer_choice.h"
#include "session/window/window_run.h"

namespace {

using torussim::ProgramOption;

// The window's options and the viewer's stay apart, since each part has its own parser and its own
// check.
struct Options {
    toruswindow::WindowOptions window;
    torussim::ViewerChoice viewer;   // the texture
    bool help = false;
    bool version = false;
};

std::string usage()
{
    return "usage: torus-window [--texture FILE | --no-texture] [--fb " +
           torussim::framebufferKindNames("|", "|", false) +
           "]\n"
           "                    [--scale N] [--script-out FILE] [--probe] [--version]\n"
           "  Runs the torus viewer on a simulated machine and shows its screen live in a\n"
           "  window (X11 or Wayland).\n" +
           toruswindow::windowOptionsUsage("torus-sim");
}

// Each argument goes to the viewer's parser first, and to the window's only if the answer is
// NotOurs. Any other answer, an error included, is passed on as it is.
bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    torussim::Asked asked = torussim::Asked::Run;
    const bool ok = torussim::walkOptions(argc, argv, [&](int& i) {
        const ProgramOption taken = torussim::parseViewerOption(argc, argv, i, o.viewer, error);
        return taken != ProgramOption::NotOurs ? taken : toruswindow::parseWindowOption(argc, argv, i, o.window, error);
    }, asked, error);
    o.help = asked == torussim::Asked::Help;
    o.version = asked == torussim::Asked::Version;
    // The checks across options run only for a real run, so --help and --version are answered even
    // beside choices that would be refused. The window's check comes first, and if it fails the
    // viewer's is not made.
    return ok && (asked != torussim::Asked::Run || (toruswindow::checkWindowOptions(o.window, "torus-sim", error) &&
                                                    torussim::checkViewerChoice(o.viewer, error)));
}

// An answer to --help or --version that did not reach standard output (/dev/full) fails.
int answered()
{
    // Output may still sit in the buffer; without the flush a failed write would go unnoticed and
    // the status would be 0.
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
    return torussim::runnerMain("torus-window", [&] {
        Options options;
        std::string error;
        if (!parseOptions(argc, argv, options, error)) {
            std::cerr << "torus-window: " << error << "; see torus-window --help\n";
            return 2;
        }
        if (options.help) {
            std::cout << usage();
            return answered();
        }
        if (options.version) {
            std::cout << "torus-window " << torus::kVersion << "\n";
            return answered();
        }
        // Comes after parsing, so a wrong command line gives status 2 here too, and before any of
        // the run is set up.
        if (options.window.probe)
            return toruswindow::probeDisplay("torus-window");
        toruswindow::WindowRun run;
        run.runner = "torus-window";
        run.program = torussim::viewerProgram();
        run.rule = torussim::FrameRule::MouseLoop;
        const torussim::ViewerChoice& viewer = options.viewer;
        // Holds a reference to options.viewer, not a copy: options must live until runWindow
        // returns, as it does in this scope.
        run.files = [&viewer](std::vector<torussim::GivenFile>& files, std::string& why) {
            return torussim::viewerFiles(viewer, files, why);
        };
        return toruswindow::runWindow(options.window, run);
    });
}
