/*
 * Turns a command line into one headless run of the program and gives back the exit status.
 * headlessMain picks the name used in messages and calls run inside runnerMain. run parses the
 * options, answers help or version without starting the program, and otherwise fills a HeadlessRun
 * and hands it to runHeadless. The results of help, version and the run itself go through
 * reported, while a bad command line returns 2 directly.
 */
#include "session/headless/headless_program.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "session/files/input_files.h"
#include "session/headless/headless_run.h"
#include "session/run/console_text.h"

namespace torussim {

namespace {

// The runner's own settings come from the base; given holds the words and files meant for the
// program.
struct Options : HeadlessOptions {
    ProgramGiven given;
    bool help = false;
    bool version = false;
};

std::string usage(const std::string& name)
{
    // The continuation lines are padded to stand under the first option. "usage: " has 7
    // characters, so for the name "demo" the padding is 4 + 7 = 11 spaces, and the space before
    // the bracket puts it in column 12, counted from 0, like [--script above.
    return "usage: " + name + " [--script FILE] [--out DIR] [--frame-us N] [--realtime] [--no-mouse]\n" +
           std::string(name.size() + 7, ' ') + " [--fb " + framebufferKindNames("|", "|") +
           "] [--check-heap]\n" + std::string(name.size() + 7, ' ') +
           " [--file FILE]... [--version] [-- WORDS...]\n"
           "  Runs the program on a simulated machine (a terminal, a framebuffer, a mouse and a\n"
           "  keyboard device), fed from the script, and writes the screenshots and\n"
           "  recordings it asks for to DIR (default: " + name + "-out). Without --script the\n"
           "  program gets only the Esc the runner types at the end.\n"
           "  Script lines (blank lines and lines starting with # are ignored):\n" +
           scriptHelp() +
           "  A frame is a pass of the program's loop: it starts at the first mouse read after\n"
           "  a keyboard poll, at a keyboard poll right after another one, and at a key read\n"
           "  that finds nothing typed. Each frame takes the script's lines up to the next\n"
           "  frames or wait, takes its shots as the program left the screen, and types one\n"
           "  waiting key. When the script is done the runner types Esc; a program still\n"
           "  running " + std::to_string(FramesAfterEsc) +
           " frames later is ended as by a closed terminal (the hang-up\n"
           "  signal). The clock is virtual (--frame-us a frame, default 16667) unless\n"
           "  --realtime.\n"
           "  --fb picks the simulated framebuffer: legacy (the default) takes the modes the\n"
           "  program asks for; drm16 and drm32 keep 1920 x 1080 at 16 or 32 bpp and the\n"
           "  run-time emulates the program's mode on them; kms and kms-no640 add a DRM card.\n"
           "  --check-heap fails the run (status 2) if the program heap's top is not the same\n"
           "  at the start of every frame.\n" +
           GivenUsage +
           "  Exit status: the program's own, or 2 when the runner fails.\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    Asked asked = Asked::Run;
    const bool ok = walkOptions(argc, argv, [&](int& i) {
        // The runner's options are tried first. Only an argument that parser reports as NotOurs
        // reaches the one for words and files, so an error in the first is not hidden by the
        // second.
        const ProgramOption taken = parseHeadlessOption(argc, argv, i, o, error);
        return taken != ProgramOption::NotOurs ? taken : parseGivenOption(argc, argv, i, o.given, error);
    }, asked, error);
    // asked holds a single value, so help and version are never both set.
    o.help = asked == Asked::Help;
    o.version = asked == Asked::Version;
    return ok;
}

int run(int argc, char** argv, rt::Program progrm, const std::string& name)
{
    Options o;
    // Set before parsing, so that it is only the default for the output folder.
    o.outDir = name + "-out";
    std::string error;
    if (!parseOptions(argc, argv, o, error)) {
        std::cerr << name << ": " << error << "; see " << name << " --help\n";
        return 2;
    }
    if (o.help) {
        std::cout << usage(name);
        return reported(name, 0);
    }
    if (o.version) {
        std::cout << name << ": the vtgfx headless runner " VTGFX_VERSION "\n";
        return reported(name, 0);
    }
    // Progress is turned on only when standard error is a terminal, which keeps it out of logs and
    // pipes.
    o.progress = isatty(STDERR_FILENO) == 1;
    HeadlessRun what;
    what.runner = name;
    what.program = Program{name, progrm, o.given.words};
    what.rule = FrameRule::AnyProgram;
    const std::vector<std::string>& paths = o.given.files;
    // The files are read when this function is called, not here. It holds a reference into o, so
    // it must not be called after run returns; runHeadless is called below while o still exists.
    what.files = [&paths](std::vector<GivenFile>& files, std::string& why) {
        return readGivenFiles(paths, files, why);
    };
    return reported(name, runHeadless(o, what, std::cout, std::cerr));
}

} // namespace

int headlessMain(int argc, char** argv, rt::Program progrm)
{
    // Worked out before runnerMain, since both it and the function it is given need the name.
    const std::string name = runnerName(argc, argv, "headless");
    // A report to a pipe whose reader has gone fails as a write to a full disk does, and the
    // working folder is removed.
    return runnerMain(name, [&] { return run(argc, argv, progrm, name); });
}

} // namespace torussim
