// The headless runner: a program from its real start (rtmain, progrm) on the simulated
// machine, fed from a script, with screenshots and recordings of the simulated screen and a
// report of what happened. torus-sim runs the viewer with it; vtgfx::headless any program.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "runtime/os/kernel_fb.h"
#include "runtime/os/sim/standard_machine.h"
#include "session/files/work_folder.h"
#include "session/run/frame_watch.h"
#include "session/run/program_choice.h"
#include "session/run/program_run.h"

namespace torussim {

struct HeadlessOptions {
    std::string scriptPath;          // "" plays the run's own script
    std::string outDir = "torus-sim-out";
    int64_t frameUs = 16667;         // virtual microseconds per frame
    bool realtime = false;           // the real clock instead
    bool noMouse = false;            // no "/dev/input/mice"
    bool checkHeap = false;          // the program heap's top must be the same at every frame
    bool progress = false;           // a progress line on the error stream (for a terminal)
    rt::FramebufferKind device = rt::FramebufferKind::Legacy;   // --fb
};

// Takes argv[i] (with its value) when it is one of the options above: --script, --out,
// --frame-us, --realtime, --no-mouse, --fb, --check-heap. Failed with a one-line message.
ProgramOption parseHeadlessOption(int argc, char** argv, int& i, HeadlessOptions& options, std::string& error);

// What one run plays, beside the options.
struct HeadlessRun {
    std::string runner = "torus-sim";   // its name in the messages
    Program program;
    FrameRule rule = FrameRule::AnyProgram;
    std::string ownScript;                   // played without --script
    std::string ownScriptName = "the script";   // how the messages name it
    // The files the program's working folder starts with, asked for once the script has been
    // checked; false with the reason.
    std::function<bool(std::vector<GivenFile>& files, std::string& why)> files;
};

// The simulated framebuffer's variable information before the program started and after it
// ended, for callers that check the program gave the device back as it found it.
struct DeviceRecord {
    fb_var_screeninfo atStart{};
    fb_var_screeninfo atExit{};
};

// Runs the script and reports on `out`: the screenshots, the program's console output and
// its exit status. Returns the program's exit status, or 2 when the script or the options
// are wrong (nothing runs then) or a screenshot could not be written. When the program ran,
// `device` (if given) receives the framebuffer's information before and after.
int runHeadless(const HeadlessOptions& options, const HeadlessRun& run, std::ostream& out, std::ostream& err,
                DeviceRecord* device = nullptr);

// The frames a program may run after the runner's Esc before the runner ends it as a closed
// terminal would (the hang-up signal), so that a program that does not end on Esc does not
// run for ever.
inline constexpr int64_t FramesAfterEsc = 1000;

} // namespace torussim
