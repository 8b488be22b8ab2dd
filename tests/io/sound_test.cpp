/*
 * Checks how intr103 starts an external player for a sound file, using real child processes. The
 * fixture puts a shell script first on PATH; the tests make their calls, then collect() waits for
 * the script's reports and reaps the children whose process ids stand in the simulated machine's
 * call record. Each report is compared as one string, so arguments, outputs and descriptors are
 * checked together.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "runtime/io/files.h"
#include "runtime/io/sound.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// A stand-in "omxplayer" first on PATH: each run writes, into a file of its own, its
// argument count, where its standard output and error go, how many of its descriptors lead
// to the file the run-time holds open, and its first argument.
class SoundTest : public SimMachine {
protected:
    void SetUp() override
    {
        SimMachine::SetUp();
        played = tempDir() + "/played";
        std::filesystem::create_directory(played);
        // The report is written under a .tmp name and renamed when complete, so collect() cannot
        // read half of one. The shell's process id names it, which keeps simultaneous runs apart.
        std::string script = writeFile("omxplayer",
                                       "#!/bin/sh\n"
                                       "out=" + played + "/$$\n"
                                       "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
                                       "h=$(ls -l /proc/$$/fd | grep -c held)\n"
                                       "printf '%s\\n%s\\n%s\\n%s\\n%s' \"$#\" \"$o\" \"$e\" \"$h\" \"$1\" > \"$out.tmp\"\n"
                                       "mv \"$out.tmp\" \"$out\"\n");
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (tempDir() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        SimMachine::TearDown();
    }

    // Waits for the players that were started and collects them, as the SIGCHLD handler does.
    std::set<std::string> collect(size_t players)
    {
        // A set merges equal reports, so players collected together must differ in some line, or
        // the loop runs to its deadline.
        std::set<std::string> runs;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            runs.clear();
            for (const auto& e : std::filesystem::directory_iterator(played))
                if (e.path().extension() != ".tmp")
                    runs.insert(readFile("played/" + e.path().filename().string()));
            if (runs.size() >= players)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& c : sim().calls) {
            if (c.kind != SimCallKind::Spawn || c.result <= 0)
                continue;
            int status = -1;
            EXPECT_EQ(waitpid(static_cast<pid_t>(c.result), &status, 0), c.result);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // With WNOHANG a child still running would give 0; -1 with ECHILD means that none remains.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left";
        EXPECT_EQ(errno, ECHILD);
        return runs;
    }

    std::string played;
    std::string oldPath;
};

TEST_F(SoundTest, PlayerGetsTheNameAsItsOnlyArgumentAndNoneOfTheRunTimesDescriptors)
{
    // The script counts descriptor links containing this file's name, so an inherited fd would
    // turn the 0 in the report into 1.
    writeFile("held", "data");
    const char held[] = "held";
    int32_t fd = intr29(reinterpret_cast<const uint8_t*>(held), 0);
    ASSERT_GE(fd, 0);
    // A shell would split, run or expand parts of this name; the report must show it as one
    // unchanged argument.
    const std::string name = "my song; $(touch pwned) 'a\"b' *.wav";
    intr103(reinterpret_cast<const uint8_t*>(name.c_str()));
    std::set<std::string> runs = collect(1);
    EXPECT_EQ(runs, (std::set<std::string>{"1\n/dev/null\n/dev/null\n0\n" + name}));
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/pwned"));
}

TEST_F(SoundTest, TwoCallsStartTwoPlayersAndAHighBitEndsTheName)
{
    // '3' | 0x80 is 0xB3: the byte still gives its low seven bits, '3', and then ends the name, so
    // x and y are left out.
    const uint8_t first[] = {'a', '.', 'm', 'p', '3' | 0x80, 'x', 'y', 0};
    const uint8_t second[] = "b.ogg";
    intr103(first);
    intr103(second);
    std::set<std::string> runs = collect(2);
    EXPECT_EQ(runs, (std::set<std::string>{"1\n/dev/null\n/dev/null\n0\na.mp3",
                                           "1\n/dev/null\n/dev/null\n0\nb.ogg"}));
}

} // namespace
} // namespace rt::test
