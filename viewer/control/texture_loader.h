// Reading "texture.bmp" into Texture, Palette and the hardware palette.
#pragma once

#include <cstdint>
#include <span>

#include "viewer/control/viewer_text.h"

namespace viewer {

inline constexpr auto TextureFileName = MakeText("texture.bmp");
inline constexpr auto TextureNotFoundText = MakeText("texture.bmp not found");
inline constexpr auto TextureFormatText = MakeText(
    "texture.bmp must be an uncompressed 8-bit BMP with a colour table\r\n"
    "Make one from a PNG or JPEG picture with: make-texture --from picture.png");

// The file header and the information header, which come before the colour table.
inline constexpr int32_t BmpHeaderBytes = 54;

// What the loader takes from those 54 bytes.
struct BmpHeader {
    int32_t W = 0;             // low 16 bits of the width
    int32_t H = 0;             // low 16 bits of the height
    bool paletted8 = false;    // one byte per pixel, no compression, at most 256 colours
};

// Reads the header fields; no I/O. Only what plainly is not an uncompressed 8-bit picture
// with a colour table is refused: 8 bits per pixel, compression 0 and a colour count of at
// most 256 (0 meaning all 256) pass, whatever the other fields hold.
BmpHeader ReadBmpHeader(std::span<const uint8_t, BmpHeaderBytes> header);

// Reads the uncompressed 8-bit BMP "texture.bmp" from the working directory. A file that
// cannot be opened, or whose header says it holds another kind of picture, ends the program
// through FatalError; one that ends early ends it through the run-time's error report.
// Pixels whose place lies outside Texture's 307,200 bytes (a header larger than 640 x 480,
// or a top-down file's negative height read as a large one) are read and dropped.
void LoadTexture();

} // namespace viewer
