// Turning a user's picture into a texture: decoding with libpng and libjpeg, scaling, and
// quantising to the viewer's palette rules with libimagequant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "session/viewer/bmp_file.h"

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

// How large a picture needs to be kept: one larger than this on both sides is averaged down
// to it as its rows are read (as scaleImage would average it), so that a huge picture never
// needs its own size in memory. 0 x 0 keeps every picture whole.
struct Fit {
    int width = 0, height = 0;
};

// Reads a PNG or JPEG picture from `f` (already open, read once from where it stands, so a
// pipe will do), recognised by its first bytes; `name` names it in the reasons. False with a
// reason otherwise, also when the picture is larger than MaxPictureSide on a side, does not
// fit in memory, or ends before its first row. A JPEG cut short later is taken, marked
// `cutShort`; CMYK and YCCK JPEGs are turned into RGB.
bool readImage(FILE* f, const std::string& name, RgbImage& image, std::string& error, Fit fit = {});
// The same from the file at `path`.
bool loadImage(const std::string& path, RgbImage& image, std::string& error, Fit fit = {});

// Resamples to width x height: each target pixel averages the source area it covers, or is
// interpolated between the nearest four where the source is smaller.
RgbImage scaleImage(const RgbImage& source, int width, int height);

// How the picture is laid out on the texture.
enum class Layout {
    Surface,   // the picture covers the torus (rows 0..377); the built-in brick wall stays below
    Whole,     // the picture covers all 640 x 480; the wall shows its block at
               // columns 0 to 63 of rows 378 to 441
};

// The part of the texture the picture is scaled over.
Fit textureArea(Layout layout);

// Builds the texture from the picture: palette entry 0 black, 7 light grey, 255 a repeat of
// entry 0, and the other colours chosen for the picture and for darker shades of it, so
// that the shading has colours to step through.
bool textureFromImage(const RgbImage& picture, Layout layout, IndexedImage& out, std::string& error);

} // namespace texture
