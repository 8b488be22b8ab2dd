#include "session/viewer/default_texture.h"

#include <algorithm>

namespace texture {

namespace {

constexpr int GreyCount = 32;
constexpr int HueSteps = 32;
constexpr int HueCount = 7;
// Full colours of the hue ramps, in 6-bit components.
constexpr int HueColours[HueCount][3] = {
    {63, 10, 6},    // red
    {63, 34, 8},    // orange (dark steps are the bricks' browns)
    {63, 58, 12},   // yellow
    {14, 56, 16},   // green
    {8, 50, 60},    // cyan
    {16, 24, 63},   // blue
    {56, 16, 60},   // magenta
};
enum Hue { Red, Orange, Yellow, Green, Cyan, Blue, Magenta };

// The grey ramp holds levels 0, 2, ..., 62 in entries 0..31, except that entries 7 and 24
// trade places so that entry 7 is the panel's light grey (level 48).
int greyEntry(int level)
{
    int i = std::clamp((level + 1) / 2, 0, GreyCount - 1);
    if (i == 7)
        return 24;
    if (i == 24)
        return 7;
    return i;
}

// Step 1..32 of a hue; the magenta ramp stops at 31.
int hueEntry(int hue, int step)
{
    int last = hue == Magenta ? HueSteps - 1 : HueSteps;
    return GreyCount + hue * HueSteps + std::clamp(step, 1, last) - 1;
}

// A small, fixed pseudo-random value for (x, y, salt): the same picture on every run.
uint32_t hash(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Digits 0..9 and A, B as 3 x 5 bitmaps, one row per entry, bit 2 the left pixel.
constexpr uint8_t Digits[12][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
};

// The torus surface: 12 cells around the ring (one hue each, six hues twice) by 6 around
// the tube, in a bright and dim checker, with grid lines, the cell's number around the ring
// and as many dots as its row number around the tube, so both wraps can be followed.
uint8_t surfacePixel(int x, int y)
{
    constexpr int CellsU = 12, CellsV = 6, Scale = 5;
    int cu = std::min(x * CellsU / SurfaceColumns, CellsU - 1);
    int cv = std::min(y * CellsV / SurfaceRows, CellsV - 1);
    int x0 = cu * SurfaceColumns / CellsU, x1 = (cu + 1) * SurfaceColumns / CellsU;
    int y0 = cv * SurfaceRows / CellsV, y1 = (cv + 1) * SurfaceRows / CellsV;
    int lx = x - x0, ly = y - y0;
    int w = x1 - x0, h = y1 - y0;

    if (lx < 2 || ly < 2)
        return static_cast<uint8_t>(greyEntry(10));   // grid lines

    // The cell number, centred in the upper part.
    int gx = lx - (w - 3 * Scale) / 2, gy = ly - 10;
    if (gx >= 0 && gx < 3 * Scale && gy >= 0 && gy < 5 * Scale) {
        if (Digits[cu][gy / Scale] & (4 >> (gx / Scale)))
            return static_cast<uint8_t>(greyEntry(62));
    }
    // Row marks: cv + 1 magenta dots along the bottom of the cell.
    int dotY = h - 12;
    if (ly >= dotY && ly < dotY + 5) {
        int dx = lx - 8;
        if (dx >= 0 && dx % 8 < 5 && dx / 8 <= cv)
            return static_cast<uint8_t>(hueEntry(Magenta, 30));
    }
    bool bright = ((cu + cv) & 1) == 0;
    int hue = cu % 6;
    // A gentle gradient down each cell and a little grain give the surface some detail.
    int step = (bright ? 30 : 21) - (ly * 4) / h + static_cast<int>(hash(x, y, 1) % 3) - 1;
    return static_cast<uint8_t>(hueEntry(hue, step));
}

// The wall: courses of 16 pixels, bricks 32 wide, every other course shifted by 16, with
// 2-pixel mortar joints. Everything repeats every 64 pixels both ways, so tiles meet
// without a seam.
uint8_t tilePixel(int x, int y)
{
    x %= TileSize;
    y %= TileSize;
    int course = y / 16, row = y % 16;
    int shifted = (x + (course & 1 ? 16 : 0)) % TileSize;
    int brick = shifted / 32, col = shifted % 32;
    if (row < 2 || col < 2)
        return static_cast<uint8_t>(greyEntry(30 + static_cast<int>(hash(x, y, 2) % 5)));
    int step = 14 + static_cast<int>(hash(brick, course, 3) % 5);
    if (row == 2 || col == 2)
        step += 2;   // the lit top and left edges
    if (row == 15 || col == 31)
        step -= 2;   // the shaded bottom and right edges
    step += static_cast<int>(hash(x, y, 4) % 3) - 1;
    int hue = hash(brick, course, 5) % 4 == 0 ? Red : Orange;
    return static_cast<uint8_t>(hueEntry(hue, step));
}

} // namespace

std::array<Rgb, Colours> defaultPalette()
{
    std::array<Rgb, Colours> pal{};
    for (int i = 0; i < GreyCount; ++i) {
        int level = 2 * i;
        uint8_t v = from6(level);
        pal[greyEntry(level)] = Rgb{v, v, v};
    }
    for (int h = 0; h < HueCount; ++h) {
        for (int s = 1; s <= HueSteps; ++s) {
            int entry = GreyCount + h * HueSteps + s - 1;
            if (entry >= ShadowMark)
                break;
            auto scale = [&](int c) { return from6((HueColours[h][c] * s + HueSteps / 2) / HueSteps); };
            pal[entry] = Rgb{scale(0), scale(1), scale(2)};
        }
    }
    pal[ShadowMark] = pal[PanelBackground];
    return pal;
}

IndexedImage makeDefaultTexture()
{
    IndexedImage image;
    image.palette = defaultPalette();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.pixels[y * Width + x] = y < SurfaceRows ? surfacePixel(x, y) : tilePixel(x, y - TileTop);
    return image;
}

} // namespace texture
