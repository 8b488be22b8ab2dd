/*
 * Runs a program inside this process and gets control back even when a signal ends it. runProgram
 * enters the working folder, lets RunGuard switch the back-end, and calls rtmain; a signal that
 * would kill a process becomes a ProgramEnded exception thrown from onRaise, and unwinding it runs
 * the guard's destructor.
 */
#include "session/run/program_run.h"

#include <csignal>

#include "runtime/base/dseg.h"
#include "runtime/os/os.h"
#include "runtime/os/sim/sim_os.h"

namespace torussim {

namespace {

// What a run changes in this process, put back however it ends.
class RunGuard {
public:
    // previous_ is bound before setOs replaces the back-end. Given no new action, sigaction only
    // reads the current one.
    RunGuard(rt::Os& os, const std::filesystem::path& home) : previous_(rt::os()), home_(home)
    {
        (void)sigaction(SIGCHLD, nullptr, &childAction_);
        rt::setOs(&os);
        rt::resetDseg();
    }
    ~RunGuard()
    {
        (void)sigaction(SIGCHLD, &childAction_, nullptr);
        rt::setOs(&previous_);   // a test's machine, when a test runs this
        // The error code keeps current_path from throwing, which during unwinding would end the
        // process.
        std::error_code ec;
        std::filesystem::current_path(home_, ec);
    }

private:
    struct sigaction childAction_{};
    rt::Os& previous_;
    std::filesystem::path home_;
};

} // namespace

void endProgramOnSignals(rt::SimOs& machine, const bool* holding)
{
    machine.onRaise = [&machine, holding](int sig) {
        auto it = machine.handlers.find(sig);
        // A signal without an entry counts as default; an ignored one does not end the program.
        // `holding` is read at each raise, so it must outlive this callback.
        const bool dies = it == machine.handlers.end() || it->second == SIG_DFL;
        if (dies && sig != SIGCHLD && !(holding && *holding))
            throw ProgramEnded{sig};
    };
}

void hangUpProgram(rt::SimOs& machine)
{
    auto it = machine.handlers.find(SIGHUP);
    if (it != machine.handlers.end() && it->second != SIG_DFL && it->second != SIG_IGN)
        it->second(SIGHUP);   // ends by raising SIGHUP again, which unwinds from onRaise
}

int runProgram(rt::Os& os, const std::filesystem::path& home, const std::filesystem::path& workDir,
               const Program& program, std::string& why)
{
    std::error_code ec;
    std::filesystem::current_path(workDir, ec);
    if (ec) {
        why = "cannot enter the working folder " + workDir.string() + ": " + ec.message();
        return -1;
    }
    RunGuard guard(os, home);
    std::vector<std::string> words = {program.name};
    words.insert(words.end(), program.words.begin(), program.words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not change from here on. The closing
    // null is not counted in argc.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return rt::rtmain(static_cast<int>(words.size()), argv.data(), program.main);
}

} // namespace torussim
