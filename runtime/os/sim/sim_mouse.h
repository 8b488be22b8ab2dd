// The simulated "/dev/input/mice": the kernel's PS/2 mouse emulation, a queue of 3-byte
// packets. A read hands out at most one packet (the rest of a packet that a short read left
// comes with the next read) and fails with EAGAIN when nothing waits on a non-blocking
// descriptor, as the kernel's non-blocking read does.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "runtime/os/sim/sim_device.h"

namespace rt {

class SimMouse : public SimDevice {
public:
    int open(int flags) override;
    ssize_t read(void* buf, size_t count) override;

    // Test side. Queues a packet as the device sends it.
    void queuePacket(uint8_t b0, uint8_t b1, uint8_t b2);
    // Queues the packets for a movement in screen terms (dy positive = down) with the
    // buttons held (bit 0 left, 1 right, 2 middle). Like the kernel, a packet carries at
    // most 127 counts per axis, so a longer movement takes several packets.
    void queueMove(int dx, int dy, int buttons);
    size_t waiting() const { return packets_.size(); }

    int openFlags = -1;        // flags of the last open
    size_t opens = 0;
    // Reads that would have put the process to sleep (an empty queue on a blocking
    // descriptor); the simulation answers them like a non-blocking read.
    size_t blockingReads = 0;

private:
    std::deque<std::array<uint8_t, 3>> packets_;
    size_t consumed_ = 0;      // bytes of the front packet already read
};

} // namespace rt
