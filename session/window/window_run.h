// The window runner: a program from its real start (rtmain, progrm) on the simulated machine,
// shown live in a window and fed from the window's real mouse and keyboard. torus-window runs
// the viewer with it; vtgfx::window any program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/files/work_folder.h"
#include "session/run/frame_watch.h"
#include "session/run/program_choice.h"
#include "session/run/program_run.h"

namespace toruswindow {

struct WindowOptions {
    rt::FramebufferKind device = rt::FramebufferKind::Legacy;   // --fb
    int scale = 0;                 // 0: the largest whole factor that fits the display
    std::string scriptOut;         // "" or the file the input is written to, as a script
    bool probe = false;            // --probe: only say whether a window opens here
};

// Takes argv[i] (with its value) when it is --fb, --scale, --script-out or --probe; Failed
// with a one-line message.
torussim::ProgramOption parseWindowOption(int argc, char** argv, int& i, WindowOptions& options, std::string& error);
// The framebuffer kinds with a DRM card are refused: the window shows the framebuffer device
// only. `headless` names the runner that shows them, for the message.
bool checkWindowOptions(const WindowOptions& options, const std::string& headless, std::string& error);
// The usage lines of those options; `headless` names the runner that replays a window's
// script and shows the kinds with a DRM card.
std::string windowOptionsUsage(const std::string& headless);

// What one run shows, beside the options.
struct WindowRun {
    std::string runner = "torus-window";   // its name in the title and the messages
    torussim::Program program;
    torussim::FrameRule rule = torussim::FrameRule::AnyProgram;
    // The files the program's working folder starts with; false with the reason.
    std::function<bool(std::vector<torussim::GivenFile>& files, std::string& why)> files;
};

// Opens the window and runs the program in it. Returns the program's exit status (128 plus
// the signal's number when the window's closing ended it as a hang-up does), 1 when no
// window can be opened, 2 when the options' files are wrong.
int runWindow(const WindowOptions& options, const WindowRun& run);

// Whether a window can be opened here: 0, or 1 with the reason on standard error.
int probeDisplay(const std::string& runner);

} // namespace toruswindow
