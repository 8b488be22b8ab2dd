#include "session/viewer/bmp_file.h"

#include "session/files/whole_file.h"

namespace texture {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

std::vector<uint8_t> encodeBmp(const IndexedImage& image)
{
    constexpr uint32_t pixelBytes = Width * Height;   // 640 is a multiple of 4: rows need no padding
    std::vector<uint8_t> out;
    out.reserve(PixelOffset + pixelBytes);

    // File header.
    out.push_back('B');
    out.push_back('M');
    put32(out, PixelOffset + pixelBytes);
    put32(out, 0);                // two reserved words
    put32(out, PixelOffset);

    // Information header (BITMAPINFOHEADER); a positive height means bottom-up rows.
    put32(out, 40);
    put32(out, Width);
    put32(out, Height);
    put16(out, 1);                // planes
    put16(out, 8);                // bits per pixel
    put32(out, 0);                // no compression
    put32(out, pixelBytes);
    put32(out, 2835);             // 72 dots per inch, in dots per metre
    put32(out, 2835);
    put32(out, Colours);          // colours used
    put32(out, 0);                // all important

    for (const Rgb& c : image.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }

    for (int y = Height - 1; y >= 0; --y)
        out.insert(out.end(), image.pixels.begin() + y * Width, image.pixels.begin() + (y + 1) * Width);
    return out;
}

bool writeBmp(const std::string& path, const IndexedImage& image, std::string& error)
{
    const std::vector<uint8_t> bytes = encodeBmp(image);
    outfiles::WholeFile file(path);
    if (file.open() && file.write(bytes.data(), bytes.size()) && file.commit())
        return true;
    error = file.why();
    return false;
}

} // namespace texture
