// Reading "texture.bmp" into Texture, Palette and the hardware palette.
#pragma once

#include "viewer/control/viewer_text.h"

namespace viewer {

inline constexpr auto TextureFileName = MakeText("texture.bmp");
inline constexpr auto TextureNotFoundText = MakeText("texture.bmp not found");

// Reads the uncompressed 8-bit BMP "texture.bmp" from the working directory. A file that
// cannot be opened ends the program through FatalError; one that ends early ends it through
// the run-time's error report. Pixels whose place lies outside Texture's 307,200 bytes (a
// header larger than 640 x 480, or a top-down file's negative height read as a large one)
// are read and dropped.
void LoadTexture();

} // namespace viewer
