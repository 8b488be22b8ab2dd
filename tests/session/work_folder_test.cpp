// The program's working folder: it holds the files the program is given, and whatever the
// program writes there goes with it on every way out, a signal's too.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "session/files/work_folder.h"
#include "tests/apps/sim_program.h"

namespace torussim {
namespace {

namespace fs = std::filesystem;

TEST(WorkFolder, GoesWithWhatTheProgramWroteThereWhenASignalEndsTheRunner)
{
    test::TempDir tmp;
    ::setenv("TMPDIR", tmp.path.c_str(), 1);
    for (int signal : {SIGTERM, SIGHUP, SIGABRT}) {
        SCOPED_TRACE(signal);
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            WorkFolder work("echo");
            std::string why;
            if (!work.makeWith({{"given.txt", "given"}}, why))
                _exit(2);
            // What a program leaves: files of its own, and many of them.
            for (int i = 0; i < 300; ++i)
                std::ofstream(work.path() / ("picture-" + std::to_string(i) + ".bmp")) << "BM";
            fs::create_directory(work.path() / "empty");
            raise(signal);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal) << "the signal's own end";
        EXPECT_TRUE(fs::is_empty(tmp.path)) << "the working folder is left behind";
    }
    ::unsetenv("TMPDIR");
}

TEST(WorkFolder, HoldsTheGivenFilesWhileItLasts)
{
    test::TempDir tmp;
    ::setenv("TMPDIR", tmp.path.c_str(), 1);
    fs::path made;
    {
        WorkFolder work("echo");
        std::string why;
        ASSERT_TRUE(work.makeWith({{"a.txt", "one"}, {"b.bin", std::string("\0\x1A\xFF", 3)}}, why)) << why;
        made = work.path();
        EXPECT_EQ(made.filename().string().rfind("echo-", 0), 0u) << made;
        EXPECT_EQ(test::slurp(made / "a.txt"), "one");
        EXPECT_EQ(test::slurp(made / "b.bin"), std::string("\0\x1A\xFF", 3));
    }
    EXPECT_FALSE(fs::exists(made));
    ::unsetenv("TMPDIR");
}

} // namespace
} // namespace torussim
