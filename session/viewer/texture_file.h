// The viewer's texture as the runners read it before the program starts: only as far as the
// viewer's loader reads it, so an endless file (/dev/zero) or a huge one costs no more memory
// than a real one.
#pragma once

#include <cstdint>
#include <string>

namespace torussim {

// The largest texture the runners take: the header, the colour table and 64 MiB of pixels.
inline constexpr uint64_t TexturePixelLimit = uint64_t{64} << 20;

// Reads the texture at `path` into `bytes`, as far as the viewer's loader reads it: the
// 54-byte header, 256 colours and width x height pixels, where width and height are the
// low 16 bits of the header's fields. Anything after that never reaches the program. False
// with the reason in `why`, also when the header asks for more than TexturePixelLimit.
bool readTexture(const std::string& path, std::string& bytes, std::string& why);

// The bytes the loader reads from a file starting with `header` (fewer than 24 bytes: the
// width and height are read as 0 past the end, as the run-time reads 0 at the end of file).
uint64_t textureBytesRead(const std::string& header, uint32_t& width, uint32_t& height);

} // namespace torussim
