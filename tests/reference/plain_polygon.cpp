#include <cstdint>

#include "tests/reference/plain_render.h"
#include "tests/reference/reference_polygon.h"

namespace viewer::plain {

void DrawPolygon(int32_t OriginX, int32_t OriginY, const int32_t* Points, const int32_t* Shades,
                 const int32_t* TexCoords)
{
    // The polygons without a defined picture are left out, as DrawPolygon leaves them out:
    // a vertex outside the 16.16 range; in the modes that use them, a level outside the
    // table or a texture coordinate outside the texture.
    const bool shadowAware = Shades[2] < 0, solid = !shadowAware && Shades[0] == ShadowColour;
    auto level = [](int32_t l) { return l >= 0 && l < ShadeLevels; };
    bool defined = solid || (level(Shades[0]) && level(Shades[1]));
    for (int32_t k = 0; k < Points[0]; ++k) {
        const int64_t x = int64_t{OriginX} + Points[1 + 2 * k], y = int64_t{OriginY} + Points[2 + 2 * k];
        const int32_t u = TexCoords[1 + 2 * k], v = TexCoords[2 + 2 * k];
        defined = defined && x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767;
        if (!solid)
            defined = defined && u >= 0 && u < TextureWidth && v >= 0 && v < TextureHeight;
        if (!solid && !shadowAware)
            defined = defined && level(Shades[k]);
    }
    if (defined)
        reference::ReferencePolygon(reference::Frame{BackBuffer, Texture, ShadeTable}, OriginX, OriginY, Points,
                                    Shades, TexCoords);
}

} // namespace viewer::plain
