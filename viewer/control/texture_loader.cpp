#include "viewer/control/texture_loader.h"

#include <cstdint>

#include "runtime/core/errors.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/files.h"
#include "runtime/video/palette.h"
#include "viewer/control/main_program.h"
#include "viewer/control/viewer_data.h"

namespace viewer {

namespace {

constexpr int32_t FileDevice = 3;
constexpr int32_t ReadMode = 0;
constexpr int32_t BufferedInput = 'I';
constexpr int64_t TextureBytes = int64_t{TextureWidth} * TextureHeight;

int32_t NextByte() { return rt::intr7(FileDevice); }

void Skip(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        NextByte();
}

// A 16-bit little-endian field: the low byte comes first.
int32_t Next16()
{
    int32_t low = NextByte();
    return low + 256 * NextByte();
}

} // namespace

void LoadTexture()
{
    rt::intr17(0);
    int32_t handle = rt::intr29(TextureFileName.data(), ReadMode);
    if (rt::intr22() != 0)
        FatalError(TextureNotFoundText.data());
    rt::intr17(-1);   // from here on every run-time error ends the program
    rt::intr24(handle, BufferedInput);
    rt::intr13(FileDevice);

    Skip(18);                  // file header and the information header's size
    int32_t W = Next16();      // low 16 bits of the width
    Skip(2);
    int32_t H = Next16();      // low 16 bits of the height
    Skip(30);                  // the rest of the information header

    for (int32_t i = 0; i < 256; ++i) {
        int32_t blue = NextByte();
        int32_t green = NextByte();
        int32_t red = NextByte();
        NextByte();            // reserved
        rt::intr90(i, red, green, blue);
        Palette[i][0] = static_cast<uint8_t>(red >> 2);
        Palette[i][1] = static_cast<uint8_t>(green >> 2);
        Palette[i][2] = static_cast<uint8_t>(blue >> 2);
    }

    // Rows come bottom row first. W and H are at most 65535, so their product needs 64 bits.
    for (int32_t y = H - 1; y >= 0; --y) {
        for (int32_t x = 0; x < W; ++x) {
            int32_t c = NextByte();
            int64_t at = int64_t{y} * W + x;
            if (at < TextureBytes)
                Texture[at] = static_cast<uint8_t>(c);
        }
    }
    rt::intr32(handle);
}

} // namespace viewer
