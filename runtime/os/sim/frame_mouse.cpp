#include "runtime/os/sim/frame_mouse.h"

#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_os.h"

namespace rt {

bool startsFrame(const SimCallRecord& calls, std::string_view mousePath)
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->kind == SimCallKind::Ioctl && it->request == lx::FionRead && it->path == SimOs::TerminalPath)
            return true;
        if (it->kind == SimCallKind::Read && it->path == mousePath)
            return false;
    }
    return true;
}

// The read itself enters the record after the device has answered it, so the record seen
// here ends with the calls before it.
ssize_t SimFrameMouse::read(void* buf, size_t count)
{
    const bool starts = startsFrame(machine_.calls, path_);
    ++reads;
    if (onRead)
        onRead();
    if (starts) {
        ++frames;
        if (onFrame)
            onFrame(frames);
    }
    return SimMouse::read(buf, count);
}

} // namespace rt
