// torus-sim's command line and input files as a careless or hostile user gives them: every
// refusal is one line on standard error naming the cause, with status 2, and nothing runs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apps/torus-sim/input_files.h"
#include "tests/apps/sim_program.h"

namespace torussim::test {
namespace {

// The 54 bytes before a texture's colour table, with the width and height the loader reads.
std::string textureHeader(uint32_t width, uint32_t height)
{
    std::string h(54, '\0');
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
    const std::string huge = dir.file("huge.bmp", textureHeader(0xFFFF, 0xFFFF) + std::string(5000, 'x'));
    const BadRun cases[] = {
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
        Ran r = runSim(c.args + " --out '" + d + "/out'", true, c.before);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "torus-sim: " + c.says + "\n");
        EXPECT_EQ(r.output, "") << "nothing runs";
    }
}

// torus-sim started with TMPDIR set to a folder of the test's, ended by a signal while the
// program runs.
class SimSignal : public ::testing::TestWithParam<int> {};

TEST_P(SimSignal, ASignalRemovesTheWorkingFolderAndEndsTorusSimByTheSignal)
{
    TempDir dir;
    const fs::path tmp = dir.path / "tmp";
    fs::create_directory(tmp);
    const std::string script = dir.file("long.txt", "frames 100000000\n");
    std::vector<std::string> words;
    std::istringstream emulator(TORUS_TARGET_EMULATOR);
    for (std::string w; emulator >> w;)
        words.push_back(w);
    for (std::string w : {std::string(TORUS_SIM_PROGRAM), std::string("--script"), script, std::string("--out"),
                          (dir.path / "out").string()})
        words.push_back(w);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TMPDIR", tmp.c_str(), 1);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            signal(sig, SIG_DFL);
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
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
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_TRUE(fs::is_empty(tmp)) << "the working folder is left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, SimSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace
} // namespace torussim::test
