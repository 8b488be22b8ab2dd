/*
 * Fills ShadeTable by searching the whole Palette for the nearest colour to each darkened entry.
 */
#include <cstdlib>

#include "tests/reference/plain_render.h"

namespace viewer::plain {

int32_t LiteralNearestColour(int32_t r, int32_t g, int32_t b)
{
    int32_t best = 2147483647, result = 0;
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t d = std::abs(Palette[i][0] - r) + std::abs(Palette[i][1] - g) + std::abs(Palette[i][2] - b);
        // Strictly less, so the lowest index wins a tie.
        if (d < best) {
            result = i;
            best = d;
        }
    }
    return result;
}

void LiteralShadeTable()
{
    for (int32_t t = 0; t < 256; ++t) {
        const int32_t R = Palette[t][0], G = Palette[t][1], B = Palette[t][2];
        int32_t r = 0, g = 0, b = 0;
        for (int32_t k = 0; k < 64; ++k) {
            // Channels step one at a time, so g and b still hold the previous k here. For R = G =
            // B = 64 and k = 1, rows 3 to 5 look up (1,0,0), (1,1,0) and (1,1,1).
            r = (R * k) / 64;
            ShadeTable[3 * k][t] = static_cast<uint8_t>(LiteralNearestColour(r, g, b));
            g = (G * k) / 64;
            ShadeTable[3 * k + 1][t] = static_cast<uint8_t>(LiteralNearestColour(r, g, b));
            b = (B * k) / 64;
            ShadeTable[3 * k + 2][t] = static_cast<uint8_t>(LiteralNearestColour(r, g, b));
        }
    }
}

} // namespace viewer::plain
