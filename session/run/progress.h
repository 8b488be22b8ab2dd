// The progress line of a long run on a terminal: frames done of the total and the frames per
// second of real time, rewritten in place and erased at the end. Short runs show nothing.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace torussim {

class Progress {
public:
    // The line appears once a run has taken `firstAfter` seconds of real time and is rewritten
    // every `every` seconds.
    Progress(std::ostream& to, int64_t totalFrames, double firstAfter = 1.0, double every = 0.5)
        : to_(to), total_(totalFrames), nextAt_(firstAfter), every_(every)
    {
    }
    // Frame `done` has started, `seconds` after the first.
    void frame(int64_t done, double seconds);
    // Erases the line if one was shown.
    void finish();

private:
    std::ostream& to_;
    int64_t total_;
    double nextAt_;
    double every_;
    bool shown_ = false;
};

} // namespace torussim
