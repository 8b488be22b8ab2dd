#include "viewer/render/colour_table.h"

#include <limits>

#include "viewer/data/viewer_data.h"

namespace viewer {

namespace {

// The nearest colour as one minimum: each palette entry i at distance d from the target
// gives the key d << 8 | i, so the smallest key holds the smallest distance and, among
// equally near entries, the lowest index, which is the entry that a scan keeping only
// strictly nearer entries returns. Keys are 16 bits wide when every distance fits in 8
// (channels up to 85; the palette's own are 0..63), which lets the compiler take twice as
// many entries per vector instruction, and 32 bits otherwise; the 16-bit keys are taken
// less 32768, so that a signed minimum (which every vector unit has) orders them.
template <typename Key>
struct Search {
    static constexpr int32_t Bias = sizeof(Key) == 2 ? 32768 : 0;

    Key red[256], green[256], blue[256];

    Search()
    {
        for (int32_t i = 0; i < 256; ++i) {
            red[i] = Palette[i][0];
            green[i] = Palette[i][1];
            blue[i] = Palette[i][2];
        }
    }

    static Key Distance(Key a, Key b) { return static_cast<Key>(a < b ? b - a : a - b); }

    // Targets are scaled palette channels: 0..255.
    uint8_t Nearest(int32_t r, int32_t g, int32_t b) const
    {
        const Key tr = static_cast<Key>(r), tg = static_cast<Key>(g), tb = static_cast<Key>(b);
        Key best = std::numeric_limits<Key>::max();
        for (int32_t i = 0; i < 256; ++i) {
            const int32_t d = Distance(red[i], tr) + Distance(green[i], tg) + Distance(blue[i], tb);
            const Key key = static_cast<Key>(((d << 8) | i) - Bias);
            best = key < best ? key : best;
        }
        return static_cast<uint8_t>(best & 255);
    }

    // Level 3k + p of palette colour t. The target changes only where one of its channels
    // does, which at low k or with dark channels it often does not: the answer before it
    // serves again then.
    void Fill()
    {
        for (int32_t t = 0; t < 256; ++t) {
            const int32_t R = red[t], G = green[t], B = blue[t];
            int32_t r = 0, g = 0, b = 0;
            uint8_t answer = Nearest(0, 0, 0);
            auto level = [&](int32_t row, int32_t& channel, int32_t value) {
                if (value != channel) {
                    channel = value;
                    answer = Nearest(r, g, b);
                }
                ShadeTable[row][t] = answer;
            };
            for (int32_t k = 0; k < 64; ++k) {
                level(3 * k, r, (R * k) / 64);
                level(3 * k + 1, g, (G * k) / 64);
                level(3 * k + 2, b, (B * k) / 64);
            }
        }
    }
};

bool NarrowKeysSuffice()
{
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t c = 0; c < 3; ++c)
            if (Palette[i][c] > 85)
                return false;   // a distance could need more than 8 bits
    return true;
}

} // namespace

int32_t NearestColour(int32_t r, int32_t g, int32_t b)
{
    // A target channel outside 0..255 is farther from every palette byte by the same amount
    // as the nearest end of that range, so clamping it keeps the order of the distances.
    auto clamp = [](int32_t c) { return c < 0 ? 0 : c > 255 ? 255 : c; };
    return Search<int32_t>().Nearest(clamp(r), clamp(g), clamp(b));
}

void MakeShadeTable()
{
    if (NarrowKeysSuffice())
        Search<int16_t>().Fill();
    else
        Search<int32_t>().Fill();
}

} // namespace viewer
