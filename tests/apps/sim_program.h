// Running the programs (torus-sim, make-texture) from a test: its output, its status, and a folder of files.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace torussim::test {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;      // the exit status, -1 when it did not exit
    std::string output;   // standard output, and standard error unless kept apart
    std::string errors;   // standard error when kept apart
};

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs "PROGRAM ARGS" through the shell (ARGS is shell text). With `apart`, standard error
// goes to `errors` instead of following standard output. `before` is shell text put in
// front of the command (settings, a change of folder, a ulimit). A program ended by a signal
// has the status a shell gives it, 128 + the signal.
inline Ran runProgram(const std::string& program, const std::string& args, bool apart = false,
                      const std::string& before = "")
{
    Ran r;
    std::string errFile;
    if (apart) {
        char pattern[] = "/tmp/torus-test-err-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0)
            return r;
        ::close(fd);
        errFile = pattern;
    }
    // Under emulation the kernel cannot start a foreign binary itself: the emulator does.
    std::string cmd = before + " " + std::string(TORUS_TARGET_EMULATOR " '") + program + "' " + args +
                      (apart ? " 2>'" + errFile + "'" : std::string(" 2>&1"));
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    if (apart) {
        r.errors = slurp(errFile);
        fs::remove(errFile);
    }
    return r;
}

// Runs "torus-sim ARGS"; see runProgram.
inline Ran runSim(const std::string& args, bool apart = false, const std::string& before = "")
{
    return runProgram(TORUS_SIM_PROGRAM, args, apart, before);
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "torus-sim-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name, const std::string& text) const
    {
        std::string p = (fs::path(path) / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path path;
};

} // namespace torussim::test
