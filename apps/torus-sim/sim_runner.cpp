/*
 * Turns a command line into Options, then hands a headless run of the viewer to runHeadless, with
 * the built-in demonstration as the run's own script. parseOptions comes first, since
 * runSimulation does not check the options' combination again. The demonstration is a fixed text
 * followed by generated mouse moves, and the two parts must agree on their number of frames.
 */
#include "apps/torus-sim/sim_runner.h"

#include <filesystem>
#include <ostream>

namespace torussim {

std::string usage()
{
    // The --fb names come from the table of kinds, so a new kind appears in the synopsis by
    // itself; the paragraph on --fb further down is written by hand.
    return "usage: torus-sim [--script FILE] [--texture FILE | --no-texture] [--out DIR]\n"
           "                 [--frame-us N] [--realtime] [--no-mouse]\n"
           "                 [--fb " + framebufferKindNames("|", "|") + "] [--check-heap] [--version]\n"
           "  Runs the torus viewer on a simulated machine with scripted input and writes\n"
           "  screenshots. Without --script it plays a built-in demonstration.\n"
           "  Script lines (blank lines and lines starting with # are ignored):\n" +
           scriptHelp() +
           "  Each file is written by one line only, and replaced only once it is complete.\n"
           "  --fb picks the simulated framebuffer: legacy (the default) takes the modes\n"
           "  the program asks for; drm16 and drm32 stay at 1920 x 1080 with 16 or 32 bpp,\n"
           "  as the framebuffer emulation of newer kernels' DRM does (a request that fits is\n"
           "  reported as taken, the screen unchanged), and the run-time emulates the\n"
           "  program's mode on them. kms and kms-no640 add a DRM card (/dev/dri/card0) to\n"
           "  drm32, its monitor listing 640 x 480 or not: the run-time shows its emulated\n"
           "  modes through KMS there.\n"
           "  On a terminal, a long run shows its progress on standard error.\n"
           "  --check-heap fails the run (status 2) if the program heap's top is not the\n"
           "  same at the start of every frame.\n"
           "  shot NAME.png writes the program's screen, the same with every --fb; while a\n"
           "  mode is emulated it also writes NAME-device.png, what the display shows.\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error, bool& help)
{
    Asked asked = Asked::Run;
    const bool ok = walkOptions(argc, argv, [&](int& i) {
        // Only NotOurs passes the argument on: a Failed from the viewer's options is returned at
        // once, so its message stays in `error`.
        const ProgramOption taken = parseViewerOption(argc, argv, i, o, error);
        return taken != ProgramOption::NotOurs ? taken : parseHeadlessOption(argc, argv, i, o, error);
    }, asked, error);
    help = asked == Asked::Help;
    o.version = asked == Asked::Version;
    // Options that exclude each other matter only to a run; with --help or --version they are not
    // checked.
    return ok && (asked != Asked::Run || checkViewerChoice(o, error));
}

int runSimulation(const Options& o, std::ostream& out, std::ostream& err, DeviceRecord* device)
{
    HeadlessRun run;
    run.runner = "torus-sim";
    run.program = viewerProgram();
    run.rule = FrameRule::MouseLoop;
    run.ownScript = demoScript();
    run.ownScriptName = "demonstration";
    const ViewerChoice& viewer = o;
    // The lambda holds a reference into `o`, which is good for the runHeadless call below but not
    // after this function returns.
    run.files = [&viewer](std::vector<GivenFile>& files, std::string& why) { return viewerFiles(viewer, files, why); };
    const int status = runHeadless(o, run, out, err, device);
    std::error_code ec;
    // Other failures still print the folder. If the current folder cannot be read, `ec` keeps this
    // from throwing and outDir is printed alone, as an absolute outDir is.
    if (o.scriptPath.empty() && status != 2)
        out << "demonstration screenshots and demo.gif are in " << (std::filesystem::current_path(ec) / o.outDir).string()
            << "\n";
    return status;
}

namespace {

// One waiting key is typed per frame, so the 14 mesh keys are followed by 15 frames and the 10
// ambient keys by 11: the shot then comes a frame after the last key.
const char* const DemoSteps = R"(# torus-sim demonstration
# The start-up view.
frames 3
shot 01-start.png

# Rotate: the mouse moves right, then down (no button).
mouse 60 0
mouse 60 0
mouse 60 0
mouse 0 60
mouse 0 60
mouse 0 60
frames 4
shot 02-rotated.png

# Turn the light with the left button, one packet a frame: the torus stays put and the
# shadow swings to the lower right.
mouse -150 0 L
frames 1
mouse -150 0 L
frames 1
mouse 0 -150 L
frames 1
mouse 0 -150 L
frames 1
shot 03-light.png

# Pan with the right button: 60 right and 40 down.
mouse 30 20 R
mouse 30 20 R
frames 2
shot 04-panned.png

# Zoom with both buttons: 300 counts down, Zoom 1.3.
mouse 0 100 LR
mouse 0 100 LR
mouse 0 100 LR
frames 2
shot 05-zoomed.png

# Fewer sectors, fewer sections: a coarse mesh of 7 x 5.
key left
key left
key left
key left
key left
key left
key down
key down
key down
key down
key down
key down
key down
key down
frames 15
shot 06-mesh.png

# Less ambient light: from 41 to 11 on the panel.
key -
key -
key -
key -
key -
key -
key -
key -
key -
key -
frames 11
shot 07-ambient.png

# Enter puts everything back; two seconds of frames show a whole second's frame rate.
key enter
frames 130
shot 08-reset.png

# Two seconds recorded as demo.gif: the torus turns, then the light swings round. One mouse
# packet a frame.
record demo.gif 120
)";

// The recorded part's moves: so many frames, each with one packet.
struct DemoMove {
    int frames, dx, dy;
    const char* buttons;
};
// The frames must add up to at least the count in the `record` line above, 60 + 60 = 120, or the
// script's check refuses the recording as longer than the run.
constexpr DemoMove DemoMoves[] = {{60, 6, 2, ""}, {60, -12, -4, "L"}};

std::string makeDemoScript()
{
    std::string text = DemoSteps;
    // The second move gives 60 times "mouse -12 -4 L" and "frames 1"; an empty `buttons` leaves
    // only a trailing space, which the script's word splitting drops.
    for (const DemoMove& m : DemoMoves)
        for (int i = 0; i < m.frames; ++i)
            text += "mouse " + std::to_string(m.dx) + " " + std::to_string(m.dy) + " " + m.buttons + "\nframes 1\n";
    return text;
}

} // namespace

const std::string& demoScript()
{
    // Built at the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const std::string text = makeDemoScript();
    return text;
}

} // namespace torussim
