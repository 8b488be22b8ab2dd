#include "apps/torus-sim/frame_mouse.h"

namespace torussim {

ssize_t FrameMouse::read(void* buf, size_t count)
{
    // The simulated clock moves only when it is read (or by onFrame), so a changed clock
    // means a reading since the last mouse read.
    if (machine_.clock() != clockAtLastRead_ && onFrame)
        onFrame();
    clockAtLastRead_ = machine_.clock();
    return mouse.read(buf, count);
}

} // namespace torussim
