// Where a program's frames start, as the runners see its looks for input: the viewer's rule
// for torus-sim and torus-window, and the one for any program.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/standard_machine.h"
#include "session/run/frame_watch.h"
#include "tests/support/sim_machine.h"

namespace torussim {
namespace {

class FrameWatchTest : public rt::test::SimMachine {};

// Plays `looks` through a watch of `rule` on a standard machine of its own: M a mouse read, K
// a keyboard poll, T a key read with a key typed, W a key read with nothing typed. Gives, for
// each look, whether a frame started there ('F') or not ('.').
std::string frameStarts(FrameRule rule, const std::string& looks)
{
    rt::SimOs machine;
    rt::buildStandardMachine(machine);
    FrameWatch watch(machine, rule);
    std::string starts;
    bool started = false;
    watch.onFrame = [&] { started = true; };
    const int mouse = watch.open(rt::MousePath, O_RDONLY | O_NONBLOCK, 0);
    for (char look : looks) {
        started = false;
        char buf[3];
        int waiting = 0;
        if (look == 'M')
            (void)watch.read(mouse, buf, sizeof buf);
        else if (look == 'K')
            (void)watch.ioctl(0, rt::lx::FionRead, &waiting);
        else {
            if (look == 'T')
                machine.terminal().type("x");
            (void)watch.read(0, buf, 1);
        }
        starts += started ? 'F' : '.';
    }
    return starts;
}

TEST(FrameWatch, TheViewersLoopAndAnyProgramsLoops)
{
    const struct {
        const char* loop;
        const char* looks;
        const char* viewer;   // FrameRule::MouseLoop
        const char* any;      // FrameRule::AnyProgram
    } cases[] = {
        // The viewer's frames: mouse reads, then the keyboard poll; a key read after it.
        {"the viewer's loop", "MMMKMMMKTMMK", "F...F....F..", "F...F....F.."},
        {"a key read that waits, outside the loop", "MMKW", "F...", "F..F"},
        // A loop that polls the keyboard alone: every poll after a poll; one that found a key
        // and read it starts no frame at the next poll.
        {"polls alone", "KKKKTKKK", "........", ".FFF..FF"},
        // A loop that waits for each key (line input): every wait is a frame.
        {"waits for keys", "WTWWT", ".....", "F.FF."},
        {"polls, then reads the mouse", "KMKMKKM", ".F.F..F", ".F.F.FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        EXPECT_EQ(frameStarts(FrameRule::MouseLoop, c.looks), c.viewer);
        EXPECT_EQ(frameStarts(FrameRule::AnyProgram, c.looks), c.any);
    }
}

// Every look is told before it is answered, a frame's start after its look.
TEST_F(FrameWatchTest, LooksAreToldBeforeTheyAreAnswered)
{
    rt::buildStandardMachine(sim());
    FrameWatch watch(sim(), FrameRule::AnyProgram);
    std::vector<std::string> told;
    watch.onLook = [&](Look l) {
        told.push_back(l == Look::Mouse ? "mouse" : l == Look::KeyboardPoll ? "poll" : "read");
    };
    watch.onFrame = [&] {
        told.push_back("frame");
        sim().terminal().type("k");   // typed for the read that starts the frame
    };
    char c = 0;
    ASSERT_EQ(watch.read(0, &c, 1), 1);
    EXPECT_EQ(c, 'k');
    int waiting = -1;
    ASSERT_EQ(watch.ioctl(0, rt::lx::FionRead, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(told, (std::vector<std::string>{"read", "frame", "poll"}));
    EXPECT_EQ(watch.frames, 1);
}

} // namespace
} // namespace torussim
