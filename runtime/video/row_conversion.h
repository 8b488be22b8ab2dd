// One row of an emulated mode's surface to the display that shows it: every surface value
// through the colour table (8- and 16-bit surfaces) or packed into the display's layout
// (32-bit surfaces), each pixel repeated `scale` times across, written straight into the
// `scale` display lines that show the row.
//
// The common pictures (8-bit surfaces on 16- and 32-bit displays at scale 1 and 2) are
// written with the processor's vector stores: SSE2 or AVX2 on x86-64, NEON on ARM. The unit
// is chosen once, at the first conversion, by what the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

// How the display stores a colour: each 8-bit component, red, green, blue, shifted right by
// cut, then left by shift, and masked with keep.
struct PixelPacking {
    uint32_t cut[3] = {}, shift[3] = {}, keep[3] = {};
};

// The display pixel for a 0x00RRGGBB colour.
inline uint32_t packPixel(const PixelPacking& p, uint32_t rgb)
{
    return ((((rgb >> 16) & 0xFF) >> p.cut[0]) << p.shift[0] & p.keep[0]) |
           ((((rgb >> 8) & 0xFF) >> p.cut[1]) << p.shift[1] & p.keep[1]) |
           (((rgb & 0xFF) >> p.cut[2]) << p.shift[2] & p.keep[2]);
}

struct RowFormat {
    int32_t srcBytes = 1;            // 1, 2 or 4 bytes per surface pixel
    int32_t dstBytes = 4;            // 1 to 4 bytes per display pixel
    int32_t scale = 1;               // at least 1
    const uint32_t* lut = nullptr;   // display pixel per value of a 1- or 2-byte surface
    PixelPacking packing;            // for a 4-byte surface
};

// Converts the n pixels at src into `scale` lines from dst, `pitch` bytes apart, each of
// n * scale display pixels.
void convertRow(const RowFormat& format, const uint8_t* src, int32_t n, uint8_t* dst, size_t pitch);

// The vector units the conversion can use.
enum class VectorUnit { Portable, Sse2, Avx2, Neon };

// The unit the conversions use.
VectorUnit vectorUnit();
// Makes the conversions use `unit`; false (nothing changed) when the processor lacks it. The
// tests go through every unit this way.
bool useVectorUnit(VectorUnit unit);

} // namespace rt
