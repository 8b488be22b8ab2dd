/*
 * Runs the viewer through rt::rtmain on the back-end it is given. The working folder is entered
 * first, so a failure there returns before the back-end or the signal action is touched; from then
 * on RunGuard's destructor restores the caller's state, on a normal return and while an exception
 * passes through.
 */
#include "apps/torus-sim/program_run.h"

#include <csignal>

#include "runtime/base/dseg.h"
#include "runtime/os/os.h"
#include "runtime/top/startup.h"
#include "viewer/control/main_program.h"

namespace torussim {

namespace {

// What a run changes in this process, put back however it ends.
class RunGuard {
public:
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
        std::error_code ec;
        // The error_code form does not throw for a missing folder, which matters in a destructor
        // that may run during an exception.
        std::filesystem::current_path(home_, ec);
    }

private:
    struct sigaction childAction_{};
    rt::Os& previous_;
    std::filesystem::path home_;
};

} // namespace

int runViewerProgram(rt::Os& os, const std::filesystem::path& home, const std::filesystem::path& workDir,
                     std::string& why)
{
    std::error_code ec;
    std::filesystem::current_path(workDir, ec);
    if (ec) {
        why = "cannot enter the working folder " + workDir.string() + ": " + ec.message();
        return -1;
    }
    RunGuard guard(os, home);
    char name[] = "torus-viewer";
    char* argv[] = {name, nullptr};
    return rt::rtmain(1, argv, viewer::progrm);
}

} // namespace torussim
