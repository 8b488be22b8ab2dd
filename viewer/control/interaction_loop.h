// The frame loop: panel numbers, frames per second, mouse, the three drawing passes, the
// copy to the screen, and at most one key per frame.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"
#include "viewer/render/frame_threads.h"

namespace viewer {

// Key codes as operation 89 delivers them.
constexpr int32_t KeyMinus = 45;
constexpr int32_t KeyPlus = 43;
constexpr int32_t KeyLeft = -75;
constexpr int32_t KeyRight = -77;
constexpr int32_t KeyUp = -72;
constexpr int32_t KeyDown = -80;
constexpr int32_t KeyEnter = 13;
constexpr int32_t KeyEsc = 27;

enum class KeyResult { Stay, Leave };

// Acts on one key by the key table. Keys outside it ring the bell (which writes nothing and
// holds the loop for 109 850 us); keys at their limits do nothing at all.
KeyResult HandleKey(ViewerState& state, int32_t key);

// Sets the view up, draws the panel and runs frames back to back until Esc. The frames are
// drawn on as many threads as the environment's TORUS_THREADS asks for (ThreadsFromSetting:
// a number or "auto"; one without it).
void RunViewer();

// One frame of the loop, drawn by `frames` (on this thread alone without); Leave when its
// key was Esc.
KeyResult RunFrame(ViewerState& state, FrameThreads* frames = nullptr);

} // namespace viewer
