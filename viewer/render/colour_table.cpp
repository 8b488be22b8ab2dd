#include "viewer/render/colour_table.h"

#include "viewer/control/viewer_data.h"

namespace viewer {

int32_t NearestColour(int32_t r, int32_t g, int32_t b)
{
    int32_t best = 2147483647, result = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* c = Palette[i];
        int32_t dr = c[0] - r, dg = c[1] - g, db = c[2] - b;
        int32_t d = (dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db);
        if (d < best) {   // strictly nearer only, so the lowest index wins a tie
            result = i;
            best = d;
        }
    }
    return result;
}

void MakeShadeTable()
{
    for (int32_t t = 0; t < 256; ++t) {
        int32_t R = Palette[t][0], G = Palette[t][1], B = Palette[t][2];
        // Each step k raises red, then green, then blue: three finer levels per step.
        int32_t r = 0, g = 0, b = 0;
        for (int32_t k = 0; k < 64; ++k) {
            r = (R * k) / 64;
            ShadeTable[3 * k][t] = static_cast<uint8_t>(NearestColour(r, g, b));
            g = (G * k) / 64;
            ShadeTable[3 * k + 1][t] = static_cast<uint8_t>(NearestColour(r, g, b));
            b = (B * k) / 64;
            ShadeTable[3 * k + 2][t] = static_cast<uint8_t>(NearestColour(r, g, b));
        }
    }
}

} // namespace viewer
