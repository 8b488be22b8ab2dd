/*
 * Loads a texture in two reads of one InputFile: the 54-byte header first, then as far as the size
 * worked out from its width and height.
 */
#include "session/viewer/texture_file.h"

#include "session/files/input_files.h"

namespace torussim {

namespace {

constexpr size_t TextureHeaderBytes = 54;
constexpr size_t TextureColourBytes = 256 * 4;
constexpr size_t WidthAt = 18;
constexpr size_t HeightAt = 22;

// Low byte first; a byte past the end counts as 0, so a header cut short gives a zero size instead
// of reading outside the string.
uint32_t field16(const std::string& bytes, size_t at)
{
    auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0u; };
    return byte(at) | byte(at + 1) << 8;
}

} // namespace

uint64_t textureBytesRead(const std::string& header, uint32_t& width, uint32_t& height)
{
    width = field16(header, WidthAt);
    height = field16(header, HeightAt);
    return TextureHeaderBytes + TextureColourBytes + uint64_t{width} * height;
}

bool readTexture(const std::string& path, std::string& bytes, std::string& why)
{
    bytes.clear();
    InputFile f("the texture", path);
    if (!f.readUpTo(bytes, TextureHeaderBytes, why))
        return false;
    uint32_t width = 0, height = 0;
    // For 640 x 480 this is 54 + 1024 + 307200 = 308278, counted from the file's start.
    uint64_t total = textureBytesRead(bytes, width, height);
    // The total includes both constants, so the subtraction cannot wrap; 8192 x 8192 is exactly
    // the limit and passes.
    if (total - TextureHeaderBytes - TextureColourBytes > TexturePixelLimit) {
        why = "the texture " + path + " says it is " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels: torus-sim takes textures of at most " + std::to_string(TexturePixelLimit >> 20) +
              " MiB of pixels";
        return false;
    }
    return f.readUpTo(bytes, total, why);
}

} // namespace torussim
