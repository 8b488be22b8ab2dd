// torus-sim's command line and input files as a careless or hostile user gives them: every
// refusal is one line on standard error naming the cause, with status 2, and nothing runs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <fcntl.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "session/files/input_files.h"
#include "session/viewer/texture_file.h"
#include "session/run/progress.h"
#include "session/run/script.h"
#include "tests/apps/sim_program.h"

namespace torussim::test {
namespace {

// The 54 bytes before a texture's colour table, with the width and height the loader reads.
std::string textureHeader(uint32_t width, uint32_t height)
{
    std::string h(54, '\0');
    // Each size is stored low byte first in four bytes: width 640 is 0x280, so bytes 18 to 21
    // become 80 02 00 00 in hex. The rest of the header stays zero.
    for (int i = 0; i < 4; ++i) {
        h[18 + i] = static_cast<char>(width >> (8 * i));
        h[22 + i] = static_cast<char>(height >> (8 * i));
    }
    return h;
}

TEST(SimInputFiles, ATextureIsReadAsFarAsTheLoaderReadsItAndNoFurther)
{
    TempDir dir;
    const std::string picture = textureHeader(640, 480) + std::string(1024 + 640 * 480, 'p');
    // A 640 x 480 texture takes 54 header bytes, 1024 of colour table and 307200 of pixels, 308278
    // in all. 0x30280 and 0x101E0 have 640 and 480 in their low 16 bits, so they give the same
    // count. Zeros mean a size of 0 x 0, which leaves 54 + 1024 = 1078.
    const struct {
        const char* name;
        std::string path;
        size_t bytes;   // what is read: the start of the file
    } cases[] = {
        {"640 x 480 with a megabyte after it", dir.file("long.bmp", picture + std::string(1 << 20, 'j')), 308278},
        {"only the low 16 bits of each size count",
         dir.file("high.bmp", textureHeader(0x30280, 0x101E0) + picture.substr(54)), 308278},
        {"a file that ends early is read to its end", dir.file("short.bmp", picture.substr(0, 2000)), 2000},
        {"shorter than the header", dir.file("tiny.bmp", "BM"), 2},
        {"endless zeros: no pixels", "/dev/zero", 1078},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes, why;
        ASSERT_TRUE(readTexture(c.path, bytes, why)) << why;
        EXPECT_EQ(bytes.size(), c.bytes);
        // slurp reads to the end of a file and /dev/zero has none, so the expected bytes for that
        // case are built here.
        const std::string start = c.path == "/dev/zero" ? std::string(c.bytes, '\0') : slurp(c.path).substr(0, c.bytes);
        EXPECT_EQ(bytes, start);
    }
}

TEST(SimInputFiles, AnEndlessScriptIsRefused)
{
    std::string text, why;
    EXPECT_FALSE(readScript("/dev/zero", text, why));
    EXPECT_EQ(why, "the script /dev/zero is longer than 16 MiB");
}

// One run that must be refused. Both `args` and `before` are pasted into a shell command, so
// `args` may hold redirections as well as options, and paths in them bring their own quotes.
struct BadRun {
    const char* name;
    std::string args;
    std::string says;     // the whole message, less "torus-sim: " and the line end
    std::string before = "";   // shell text in front of the command: settings, a folder change
};

TEST(SimCommandLine, BadCommandLinesAndFilesAreOneLineAndStatus2)
{
    TempDir dir;
    const std::string d = dir.path.string();
    const std::string script = dir.file("s.txt", "frames 2\n");
    // The header claims 65535 * 65535 = 4294836225 pixels while the file holds 5054 bytes, so the
    // refusal has to come from the claimed size, not from the length of the file.
    const std::string huge = dir.file("huge.bmp", textureHeader(0xFFFF, 0xFFFF) + std::string(5000, 'x'));
    const BadRun cases[] = {
        {"unknown option", "--bogus", "unknown argument --bogus; see torus-sim --help"},
        {"option without its value", "--script", "--script needs a value; see torus-sim --help"},
        {"frame time out of range", "--frame-us 0",
         "--frame-us takes microseconds from 1 to 1000000000; see torus-sim --help"},
        {"options that exclude each other", "--texture x.bmp --no-texture",
         "--texture and --no-texture exclude each other; see torus-sim --help"},
        {"report to a full device", "--script '" + script + "' >/dev/full",
         "cannot write the report to standard output"},
        {"help to a full device", "--help >/dev/full", "cannot write the report to standard output"},
        {"script is a folder", "--script '" + d + "'", "cannot read the script " + d + ": Is a directory"},
        {"script missing", "--script '" + d + "/none.txt'",
         "cannot read the script " + d + "/none.txt: No such file or directory"},
        {"texture is a folder", "--script '" + script + "' --texture '" + d + "'",
         "cannot read the texture " + d + ": Is a directory"},
        {"texture missing", "--script '" + script + "' --texture '" + d + "/none.bmp'",
         "cannot read the texture " + d + "/none.bmp: No such file or directory"},
        {"texture too large", "--script '" + script + "' --texture '" + huge + "'",
         "the texture " + huge + " says it is 65535 x 65535 pixels: torus-sim takes textures of at most 64 MiB "
         "of pixels"},
        {"temporary folder missing", "--script '" + script + "'",
         "no folder for temporary files (TMPDIR is " + d + "/none): No such file or directory",
         "TMPDIR='" + d + "/none'"},
        {"temporary folder a file", "--script '" + script + "'",
         "no folder for temporary files (TMPDIR is " + script + "): Not a directory", "TMPDIR='" + script + "'"},
        {"current folder removed", "--script '" + script + "'",
         "cannot find the current folder (was it removed?): No such file or directory",
         "mkdir '" + d + "/gone' && cd '" + d + "/gone' && rmdir '" + d + "/gone' &&"},
    };
    for (const BadRun& c : cases) {
        SCOPED_TRACE(c.name);
        // --out goes before the case's own arguments so that a bare "--script" stays the last
        // word; with --out behind it, there would be a word to take as its value. Standard error
        // is kept apart so that it can be compared whole.
        Ran r = runSim("--out '" + d + "/out' " + c.args, true, c.before);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "torus-sim: " + c.says + "\n");
        EXPECT_EQ(r.output, "") << "nothing runs";
    }
}

std::string programPath(const std::string& name)
{
    return std::string(TORUS_BINARY_DIR) + "/apps/" + name + "/" + name;
}

// The version is the CMake project's (TORUS_PROJECT_VERSION is its PROJECT_VERSION), which
// the programs get through a header written at configure time.
TEST(SimCommandLine, EveryProgramAnswersVersionWithoutStartingTheRunTime)
{
    std::vector<const char*> programs = {"torus-sim", "torus-viewer", "key-wait"};
#ifdef TORUS_WINDOW_BUILT
    programs.push_back("torus-window");
#endif
    for (const char* name : programs) {
        SCOPED_TRACE(name);
        // On a terminal-less pipe, the run-time would fail or wait: the answer comes first.
        std::string cmd = std::string(TORUS_TARGET_EMULATOR " '") + programPath(name) + "' --version </dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        int st = pclose(p);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        EXPECT_EQ(out, std::string(name) + " " TORUS_PROJECT_VERSION "\n");
        int full = system((cmd + " >/dev/full 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) != 0) << "a version that cannot be written fails";
    }
}

// key-wait --help answers before the run-time takes the terminal and waits for a key.
TEST(SimCommandLine, KeyWaitAnswersHelpWithoutWaiting)
{
    const Ran help = runProgram(programPath("key-wait"), "--help </dev/null", true);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: key-wait [--help | --version]\n", 0), 0u) << help.output;
    for (const char* says : {"ready", "Exit status", "26"})
        EXPECT_NE(help.output.find(says), std::string::npos) << says;
    int full = system((std::string(TORUS_TARGET_EMULATOR " '") + programPath("key-wait") +
                       "' --help </dev/null >/dev/full 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) != 0) << "a usage text that cannot be written fails";
}

// torus-viewer --help says what the viewer needs, before the run-time takes the terminal.
TEST(SimCommandLine, TorusViewerAnswersHelpWithWhatItNeeds)
{
    const Ran help = runProgram(programPath("torus-viewer"), "--help </dev/null", true);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_EQ(help.output.rfind("Usage: torus-viewer [--help | --version]\n", 0), 0u) << help.output;
    for (const char* need : {"text console", "/dev/fb0", "group video", "/dev/dri/card0", "/dev/input/mice",
                             "group input", "texture.bmp", "make-texture", "Esc", "TORUS_KMS", "Exit status", "17"})
        EXPECT_NE(help.output.find(need), std::string::npos) << need;
    int full = system((std::string(TORUS_TARGET_EMULATOR " '") + programPath("torus-viewer") +
                       "' --help </dev/null >/dev/full 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) != 0) << "a usage text that cannot be written fails";
}

TEST(SimCommandLine, TheHelpListsEveryScriptLine)
{
    Ran r = runSim("--help");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("record NAME.gif N"), std::string::npos) << r.output;
    for (const ScriptLine& line : scriptLines())
        EXPECT_NE(r.output.find(std::string("    ") + line.form + " "), std::string::npos) << line.word;
}

TEST(SimProgress, TheLineComesAfterTheFirstSecondIsRewrittenEveryHalfAndErasedAtTheEnd)
{
    std::ostringstream out;
    Progress p(out, 300);
    p.frame(1, 0.0);
    p.frame(50, 0.9);
    EXPECT_EQ(out.str(), "") << "a short run shows nothing";
    // Frame 110 comes 0.2 s after the last line and is left out; 1.5 s is half a second on and
    // shows. The rate is the average since the start: at 2.0 s it is 300 / 2.0 = 150, where the
    // last half second alone would give (300 - 150) / 0.5 = 300. The count stops at the total, so
    // frame 301 shows as 300.
    p.frame(100, 1.0);
    p.frame(110, 1.2);
    p.frame(150, 1.5);
    p.frame(301, 2.0);   // the runner's Esc frame after the script's last
    p.finish();
    EXPECT_EQ(out.str(), "\rframe 100 of 300, 100 frames/s\x1B[K"
                         "\rframe 150 of 300, 100 frames/s\x1B[K"
                         "\rframe 300 of 300, 150 frames/s\x1B[K"
                         "\r\x1B[K");
    std::ostringstream quiet;
    Progress q(quiet, 10);
    q.frame(10, 0.5);
    q.finish();
    EXPECT_EQ(quiet.str(), "") << "nothing to erase";
}

// A child process running torus-sim with the arguments given, set up by `prepare` first.
template <typename Prepare>
pid_t startSim(const std::vector<std::string>& args, Prepare prepare)
{
    std::vector<std::string> words;
    std::istringstream emulator(TORUS_TARGET_EMULATOR);
    for (std::string w; emulator >> w;)
        words.push_back(w);
    words.push_back(TORUS_SIM_PROGRAM);
    words.insert(words.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        prepare();
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        const rlimit noCore{0, 0};   // the signals that dump core leave none in the test's folder
        setrlimit(RLIMIT_CORE, &noCore);
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

TEST(SimProgress, ALongRunShowsItsProgressWhenStandardErrorIsATerminal)
{
    TempDir dir;
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string script = dir.file("long.txt", "frames 1000000\n");
    pid_t pid = startSim({"--script", script, "--out", (dir.path / "out").string()}, [&] {
        dup2(slave, 2);
        close(master);
        close(slave);
    });
    ASSERT_GT(pid, 0);
    // The child now holds the last open slave end, so a read from the master fails once the child
    // is gone. That ends the loop below through n < 0 instead of waiting out the 60 seconds.
    close(slave);
    std::string seen;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find("frames/s") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        char buf[256];
        ssize_t n = poll(&p, 1, 100) > 0 ? read(master, buf, sizeof buf) : 0;
        if (n < 0)
            break;
        seen.append(buf, static_cast<size_t>(n));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(master);
    EXPECT_NE(seen.find(" of 1000000, "), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rframe "), std::string::npos) << seen;
}

// torus-sim started with TMPDIR set to a folder of the test's, ended by a signal while the
// program runs.
class SimSignal : public ::testing::TestWithParam<int> {};

TEST_P(SimSignal, ASignalRemovesTheWorkingFolderAndEndsTorusSimByTheSignal)
{
    TempDir dir;
    const fs::path tmp = dir.path / "tmp";
    fs::create_directory(tmp);
    // The output folder lies beside tmp, not in it, so anything found in tmp at the end is a
    // leftover of the working folder.
    const std::string script = dir.file("long.txt", "frames 100000000\n");
    pid_t pid = startSim({"--script", script, "--out", (dir.path / "out").string()},
                         [&] { setenv("TMPDIR", tmp.c_str(), 1); });
    ASSERT_GT(pid, 0);
    // The run has started once its folder holds the texture.
    bool started = false;
    for (int i = 0; i < 400 && !started; ++i) {
        for (const auto& e : fs::directory_iterator(tmp))
            started = started || fs::exists(e.path() / "texture.bmp");
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(started) << "no working folder appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // An ordinary exit with 128 + the signal would fail here: torus-sim has to clean up and still
    // die by the signal. waitpid has returned by now, so the folder check below cannot run ahead
    // of the clean-up.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_TRUE(fs::is_empty(tmp)) << "the working folder is left behind";
}

// Every signal whose default action ends the process: a kill, a closed terminal, a timer, a
// crash or an abort.
INSTANTIATE_TEST_SUITE_P(Signals, SimSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                           SIGABRT, SIGILL, SIGXCPU, SIGRTMIN + 3));   // SIGSEGV: the sanitizers' own

// The report to a pipe whose reader has gone, as `torus-sim | head -1` leaves it: a write that
// failed, with its line and status 2, and the working folder removed.
TEST(SimSignal, AReportToAClosedPipeIsAFailedWrite)
{
    TempDir dir;
    const fs::path tmp = dir.path / "tmp";
    fs::create_directory(tmp);
    // A report longer than the output buffer, so that it is written while the run lasts.
    std::string script = "frames 2\n";
    for (int i = 0; i < 100; ++i)
        script += "shot " + std::string(60, 'a' + i % 26) + std::to_string(i) + ".png\n";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);   // nobody reads
    const std::string errFile = (dir.path / "err.txt").string();
    pid_t pid = startSim({"--script", dir.file("s.txt", script), "--out", (dir.path / "out").string()}, [&] {
        setenv("TMPDIR", tmp.c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[1], 1);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
    });
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_EQ(slurp(errFile), "torus-sim: cannot write the report to standard output\n");
    EXPECT_TRUE(fs::is_empty(tmp)) << "the working folder is left behind";
}

} // namespace
} // namespace torussim::test
