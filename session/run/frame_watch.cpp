/*
 * Reports looks for input and counts frames before the read or poll goes on to the machine, so
 * that input queued by a callback is there for the look that set it off.
 */
#include "session/run/frame_watch.h"

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/frame_mouse.h"
#include "runtime/os/sim/standard_machine.h"

namespace torussim {

int FrameWatch::open(const char* path, int flags, int mode)
{
    const int fd = ForwardingOs::open(path, flags, mode);
    if (fd >= 0 && std::string_view(path) == rt::MousePath)
        mice_.insert(fd);
    return fd;
}

int FrameWatch::close(int fd)
{
    // Forgotten first, as the number may be reused for another file.
    mice_.erase(fd);
    return ForwardingOs::close(fd);
}

void FrameWatch::look(Look kind, bool starts)
{
    polled_ = kind == Look::KeyboardPoll;
    if (onLook)
        onLook(kind);
    if (starts) {
        ++frames;
        if (onFrame)
            onFrame();
    }
}

ssize_t FrameWatch::read(int fd, void* buf, size_t count)
{
    if (mice_.count(fd))
        look(Look::Mouse, rt::startsFrame(machine_.calls, rt::MousePath));
    else if (fd == 0)
        look(Look::KeyRead, rule_ == FrameRule::AnyProgram && machine_.terminal().input.empty());
    return ForwardingOs::read(fd, buf, count);
}

int FrameWatch::ioctl(int fd, unsigned long request, void* arg)
{
    // polled_ is read here before look overwrites it, so it tells of the previous look: of two
    // polls in a row, the second starts a frame.
    if (fd == 0 && request == rt::lx::FionRead)
        look(Look::KeyboardPoll, rule_ == FrameRule::AnyProgram && polled_);
    return ForwardingOs::ioctl(fd, request, arg);
}

} // namespace torussim
