// The torus model: a tube of radius 60 around a circle of radius 100 in the x-y plane.
#pragma once

#include "viewer/data/viewer_data.h"

namespace viewer {

// Builds Vertices, FaceNormals and VertexNormals for state.Sectors x state.Sections (3..63).
void MakeTorus(ViewerState& state);

} // namespace viewer
