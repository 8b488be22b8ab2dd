#include "apps/torus-sim/frame_mouse.h"

#include "runtime/os/linux_abi.h"

namespace torussim {

// The machine's record of calls is looked at once and then emptied: a long run would
// otherwise keep every call of every frame.
bool FrameMouse::polledSinceLastRead()
{
    bool polled = false;
    for (const rt::SimOs::Call& c : machine_.calls)
        polled = polled || (c.op == "ioctl" && c.path == "/dev/tty" && c.request == rt::lx::FionRead);
    machine_.calls.clear();
    return polled;
}

ssize_t FrameMouse::read(void* buf, size_t count)
{
    const bool starts = polledSinceLastRead() || !readBefore_;
    readBefore_ = true;
    if (onRead)
        onRead();
    if (starts && onFrame)
        onFrame();
    return mouse.read(buf, count);
}

} // namespace torussim
