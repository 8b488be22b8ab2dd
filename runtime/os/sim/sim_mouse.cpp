#include "runtime/os/sim/sim_mouse.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace rt {

int SimMouse::open(int flags)
{
    openFlags = flags;
    ++opens;
    // A new reader of the kernel's device sees only movement from now on.
    packets_.clear();
    consumed_ = 0;
    return 0;
}

ssize_t SimMouse::read(void* buf, size_t count)
{
    if (packets_.empty()) {
        if (!(openFlags & O_NONBLOCK))
            ++blockingReads;
        return fail(EAGAIN);
    }
    const auto& p = packets_.front();
    size_t n = std::min(count, p.size() - consumed_);
    std::memcpy(buf, p.data() + consumed_, n);
    consumed_ += n;
    if (consumed_ == p.size()) {
        packets_.pop_front();
        consumed_ = 0;
    }
    return static_cast<ssize_t>(n);
}

void SimMouse::queuePacket(uint8_t b0, uint8_t b1, uint8_t b2) { packets_.push_back({b0, b1, b2}); }

void SimMouse::queueMove(int dx, int dy, int buttons)
{
    int up = -dy;   // the device counts upward movement as positive
    do {
        int px = std::clamp(dx, -127, 127);
        int py = std::clamp(up, -127, 127);
        dx -= px;
        up -= py;
        // Bit 3 is always set in a PS/2 packet; bits 4 and 5 carry the signs.
        uint8_t b0 = static_cast<uint8_t>(0x08 | (buttons & 7) | (px < 0 ? 0x10 : 0) | (py < 0 ? 0x20 : 0));
        queuePacket(b0, static_cast<uint8_t>(px & 0xFF), static_cast<uint8_t>(py & 0xFF));
    } while (dx != 0 || up != 0);
}

} // namespace rt
