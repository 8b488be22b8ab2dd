// The drawing threads: how many a setting asks for, and that the run-time's signals reach
// the program's own thread, never a drawing thread. (Their pictures are checked against
// the plain frame in fast_against_plain_test.cpp.)
#include "viewer/render/frame_threads.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace viewer::test {
namespace {

TEST(FrameThreadsSetting, NumbersAutoAndEverythingElse)
{
    const int32_t processors = static_cast<int32_t>(std::thread::hardware_concurrency());
    struct Case {
        const char* setting;
        int32_t threads;
    };
    const Case cases[] = {
        {nullptr, 1}, {"", 1},     {"1", 1},   {"2", 2},   {"4", 4},     {"16", 16}, {"17", 16},
        {"99999999999999999999", 16},          {"0", 1},   {"-3", 1},    {" 4", 1},  {"4 ", 1},
        {"4x", 1},    {"four", 1}, {"AUTO", 1}, {"auto", processors < 1 ? 1 : processors > 16 ? 16 : processors},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadsFromSetting(c.setting), c.threads) << (c.setting ? c.setting : "(none)");
}

std::atomic<bool> caught{false};
std::atomic<bool> caughtOnMain{false};
pthread_t mainThread;

void Note(int)
{
    caughtOnMain = pthread_equal(pthread_self(), mainThread) != 0;
    caught = true;
}

// A signal sent to the process while the program's thread blocks it waits for that thread:
// no drawing thread takes it.
TEST(FrameThreadsSignals, ReachOnlyTheProgramsThread)
{
    mainThread = pthread_self();
    struct sigaction note {}, before {};
    note.sa_handler = Note;
    sigemptyset(&note.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &note, &before), 0);
    sigset_t usr1, mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    {
        FrameThreads frames(4);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &mask), 0);
        caught = false;
        kill(getpid(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(caught) << "a drawing thread took the signal";
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);   // now it is delivered here
        for (int i = 0; i < 100 && !caught; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(caught);
        EXPECT_TRUE(caughtOnMain);
    }
    sigaction(SIGUSR1, &before, nullptr);
}


// The blocked signals of every thread of this process but the calling one.
std::vector<uint64_t> OtherThreadsBlocked()
{
    const std::string self = std::to_string(getpid());
    std::vector<uint64_t> masks;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0)
                masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
    return masks;
}

// Each drawing thread blocks every signal but the faults, which the thread that faults takes
// itself: the console's restore then runs before the process ends.
TEST(FrameThreadsSignals, DrawingThreadsBlockAllButTheFaults)
{
    const std::vector<int> faults{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
    auto isBlocked = [](uint64_t mask, int sig) { return (mask >> (sig - 1) & 1) != 0; };
    if (!std::string(TORUS_TARGET_EMULATOR).empty())
        GTEST_SKIP() << "under an emulator the kernel's threads and masks are the emulator's own";
    FrameThreads frames(4);
    // A new thread starts with every signal blocked and takes its creator's mask a moment
    // later: wait for that.
    std::vector<uint64_t> masks;
    for (int tries = 0; tries < 1000; ++tries) {
        masks = OtherThreadsBlocked();
        bool settled = masks.size() == 3;
        for (uint64_t m : masks)
            settled = settled && !isBlocked(m, SIGSEGV);
        if (settled)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(masks.size(), 3u);
    for (uint64_t m : masks) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGCHLD})
            EXPECT_TRUE(isBlocked(m, sig)) << "signal " << sig << " reaches a drawing thread";
        for (int sig : faults)
            EXPECT_FALSE(isBlocked(m, sig)) << "fault " << sig << " is blocked in a drawing thread";
    }
}

} // namespace
} // namespace viewer::test
