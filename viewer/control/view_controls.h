// The view state's initial values and the two procedures through which the mouse changes it.
#pragma once

#include "viewer/data/viewer_data.h"

namespace viewer {

// 13 x 13 mesh, Zoom 1, Pan (0, 0, -200), Ambient 123, axes along x and y, the light from
// the upper left in front; FrameCount 0; then the mesh is rebuilt.
void ResetView(ViewerState& state);

// Turns LightDir by the mouse movement, 1/1500 radian per count.
void MoveLight(ViewerState& state);

// Reads the mouse and applies it (no button or left: rotate, 1/500 radian per count; right:
// pan one pixel per count; both: zoom by 1/1000 per count down), then transforms the mesh
// into view space.
void UpdateView(ViewerState& state);

// A rounded view coordinate as a 32-bit integer: values beyond the 32-bit range (a huge
// Zoom) stop at its ends, far outside anything the rasterizer draws.
int32_t ViewCoordinate(double v);

} // namespace viewer
