// The scene the rendering benchmarks draw: a palette of four colour ramps and a checkered
// texture in the viewer's global arrays.
#pragma once

#include <cstdint>

#include "viewer/data/viewer_data.h"

namespace bench {

inline void FillScene()
{
    using namespace viewer;
    for (int32_t v = 0; v < 64; ++v) {
        const int32_t ramps[4][3] = {{v, v, v}, {v, v / 2, 0}, {0, v, v / 3}, {v / 4, v / 2, v}};
        for (int32_t q = 0; q < 4; ++q)
            for (int32_t c = 0; c < 3; ++c)
                Palette[q * 64 + v][c] = static_cast<uint8_t>(ramps[q][c]);
    }
    for (int32_t v = 0; v < TextureHeight; ++v)
        for (int32_t u = 0; u < TextureWidth; ++u)
            Texture[v * TextureWidth + u] = static_cast<uint8_t>(((u / 16 + v / 16) & 1) ? 60 + v % 4 : 140 + u % 4);
}

} // namespace bench
