#include "viewer/render/face_order.h"

#include <vtgfx/int32.h>

namespace viewer {

void OrderFaces(ViewerState& state)
{
    state.FaceCount = 0;
    for (int32_t i = 0; i < state.Sectors; ++i) {
        for (int32_t j = 0; j < state.Sections; ++j) {
            // The sum of the four corners' depths; far-off views wrap it as 32-bit sums do.
            int32_t key = state.ViewVertices[i][j][2];
            key = rt::wadd(key, state.ViewVertices[i + 1][j][2]);
            key = rt::wadd(key, state.ViewVertices[i + 1][j + 1][2]);
            key = rt::wadd(key, state.ViewVertices[i][j + 1][2]);
            state.FaceKeys[state.FaceCount] = key;
            state.FaceIds[state.FaceCount] = j * 256 + i;
            state.FaceCount += 1;
        }
    }
    SortFaces(state.FaceKeys, state.FaceIds, state.FaceCount);
}

void SortFaces(int32_t* Keys, int32_t* Ids, int32_t N)
{
    // Faces with equal keys end in the order this exact procedure leaves them, and that
    // order decides which of two overlapping faces is seen: keep it as it is.
    for (int32_t gap = N / 2; gap > 0; gap /= 2) {
        for (int32_t i = gap; i < N; ++i) {
            for (int32_t j = i - gap; j >= 0; j -= gap) {
                if (Keys[j] >= Keys[j + gap])
                    break;
                int32_t k = Keys[j];
                Keys[j] = Keys[j + gap];
                Keys[j + gap] = k;
                int32_t id = Ids[j];
                Ids[j] = Ids[j + gap];
                Ids[j + gap] = id;
            }
        }
    }
}

} // namespace viewer
