// The frame rule: which mouse reads start a frame of the program's loop, for torus-sim and
// the tests alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/time.h>

#include <string>

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/standard_machine.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using FrameRule = SimMachine;

TEST_F(FrameRule, TheFirstMouseReadAndTheFirstAfterAKeyboardPollStartAFrame)
{
    // m a mouse read, p the keyboard poll (FIONREAD on the terminal), g another terminal
    // request, t a terminal read, w a terminal write, f FIONREAD asked of the framebuffer,
    // c a clock reading. `starts` has S for each mouse read that starts a frame, - for the rest.
    const struct {
        const char* calls;
        const char* starts;
        size_t bound;   // the call record's; 0 for the machine's own
    } cases[] = {
        {"m", "S", 0},
        {"mmmm", "S---", 0},
        {"mmmpmmmpmm", "S--S--S-", 0},
        {"pm", "S", 0},
        {"mppm", "SS", 0},
        {"mcmcm", "S--", 0},            // presenting an emulated screen reads the clock mid-frame
        {"mgmtmwmfm", "S----", 0},      // only the keyboard poll ends a frame
        {"mpcwwm", "SS", 0},
        {"mwwwwm", "SS", 4},            // the record gave up the last read: between frames
        {"mwwwm", "S-", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        SimOs machine;
        if (c.bound)
            machine.calls.setCapacity(c.bound);
        StandardDevices devices = buildStandardMachine(machine);
        std::string starts;
        int64_t lastFrame = 0;
        devices.mouse->onFrame = [&](int64_t frame) {
            EXPECT_EQ(frame, lastFrame + 1);
            lastFrame = frame;
            starts.back() = 'S';
        };
        devices.mouse->onRead = [&] { starts += '-'; };
        const int mouse = machine.open(MousePath, O_RDONLY | O_NONBLOCK, 0);
        const int fb = machine.open(FramebufferPath, O_RDWR, 0);
        ASSERT_GE(mouse, 0);
        ASSERT_GE(fb, 0);
        for (const char* k = c.calls; *k; ++k) {
            char buf[3];
            int n = 0;
            lx::KernelTermios t{};
            timeval tv{};
            switch (*k) {
            case 'm': (void)machine.read(mouse, buf, 3); break;
            case 'p': (void)machine.ioctl(0, lx::FionRead, &n); break;
            case 'g': (void)machine.ioctl(0, lx::TcGets, &t); break;
            case 't': (void)machine.read(0, buf, 1); break;
            case 'w': (void)machine.write(1, "x", 1); break;
            case 'f': (void)machine.ioctl(fb, lx::FionRead, &n); break;
            case 'c': (void)machine.gettimeofday(&tv); break;
            }
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(devices.mouse->frames, lastFrame);
        EXPECT_EQ(devices.mouse->reads, starts.size());
    }
}

} // namespace
} // namespace rt::test
