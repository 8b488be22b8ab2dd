// The texture file the viewer reads: an uncompressed 8-bit Windows bitmap, 640 x 480, with a
// full 256-entry colour table and the pixel rows right behind it (offset 1078), bottom row
// first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace texture {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Colours = 256;
constexpr int PixelOffset = 14 + 40 + Colours * 4;   // file header, information header, colour table

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// An indexed picture: pixels[y * Width + x] is a palette index, row 0 at the top.
struct IndexedImage {
    std::array<Rgb, Colours> palette{};
    std::vector<uint8_t> pixels = std::vector<uint8_t>(Width * Height);
};

// The whole file as bytes.
std::vector<uint8_t> encodeBmp(const IndexedImage& image);

// Writes the file whole or not at all (a failed write leaves what was there); false with the
// reason in `error` ("cannot write PATH: ...").
bool writeBmp(const std::string& path, const IndexedImage& image, std::string& error);

} // namespace texture
