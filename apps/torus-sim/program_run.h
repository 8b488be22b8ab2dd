// The viewer from its real start (rtmain, progrm) on a back-end other than the kernel, as
// torus-sim and torus-window run it.
#pragma once

#include <filesystem>
#include <string>

namespace rt {
class Os;
}

namespace torussim {

// Runs the program on `os` in the folder `workDir`, then puts back the caller's folder `home`,
// the kernel as back-end and this process's SIGCHLD action (the simulated machine hands SIGCHLD
// to this process, whose children are real: the run-time's collector must not outlive the
// run, or it would reap the caller's children). Returns the program's exit status, or -1 with
// the reason in `why` when the folder cannot be entered. An exception that ends the program
// from one of the machine's devices passes through, with the same put back.
int runViewerProgram(rt::Os& os, const std::filesystem::path& home, const std::filesystem::path& workDir,
                     std::string& why);

} // namespace torussim
