// The program's frames as a runner sees them from the machine. A runner gives a program its
// input where a frame starts (mouse packets, one key) and takes its pictures there, so it has
// to know where the program's loop goes round: it watches the program's looks for input,
// which pass through here on their way to the simulated machine.
//
// The viewer's loop reads the mouse three or four times a frame and, at the frame's end,
// polls the keyboard once (operation 33): its frame starts at the first mouse read after a
// keyboard poll (rt::startsFrame), and the very first mouse read starts the first. That is
// FrameRule::MouseLoop, by which torus-sim and torus-window have always counted.
//
// Any other program's loop may not read the mouse at all, or may wait for a key instead of
// polling for one. FrameRule::AnyProgram keeps the viewer's rule and adds two more points
// where a frame starts: a keyboard poll that follows a keyboard poll, with no mouse read or
// key read between (a loop that only polls the keyboard; so the poll after one that found a
// key and read it starts no frame), and a key read that finds nothing typed (the program
// waits for a key or for a line: each key it waits for is a frame).
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "runtime/os/forwarding_os.h"
#include "runtime/os/sim/sim_os.h"

namespace torussim {

enum class FrameRule { MouseLoop, AnyProgram };

// A look for input: a mouse read, a keyboard poll (FIONREAD on the terminal), a key read.
enum class Look { Mouse, KeyboardPoll, KeyRead };

class FrameWatch final : public rt::ForwardingOs {
public:
    FrameWatch(rt::SimOs& machine, FrameRule rule) : rt::ForwardingOs(machine), machine_(machine), rule_(rule) {}

    // Before every look is answered.
    std::function<void(Look)> onLook;
    // A frame starts, before the look that starts it is answered and after its onLook; it may
    // queue input for that look and move the clock.
    std::function<void()> onFrame;
    int64_t frames = 0;   // frames started

    FrameRule rule() const { return rule_; }

    int open(const char* path, int flags, int mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buf, size_t count) override;
    int ioctl(int fd, unsigned long request, void* arg) override;

private:
    void look(Look kind, bool starts);

    rt::SimOs& machine_;
    FrameRule rule_;
    std::set<int> mice_;   // descriptors open on the mouse
    bool polled_ = false;  // the last look was a keyboard poll
};

} // namespace torussim
