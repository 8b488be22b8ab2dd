// The window's mouse as the kernel's mouse device reports it: relative movement and the
// three buttons become PS/2 packets. Movement between two deliveries is added up, as the
// kernel does while nobody reads, and goes out in steps of at most 255 counts per axis; a
// button change goes out in order after the movement made before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace toruswindow {

// One packet's content in screen terms: dy positive is down, buttons bit 0 left, 1 right,
// 2 middle.
struct MouseStep {
    int dx = 0;
    int dy = 0;
    int buttons = 0;
    bool operator==(const MouseStep&) const = default;
};

class MouseFeed {
public:
    // Steps kept waiting at the most; past it, what waits is merged into one movement with
    // the latest buttons, so a flood of events costs a bounded queue.
    static constexpr size_t MaxWaiting = 64;

    void move(int dx, int dy);
    void setButtons(int buttons);
    int buttons() const { return buttons_; }
    // The steps for everything since the last call, in order, and nothing waits afterwards.
    std::vector<MouseStep> take();

private:
    void flushMovement();

    std::vector<MouseStep> steps_;
    int64_t dx_ = 0, dy_ = 0;   // movement not yet in a step
    int buttons_ = 0;
};

} // namespace toruswindow
