// The far-to-near order in which DrawTorus paints the faces.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace viewer {

// Lists every face with the sum of its corners' view z as key, then sorts farthest first.
void OrderFaces(ViewerState& state);

// Shell sort with halving gaps into non-increasing key order, carrying each id with its key;
// N at most MaxFaces, the length of FaceKeys and FaceIds.
void SortFaces(int32_t* Keys, int32_t* Ids, int32_t N);

} // namespace viewer
