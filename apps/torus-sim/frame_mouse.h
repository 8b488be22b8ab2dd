// The simulated mouse of torus-sim: the run-time's SimMouse, plus a call at the start of
// every frame of the interaction loop. The loop reads the clock (operation 82) once per frame
// and then the mouse three or four times, with no clock reading between those mouse reads;
// so the first mouse read after a clock reading is the first of a new frame.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/os/sim_mouse.h"
#include "runtime/os/sim_os.h"

namespace torussim {

class FrameMouse : public rt::SimDevice {
public:
    explicit FrameMouse(const rt::SimOs& machine) : machine_(machine) {}

    int open(int flags) override { return mouse.open(flags); }
    void close() override { mouse.close(); }
    ssize_t read(void* buf, size_t count) override;

    rt::SimMouse mouse;
    // Called before the read that starts a frame is answered; it may queue packets for it
    // and may move the clock.
    std::function<void()> onFrame;

private:
    const rt::SimOs& machine_;
    int64_t clockAtLastRead_ = INT64_MIN;
};

} // namespace torussim
