// A program from its real start (rtmain, progrm) on a back-end other than the kernel, as the
// runners run it: the headless runner and the window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <vtgfx/program.h>

namespace rt {
class Os;
class SimOs;
}

namespace torussim {

// The program a runner runs: its name (argv[0]), its main program, and the words of its
// command line, which reach it on device 8.
struct Program {
    std::string name;
    rt::Program main = nullptr;
    std::vector<std::string> words;
};

// The end of the program by a signal's default action (a hang-up, the kill of a closed
// window): thrown from the machine where the signal takes effect, it unwinds out of the
// program to the runner, as the process would die.
struct ProgramEnded {
    int signal;
};

// Runs `program` on `os` in the folder `workDir`, then puts back the caller's folder `home`,
// the kernel as back-end and this process's SIGCHLD action (the simulated machine hands SIGCHLD
// to this process, whose children are real: the run-time's collector must not outlive the
// run, or it would reap the caller's children). Returns the program's exit status, or -1 with
// the reason in `why` when the folder cannot be entered. An exception that ends the program
// from one of the machine's devices (ProgramEnded) passes through, with the same put back.
// Makes every signal the program raises on `machine` whose action there is the default one
// (one that ends a process: not SIGCHLD) end the program with ProgramEnded, as it would end
// the process, unless `*holding` is set (the runner is ending the program itself and must not
// be unwound).
void endProgramOnSignals(rt::SimOs& machine, const bool* holding = nullptr);

// The hang-up of the program's terminal: its handler for SIGHUP (the run-time's restore) runs,
// which ends the program by raising SIGHUP again. Returns where no handler of the program's
// own is installed, or where it does not end the program.
void hangUpProgram(rt::SimOs& machine);

int runProgram(rt::Os& os, const std::filesystem::path& home, const std::filesystem::path& workDir,
               const Program& program, std::string& why);

} // namespace torussim
