// The programs' files: written whole or not at all, and nothing of theirs left behind when the
// process ends by a signal or by exit().
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "session/files/exit_cleanup.h"
#include "session/files/whole_file.h"
#include "tests/apps/sim_program.h"

namespace outfiles {
namespace {

using torussim::test::slurp;
using torussim::test::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WholeFile, TheTargetIsReplacedOnlyWhenTheFileIsComplete)
{
    TempDir dir;
    const fs::path target = dir.path / "t.bin";
    const std::string text = "the new file";

    // A file that is there keeps its permissions; nothing is replaced before the commit.
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        WholeFile f(target.string());
        ASSERT_TRUE(f.open()) << f.why();
        ASSERT_TRUE(f.write(text.data(), text.size()));
        EXPECT_EQ(slurp(target), "old") << "replaced only at the commit";
        EXPECT_EQ(namesIn(dir.path).size(), 2u) << "the temporary file beside it";
        ASSERT_TRUE(f.commit()) << f.why();
    }
    EXPECT_EQ(slurp(target), text);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"t.bin"});

    // One given up, or dropped unfinished, leaves the target as it was and nothing beside it.
    for (bool explicitly : {true, false}) {
        WholeFile f(target.string());
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("x", 1));
        if (explicitly)
            f.abandon();
    }
    EXPECT_EQ(slurp(target), text);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"t.bin"});

    // Through a symbolic link the file it names is replaced, and the link stays.
    fs::create_symlink(target, dir.path / "link");
    {
        WholeFile f((dir.path / "link").string());
        ASSERT_TRUE(f.open() && f.write("linked", 6) && f.commit()) << f.why();
    }
    EXPECT_TRUE(fs::is_symlink(dir.path / "link"));
    EXPECT_EQ(slurp(target), "linked");

    // A file that may not be written is not replaced (root may write anything).
    if (::geteuid() != 0) {
        fs::permissions(target, fs::perms::owner_read);
        WholeFile f(target.string());
        EXPECT_FALSE(f.open());
        EXPECT_EQ(f.why(), "cannot write " + target.string() + ": Permission denied");
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    }

    // A device is written in place: there is no file to replace.
    {
        WholeFile f("/dev/null");
        ASSERT_TRUE(f.open() && f.write("x", 1) && f.commit()) << f.why();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    WholeFile full("/dev/full");
    ASSERT_TRUE(full.open());
    EXPECT_FALSE(full.write("x", 1));
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(full.why(), "cannot write /dev/full: No space left on device");
}

// Runs `end` in a child that has entered `file` and `folder` (which holds the file) in the
// exit cleanup; its wait status.
int endChild(const fs::path& folder, const fs::path& file, const std::function<void()>& end)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        fs::create_directory(folder);
        std::ofstream(file) << "texture";
        remember(folder.string(), Leftover::Folder);
        remember(file.string(), Leftover::File);
        end();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ExitCleanup, WhatIsEnteredGoesOnEveryWayOutThatRunsCode)
{
    TempDir dir;
    const fs::path folder = dir.path / "work", file = folder / "texture.bmp";
    const struct {
        const char* name;
        std::function<void()> end;
        int signal;   // the child's end by this signal, or 0 for exit status 3
    } cases[] = {
        {"exit() from anywhere", [] { std::exit(3); }, 0},
        {"an abort inside a library", [] { std::abort(); }, SIGABRT},
        {"a kill", [] { raise(SIGTERM); }, SIGTERM},
        {"a timer", [] { raise(SIGALRM); }, SIGALRM},
        {"a crash", [] { raise(SIGILL); }, SIGILL},   // SIGSEGV is the sanitizers' own
        {"a real-time signal", [] { raise(SIGRTMIN + 1); }, SIGRTMIN + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = endChild(folder, file, c.end);
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal) << "the signal's own end";
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3);
        }
        EXPECT_FALSE(fs::exists(folder));
    }
    // What is forgotten stays, and a signal the process ignores is still ignored.
    const int status = endChild(folder, file, [] {
        signal(SIGUSR1, SIG_IGN);
        forget(0);
        forget(1);
        const int kept = remember("/nonexistent", Leftover::File);
        raise(SIGUSR1);
        forget(kept);
        std::exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(file));
}

} // namespace
} // namespace outfiles
