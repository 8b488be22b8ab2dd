#include "tests/reference/plain_render.h"

#include <cstdlib>

#include "viewer/data/viewer_data.h"

namespace viewer::plain {

namespace {

// The palette's channels as plain integers, read once per table instead of once per search.
// Channels and targets are bytes, so every distance (at most 3 x 255) fits in 16 bits.
struct Channels {
    int16_t red[256], green[256], blue[256];

    Channels()
    {
        for (int32_t i = 0; i < 256; ++i) {
            red[i] = Palette[i][0];
            green[i] = Palette[i][1];
            blue[i] = Palette[i][2];
        }
    }
};

inline int16_t Distance(int16_t a, int16_t b) { return static_cast<int16_t>(a < b ? b - a : a - b); }

// A target channel outside 0..255 is farther from every palette byte by the same amount as
// the nearest end of that range, so clamping it keeps the order of the distances.
inline int16_t Target(int32_t c) { return static_cast<int16_t>(c < 0 ? 0 : c > 255 ? 255 : c); }

// The first index at the smallest distance: what a scan that keeps only strictly nearer
// entries returns, found in three simple passes that the compiler can vectorise.
int32_t Nearest(const Channels& p, int32_t red, int32_t green, int32_t blue)
{
    const int16_t r = Target(red), g = Target(green), b = Target(blue);
    int16_t d[256];
    for (int32_t i = 0; i < 256; ++i)
        d[i] = static_cast<int16_t>(Distance(p.red[i], r) + Distance(p.green[i], g) + Distance(p.blue[i], b));
    int16_t best = 32767;
    for (int32_t i = 0; i < 256; ++i)
        best = d[i] < best ? d[i] : best;
    int32_t result = 0;
    while (d[result] != best)
        ++result;
    return result;
}

} // namespace

int32_t NearestColour(int32_t r, int32_t g, int32_t b)
{
    return Nearest(Channels(), r, g, b);
}

void MakeShadeTable()
{
    const Channels palette;
    for (int32_t t = 0; t < 256; ++t) {
        int32_t R = palette.red[t], G = palette.green[t], B = palette.blue[t];
        // Each step k raises red, then green, then blue: three finer levels per step.
        int32_t r = 0, g = 0, b = 0;
        for (int32_t k = 0; k < 64; ++k) {
            r = (R * k) / 64;
            ShadeTable[3 * k][t] = static_cast<uint8_t>(Nearest(palette, r, g, b));
            g = (G * k) / 64;
            ShadeTable[3 * k + 1][t] = static_cast<uint8_t>(Nearest(palette, r, g, b));
            b = (B * k) / 64;
            ShadeTable[3 * k + 2][t] = static_cast<uint8_t>(Nearest(palette, r, g, b));
        }
    }
}

} // namespace viewer::plain

namespace viewer::plain {

void LiteralShadeTable()
{
    auto nearest = [](int32_t r, int32_t g, int32_t b) {
        int32_t best = 2147483647, result = 0;
        for (int32_t i = 0; i < 256; ++i) {
            int32_t d = std::abs(Palette[i][0] - r) + std::abs(Palette[i][1] - g) + std::abs(Palette[i][2] - b);
            if (d < best) {
                result = i;
                best = d;
            }
        }
        return static_cast<uint8_t>(result);
    };
    for (int32_t t = 0; t < 256; ++t) {
        int32_t R = Palette[t][0], G = Palette[t][1], B = Palette[t][2];
        int32_t r = 0, g = 0, b = 0;
        for (int32_t k = 0; k < 64; ++k) {
            r = (R * k) / 64;
            ShadeTable[3 * k][t] = nearest(r, g, b);
            g = (G * k) / 64;
            ShadeTable[3 * k + 1][t] = nearest(r, g, b);
            b = (B * k) / 64;
            ShadeTable[3 * k + 2][t] = nearest(r, g, b);
        }
    }
}

} // namespace viewer::plain
