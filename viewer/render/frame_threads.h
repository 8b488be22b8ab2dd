// A frame drawn on several threads: a pool of drawing threads started once, and every frame
// cut into bands of rows, one band per thread, each drawn with the three passes in turn.
// The pixels are those of DrawShadow, DrawBackdrop and DrawTorus called one after another.
//
// The threads other than the caller block every signal, so that the run-time's handlers
// (the console's restore among them) run on the program's own thread. Nothing in a band
// touches the program heap: a frame runs on several threads only where the heap is known to
// hold every polygon's scratch storage; otherwise (and with one thread) it is drawn on the
// calling thread alone, and a full heap raises its error there as it always did.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/data/viewer_data.h"

namespace viewer {

constexpr int32_t MaxThreads = 16;

// The number of drawing threads a setting asks for: a whole number from 1 up (more than
// MaxThreads give MaxThreads), or "auto" for one per processor the system reports. No
// setting, or any other text, gives 1.
int32_t ThreadsFromSetting(const char* setting);

class FrameThreads {
public:
    // `threads` drawing threads in all (1..MaxThreads), the caller being one of them.
    explicit FrameThreads(int32_t threads);
    ~FrameThreads();
    FrameThreads(const FrameThreads&) = delete;
    FrameThreads& operator=(const FrameThreads&) = delete;

    int32_t threads() const;

    // Shadow, backdrop and torus into BackBuffer. An exception raised in any thread reaches
    // the caller once every thread has finished the frame.
    void DrawFrame(ViewerState& state);

    // The bands follow the cost of each band's rows in the frame before. For the tests: the
    // first row of every band after the first (threads() - 1 rows, rising) fixed from now on.
    void FixBands(const std::vector<int32_t>& starts);

    struct Shared;

private:
    std::unique_ptr<Shared> shared_;
};

} // namespace viewer
