#include "session/window/mouse_feed.h"

#include <algorithm>

namespace toruswindow {

namespace {

constexpr int64_t MaxCounts = 255;

// A movement too large for any mouse (a flood of events) is held to what the waiting steps
// can carry: the queue stays bounded and the sums cannot overflow.
constexpr int64_t MaxHeld = MaxCounts * MouseFeed::MaxWaiting;

int64_t held(int64_t v) { return std::clamp(v, -MaxHeld, MaxHeld); }

} // namespace

void MouseFeed::move(int dx, int dy)
{
    dx_ = held(dx_ + dx);
    dy_ = held(dy_ + dy);
}

void MouseFeed::setButtons(int buttons)
{
    buttons &= 7;
    if (buttons == buttons_)
        return;
    flushMovement();
    buttons_ = buttons;
    steps_.push_back({0, 0, buttons_});
    if (steps_.size() > MaxWaiting) {
        for (const MouseStep& s : steps_) {
            dx_ = held(dx_ + s.dx);
            dy_ = held(dy_ + s.dy);
        }
        steps_.clear();
        steps_.push_back({0, 0, buttons_});
    }
}

void MouseFeed::flushMovement()
{
    while (dx_ != 0 || dy_ != 0) {
        const int sx = static_cast<int>(std::clamp(dx_, -MaxCounts, MaxCounts));
        const int sy = static_cast<int>(std::clamp(dy_, -MaxCounts, MaxCounts));
        steps_.push_back({sx, sy, buttons_});
        dx_ -= sx;
        dy_ -= sy;
    }
}

std::vector<MouseStep> MouseFeed::take()
{
    flushMovement();
    std::vector<MouseStep> out;
    out.swap(steps_);
    return out;
}

} // namespace toruswindow
