// Compares PNG files by what they show, not by how they are compressed: size, sample
// format, palette, transparency and every pixel's samples. Indexed images stay indices,
// so two pictures that only look alike through a duplicated palette entry still differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pngcheck {

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<uint8_t> palette;        // PLTE, three bytes per entry
    std::vector<uint8_t> transparency;   // tRNS: alpha per palette entry, or the key colour
    size_t rowBytes = 0;                 // bytes per decoded row, at least one per sample
    std::vector<uint8_t> pixels;         // decoded rows, top to bottom
};

// Reads the file; returns "" or why it could not.
std::string readPng(const std::string& path, PngImage& image);

// "" when both show the same picture, otherwise the first difference in words
// (for pixels also how many of them differ).
std::string compareImages(const PngImage& a, const PngImage& b);

} // namespace pngcheck
