/*
 * Turns a command line into a window run of a given program. windowMain finds the runner's name
 * and hands over to run, which parses the options, answers help, version and probe requests
 * itself, and otherwise fills a WindowRun for runWindow. Command-line errors end with status 2
 * before any display is touched.
 */
#include "session/window/window_program.h"

#include <filesystem>
#include <iostream>

#include "session/files/input_files.h"
#include "session/window/window_run.h"

namespace toruswindow {

namespace {

using torussim::ProgramOption;

struct Options {
    WindowOptions window;
    torussim::ProgramGiven given;
    bool help = false;
    bool version = false;
};

// The runner that shows what the window does not: NAME-headless beside NAME-window, as
// vtgfx_add_program makes them.
std::string headlessName(const std::string& name)
{
    // my-window becomes my-headless; a name without the ending, or consisting of nothing else,
    // gets the general wording.
    const std::string ending = "-window";
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        return name.substr(0, name.size() - ending.size()) + "-headless";
    return "the headless runner";
}

std::string usage(const std::string& name)
{
    // Seven is the length of "usage: ", so the second line starts under the first one's options.
    const std::string indent(name.size() + 7, ' ');
    return "usage: " + name + " [--fb " + torussim::framebufferKindNames("|", "|", false) +
           "] [--scale N] [--script-out FILE]\n" + indent + " [--probe] [--file FILE]... [--version] [-- WORDS...]\n" +
           "  Runs the program on a simulated machine and shows its screen live in a window\n"
           "  (X11 or Wayland).\n" +
           windowOptionsUsage(headlessName(name)) + torussim::GivenUsage +
           "  Exit status: the program's own; 129 when the window was closed; 1 when no window\n"
           "  opens; 2 for a wrong command line.\n";
}

bool parseOptions(int argc, char** argv, Options& o, const std::string& name, std::string& error)
{
    torussim::Asked asked = torussim::Asked::Run;
    const bool ok = torussim::walkOptions(argc, argv, [&](int& i) {
        // The window's own options are tried first; only an argument they do not claim goes on to
        // the program's options. A Failed result is passed back as it is, with its message in
        // error.
        const ProgramOption taken = parseWindowOption(argc, argv, i, o.window, error);
        return taken != ProgramOption::NotOurs ? taken : torussim::parseGivenOption(argc, argv, i, o.given, error);
    }, asked, error);
    o.help = asked == torussim::Asked::Help;
    o.version = asked == torussim::Asked::Version;
    // The check is skipped for help and version, so a framebuffer kind the window refuses does not
    // keep --help from answering.
    return ok && (asked != torussim::Asked::Run || checkWindowOptions(o.window, headlessName(name), error));
}

int run(int argc, char** argv, rt::Program progrm, const std::string& name)
{
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, name, error)) {
        std::cerr << name << ": " << error << "; see " << name << " --help\n";
        return 2;
    }
    if (o.help) {
        std::cout << usage(name);
        return torussim::reported(name, 0);
    }
    if (o.version) {
        std::cout << name << ": the vtgfx window runner " VTGFX_VERSION "\n";
        return torussim::reported(name, 0);
    }
    // Comes before the files are set up, so a probe neither reads the --file arguments nor runs
    // the program.
    if (o.window.probe)
        return probeDisplay(name);
    WindowRun what;
    what.runner = name;
    what.program = torussim::Program{name, progrm, o.given.words};
    what.rule = torussim::FrameRule::AnyProgram;
    const std::vector<std::string>& paths = o.given.files;
    // The files are read when runWindow calls this, not here. It holds a reference into o, which
    // stays valid because runWindow returns before o goes out of scope; a copy of the callback
    // must not be kept beyond that.
    what.files = [&paths](std::vector<torussim::GivenFile>& files, std::string& why) {
        return torussim::readGivenFiles(paths, files, why);
    };
    return runWindow(o.window, what);
}

} // namespace

int windowMain(int argc, char** argv, rt::Program progrm)
{
    const std::string name = torussim::runnerName(argc, argv, "window");
    // The program's console text goes to standard output: a reader that has gone makes those
    // writes fail, and the window goes on.
    return torussim::runnerMain(name, [&] { return run(argc, argv, progrm, name); });
}

} // namespace toruswindow
