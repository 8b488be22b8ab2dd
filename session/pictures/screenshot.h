// Screenshots as PNG files. An 8-bit surface becomes an indexed-colour PNG carrying its
// palette, so every pixel value survives exactly; 16-bit (RGB 565) and 32-bit (XRGB 8888)
// surfaces become RGB PNGs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rt {
class SimFramebuffer;
}

namespace screenshot {

struct Surface {
    const uint8_t* pixels = nullptr;   // first pixel of the top line
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;                 // bytes from one line to the next
    uint32_t bitsPerPixel = 8;         // 8, 16 or 32
    std::array<uint32_t, 256> palette{};   // 8-bit surfaces: 0x00RRGGBB per index
};

// The picture the simulated display shows: its panned-to page, in its current format, with
// its hardware colour map as the palette.
Surface displayed(const rt::SimFramebuffer& fb);
// Page 0 of the run-time's screen as it draws it: framebuf, scrwidth x scrheight, the depth
// code's pixel size, and the palette shadow.
Surface screen();

// Writes the surface, whole or not at all (a failed write leaves what was there); false with
// the reason in `why` ("cannot write PATH: " and the system's reason, or what is wrong with
// the surface: no pixels, an unsupported depth).
bool writePng(const std::string& path, const Surface& surface, std::string& why);
bool writePng(const std::string& path, const Surface& surface);

// A PNG read back: either palette indices with the palette, or 0x00RRGGBB pixels.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;
    std::vector<uint32_t> rgb;
};
bool readPng(const std::string& path, Image& image);

// One pixel of a surface as 0x00RRGGBB (8-bit through the palette, 16-bit expanded).
uint32_t rgbAt(const Surface& surface, uint32_t x, uint32_t y);

} // namespace screenshot
