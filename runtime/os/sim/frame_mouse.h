// Where the program's frame loop starts a frame, seen from the machine, and the mouse that
// marks it. The loop reads the mouse three or four times in a frame and, at the frame's end,
// polls the keyboard once (operation 33: FIONREAD on the terminal); so the very first mouse
// read, and the first one after a keyboard poll, start a frame. The clock cannot mark
// frames: presenting an emulated screen reads it too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/os/sim/call_record.h"
#include "runtime/os/sim/sim_mouse.h"

namespace rt {

class SimOs;

// Whether a mouse read about to be made on `mousePath` starts a frame: true unless the record
// holds a read of the mouse made after the last keyboard poll. A frame's mouse reads stand a
// few calls apart, so a record that has given up the previous read lies between frames.
bool startsFrame(const SimCallRecord& calls, std::string_view mousePath);

// The simulated mouse with a call at the start of every frame.
class SimFrameMouse : public SimMouse {
public:
    explicit SimFrameMouse(const SimOs& machine, std::string_view path = "/dev/input/mice")
        : machine_(machine), path_(path)
    {
    }

    ssize_t read(void* buf, size_t count) override;

    // Called before every read is answered, first of all.
    std::function<void()> onRead;
    // Called before the read that starts frame `frame` (1, 2, ...) is answered, after onRead;
    // it may queue packets for that read and move the clock.
    std::function<void(int64_t frame)> onFrame;
    int64_t frames = 0;   // frames started
    size_t reads = 0;     // reads answered

private:
    const SimOs& machine_;
    std::string path_;
};

} // namespace rt
