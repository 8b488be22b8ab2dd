#include "apps/torus-sim/frame_mouse.h"

#include "runtime/os/linux_abi.h"

namespace torussim {

bool FrameMouse::polledSinceLastRead()
{
    const auto& calls = machine_.calls;
    bool polled = false;
    for (; callsSeen_ < calls.size(); ++callsSeen_) {
        const rt::SimOs::Call& c = calls[callsSeen_];
        polled = polled || (c.op == "ioctl" && c.path == "/dev/tty" && c.request == rt::lx::FIONREAD);
    }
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
