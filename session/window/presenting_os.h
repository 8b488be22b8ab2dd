// The simulated machine as the window runs it: every call goes on to the machine, with two
// differences. The clock is the real one, so the program runs at its real speed and its
// frames per second are real. And the calls at which the run-time shows the screen or asks
// for input (a page change, the retrace wait, a colour-map change, the keyboard poll and the
// held-key map) tell the window, which shows the screen there at most once per display
// refresh. The mouse reads tell it through the frame watch (session/run/frame_watch.h).
#pragma once

#include <functional>

#include "runtime/os/forwarding_os.h"
#include "runtime/os/sim/sim_os.h"

namespace toruswindow {

class PresentingOs final : public rt::ForwardingOs {
public:
    // Calls go on to `next` (the machine, or a watch in front of it); `machine`'s clock is set.
    PresentingOs(rt::Os& next, rt::SimOs& machine) : rt::ForwardingOs(next), machine_(machine) {}

    std::function<void()> onPresentingPoint;

    int ioctl(int fd, unsigned long request, void* arg) override;
    int gettimeofday(timeval* tv) override;

private:
    rt::SimOs& machine_;
};

} // namespace toruswindow
