// Turning a user's picture into a texture: decoding with libpng and libjpeg, scaling, and
// quantising to the viewer's palette rules with libimagequant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/make-texture/bmp_file.h"

namespace texture {

// Pixels as red, green, blue bytes, row 0 at the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // The file ended before the picture did: the rows past the end are the decoder's filler.
    bool cutShort = false;
};

// The largest picture side taken: a header can claim any size, and a picture this large
// already needs 768 MiB once decoded.
constexpr int MaxPictureSide = 16384;

// Reads a PNG or JPEG file, recognised by its first bytes. False with a reason otherwise,
// also when the picture is larger than MaxPictureSide on a side or does not fit in memory.
// A JPEG cut short in its pixel data is taken, marked `cutShort`; CMYK and YCCK JPEGs are
// turned into RGB.
bool loadImage(const std::string& path, RgbImage& image, std::string& error);

// Resamples to width x height: each target pixel averages the source area it covers, or is
// interpolated between the nearest four where the source is smaller.
RgbImage scaleImage(const RgbImage& source, int width, int height);

// How the picture is laid out on the texture.
enum class Layout {
    Surface,   // the picture covers the torus (rows 0..377); the built-in brick wall stays below
    Whole,     // the picture covers all 640 x 480; the wall shows its block at
               // columns 0 to 63 of rows 378 to 441
};

// Builds the texture from the picture: palette entry 0 black, 7 light grey, 255 a repeat of
// entry 0, and the other colours chosen for the picture and for darker shades of it, so
// that the shading has colours to step through.
bool textureFromImage(const RgbImage& picture, Layout layout, IndexedImage& out, std::string& error);

} // namespace texture
