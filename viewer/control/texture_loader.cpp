#include "viewer/control/texture_loader.h"

#include <array>
#include <cstdint>

#include <vtgfx/errors.h>
#include <vtgfx/devices.h>
#include <vtgfx/files.h>
#include <vtgfx/palette.h>

#include "viewer/control/main_program.h"
#include "viewer/data/viewer_data.h"

namespace viewer {

namespace {

constexpr int32_t FileDevice = 3;
constexpr int32_t ReadMode = 0;
constexpr int32_t BufferedInput = 'I';
constexpr int64_t TextureBytes = int64_t{TextureWidth} * TextureHeight;

// Header fields: byte offsets and lengths, little-endian.
struct Field {
    int at, bytes;
};
constexpr Field WidthField{18, 2};          // the low halves of width and height only
constexpr Field HeightField{22, 2};
constexpr Field BitsPerPixelField{28, 2};
constexpr Field CompressionField{30, 4};
constexpr Field ColoursUsedField{46, 4};
constexpr uint32_t Uncompressed = 0;
constexpr uint32_t TableEntries = 256;

uint32_t Get(std::span<const uint8_t, BmpHeaderBytes> header, Field f)
{
    uint32_t v = 0;
    for (int i = f.bytes - 1; i >= 0; --i)
        v = v << 8 | header[f.at + i];
    return v;
}

int32_t NextByte() { return rt::intr7(FileDevice); }

} // namespace

BmpHeader ReadBmpHeader(std::span<const uint8_t, BmpHeaderBytes> header)
{
    BmpHeader bmp;
    bmp.W = static_cast<int32_t>(Get(header, WidthField));
    bmp.H = static_cast<int32_t>(Get(header, HeightField));
    // A colour count of 0 in an 8-bit file means the full 256.
    bmp.paletted8 = Get(header, BitsPerPixelField) == 8 && Get(header, CompressionField) == Uncompressed &&
                    Get(header, ColoursUsedField) <= TableEntries;
    return bmp;
}

void LoadTexture()
{
    rt::intr17(0);
    int32_t handle = rt::intr29(TextureFileName.data(), ReadMode);
    if (rt::intr22() != 0)
        FatalError(TextureNotFoundText.data());
    rt::intr17(-1);   // from here on every run-time error ends the program
    rt::intr24(handle, BufferedInput);
    rt::intr13(FileDevice);

    std::array<uint8_t, BmpHeaderBytes> header;
    for (uint8_t& b : header)
        b = static_cast<uint8_t>(NextByte());
    BmpHeader bmp = ReadBmpHeader(header);
    if (!bmp.paletted8) {
        // Its bytes read as colours and pixels would make a garbled picture and an
        // unreadable panel: say what the file must be instead.
        rt::intr32(handle);
        FatalError(TextureFormatText.data());
    }
    const int32_t W = bmp.W, H = bmp.H;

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
