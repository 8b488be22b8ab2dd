#include "viewer/render/face_order.h"

#include <vtgfx/int32.h>

namespace viewer {

void OrderFaces(ViewerState& state)
{
    // The count in a local: a store into the key or id arrays could change the record's
    // FaceCount for all the compiler knows, which would load and store it for every face.
    int32_t count = 0;
    for (int32_t i = 0; i < state.Sectors; ++i) {
        // The sum of the four corners' depths; far-off views wrap it as 32-bit sums do, and
        // wrapped sums come out the same in any order: each face adds the depths of its
        // two corners on one section line to those on the next, which the face after it
        // shares.
        const int32_t(*const here)[3] = state.ViewVertices[i];
        const int32_t(*const next)[3] = state.ViewVertices[i + 1];
        int32_t line = rt::wadd(here[0][2], next[0][2]);
        for (int32_t j = 0; j < state.Sections; ++j) {
            const int32_t following = rt::wadd(here[j + 1][2], next[j + 1][2]);
            state.FaceKeys[count] = rt::wadd(line, following);
            state.FaceIds[count] = j * 256 + i;
            count += 1;
            line = following;
        }
    }
    state.FaceCount = count;
    SortFaces(state.FaceKeys, state.FaceIds, state.FaceCount);
}

void SortFaces(int32_t* Keys, int32_t* Ids, int32_t N)
{
    // Faces with equal keys end in the order this exact procedure leaves them, and that
    // order decides which of two overlapping faces is seen: keep it as it is. Each key
    // travels with its id as one 64-bit word, the key in the high half: the same
    // comparisons of keys alone, the same exchanges, one move instead of two.
    if (N <= 1)
        return;
    const int32_t n = N < MaxFaces ? N : MaxFaces;
    // As signed 64-bit numbers the words compare as their keys do wherever one of them has
    // its low half clear; below the first face lie guards that no key passes, one for each
    // place of the widest gap, so the walk back needs no test of its own for the start.
    constexpr int64_t KeyOnly = ~int64_t{0xFFFFFFFF};
    constexpr int32_t Guards = MaxFaces / 2;
    int64_t words[Guards + MaxFaces];
    int64_t* const face = words + Guards;
    for (int32_t k = 1; k <= n / 2; ++k)
        face[-k] = INT64_MAX;
    for (int32_t k = 0; k < n; ++k)
        face[k] = static_cast<int64_t>(uint64_t{static_cast<uint32_t>(Keys[k])} << 32 | static_cast<uint32_t>(Ids[k]));
    // The exchanges that carry face i back past the faces of smaller key leave the same
    // order as holding it aside, moving those faces up one gap each and putting it down.
    for (int32_t gap = n / 2; gap > 0; gap /= 2) {
        for (int32_t i = gap; i < n; ++i) {
            const int64_t w = face[i];
            const int64_t key = w & KeyOnly;
            int32_t j = i - gap;
            for (; face[j] < key; j -= gap)
                face[j + gap] = face[j];
            face[j + gap] = w;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        Keys[k] = static_cast<int32_t>(static_cast<uint64_t>(face[k]) >> 32);
        Ids[k] = static_cast<int32_t>(static_cast<uint32_t>(face[k]));
    }
}

} // namespace viewer
