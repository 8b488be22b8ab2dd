#include "runtime/video/palette.h"

#include "runtime/base/dseg.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/video/default_palette.h"
#include "runtime/video/emulation.h"

namespace rt {

namespace {

using Levels = std::array<std::array<uint8_t, 3>, 256>;

constexpr uint8_t textColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint8_t grays[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five rising levels of each of the nine hue wheels.
constexpr uint8_t wheelLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63},  {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},  {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},   {11, 12, 13, 15, 16},
};

// A wheel runs blue -> magenta -> red -> yellow -> green -> cyan -> blue: each of its 24
// entries names, per component, which of the five levels it takes.
constexpr uint8_t wheelSteps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

constexpr Levels buildLevels()
{
    Levels l{};
    for (int i = 0; i < 16; ++i)
        l[i] = {textColours[i][0], textColours[i][1], textColours[i][2]};
    for (int i = 0; i < 16; ++i)
        l[16 + i] = {grays[i], grays[i], grays[i]};
    for (int w = 0; w < 9; ++w)
        for (int s = 0; s < 24; ++s)
            for (int c = 0; c < 3; ++c)
                l[32 + w * 24 + s][c] = wheelLevels[w][wheelSteps[s][c]];
    // Entries 248..255 stay black.
    return l;
}

constexpr Levels levels = buildLevels();

// While an emulated mode is shown on a true-colour device, or held in memory while another
// console has the display, the palette lives in the conversion alone: that device's colour
// map holds the console's text colours, which must come back unchanged at the end.
bool deviceTakesPalette() { return !dseg.emulated || dseg.emu.display.pseudocolour; }

constexpr std::array<uint16_t, 256> component(int c)
{
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint16_t>(levels[i][c] * 1024);
    return t;
}

} // namespace

constexpr std::array<uint16_t, 256> palred = component(0);
constexpr std::array<uint16_t, 256> palgrn = component(1);
constexpr std::array<uint16_t, 256> palblu = component(2);
// The kernel's record has writable component pointers; FBIOPUTCMAP only reads through them.
const fb_cmap palstruc = {0, 256, const_cast<uint16_t*>(palred.data()), const_cast<uint16_t*>(palgrn.data()),
                          const_cast<uint16_t*>(palblu.data()), nullptr};

std::array<std::array<uint8_t, 3>, 256> defaultLevels() { return levels; }

void setpal(const std::array<uint16_t, 256>& comp, int lane)
{
    const int shift = 8 * lane;
    for (int i = 0; i < 256; ++i)
        dseg.palette[i] = (dseg.palette[i] & ~(0xFFu << shift)) | (static_cast<uint32_t>(comp[i] >> 8) << shift);
}

void loaddefaultcmap() { (void)os().ioctl(dseg.fbfd, lx::FbioPutCmap, const_cast<fb_cmap*>(&palstruc)); }

void loaddefpal()
{
    if (deviceTakesPalette())
        loaddefaultcmap();   // its result is not looked at
    setpal(palblu, 0);
    setpal(palgrn, 1);
    setpal(palred, 2);
}

void putpalette()
{
    if (dseg.scrdepth > 8 || !deviceTakesPalette())
        return;
    std::array<uint16_t, 256> comp[3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)   // red, green, blue: byte lanes 2, 1, 0
            comp[c][size_t(i)] = static_cast<uint16_t>((dseg.palette[i] >> (16 - 8 * c) & 0xFF) << 8);
    fb_cmap all{0, 256, comp[0].data(), comp[1].data(), comp[2].data(), nullptr};
    (void)os().ioctl(dseg.palfbfd, lx::FbioPutCmap, &all);
}

// The shadow has 256 entries: the index is taken modulo 256, as operation 90 takes it.
int32_t intr80(int32_t index) { return static_cast<int32_t>(dseg.palette[index & 0xFF] & 0x00FFFFFFu); }

void intr90(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    const uint32_t r = static_cast<uint32_t>(red) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(green) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(blue) & 0xFF;
    dseg.redval = static_cast<uint16_t>(r << 8);
    dseg.grnval = static_cast<uint16_t>(g << 8);
    dseg.bluval = static_cast<uint16_t>(b << 8);
    const uint32_t n = static_cast<uint32_t>(index) & 0xFF;
    dseg.regstruc = fb_cmap{n, 1, &dseg.redval, &dseg.grnval, &dseg.bluval, nullptr};
    dseg.palette[n] = (dseg.palette[n] & 0xFF000000u) | (r << 16) | (g << 8) | b;
    // Before the first mode switch palfbfd is -1 and the write fails without effect.
    if (deviceTakesPalette())
        (void)os().ioctl(dseg.palfbfd, lx::FbioPutCmap, &dseg.regstruc);
    emupalettechanged();
}

} // namespace rt
