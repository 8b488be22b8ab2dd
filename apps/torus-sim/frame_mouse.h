// The simulated mouse of torus-sim: the run-time's SimMouse, plus a call at the start of
// every frame of the interaction loop. The loop reads the mouse three or four times and then,
// at the end of the frame, polls the keyboard once (operation 33, a FIONREAD on the
// terminal); so the first mouse read after a key poll, or the very first one, starts a frame.
// The clock cannot mark frames: presenting an emulated screen reads it too.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/os/sim/sim_mouse.h"
#include "runtime/os/sim/sim_os.h"

namespace torussim {

class FrameMouse : public rt::SimDevice {
public:
    explicit FrameMouse(rt::SimOs& machine) : machine_(machine) {}

    int open(int flags) override { return mouse.open(flags); }
    void close() override { mouse.close(); }
    ssize_t read(void* buf, size_t count) override;

    rt::SimMouse mouse;
    // Called before every read is answered, first of all.
    std::function<void()> onRead;
    // Called before the read that starts a frame is answered (after onRead); it may queue
    // packets for it and may move the clock.
    std::function<void()> onFrame;

private:
    bool polledSinceLastRead();

    rt::SimOs& machine_;
    bool readBefore_ = false;
};

} // namespace torussim
