/*
 * Converts one source row by building a complete display line in memory, then copying it to scale
 * lines that lie pitch bytes apart.
 */
#include "tests/reference/plain_present.h"

#include <cstring>
#include <vector>

namespace plain {

void ConvertRow(const rt::RowFormat& f, const uint8_t* src, int32_t n, uint8_t* dst, size_t pitch)
{
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < n; ++x) {
        uint32_t s = 0;
        for (int32_t b = 0; b < f.srcBytes; ++b)   // little-endian, as the surfaces are stored
            s |= uint32_t{src[size_t(x) * f.srcBytes + b]} << (8 * b);
        // Four-byte pixels are packed by computation; narrower ones index the table directly, so
        // it needs an entry for each value that occurs.
        const uint32_t d = f.srcBytes == 4 ? rt::packPixel(f.packing, s) : f.lut[s];
        for (int32_t i = 0; i < f.scale; ++i)
            for (int32_t b = 0; b < f.dstBytes; ++b)
                row.push_back(static_cast<uint8_t>(d >> (8 * b)));
    }
    for (int32_t i = 0; i < f.scale && !row.empty(); ++i)
        std::memcpy(dst + size_t(i) * pitch, row.data(), row.size());
}

} // namespace plain
