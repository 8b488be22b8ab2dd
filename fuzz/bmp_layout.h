// Where a BMP file keeps its header fields: the texture target's mutator writes them and its
// checks read them. Byte offsets from the start of the file; every field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

namespace bmp {

struct Field {
    size_t offset;
    size_t bytes;
};

inline constexpr Field Signature{0, 2};
inline constexpr Field FileSize{2, 4};
inline constexpr Field DataOffset{10, 4};
inline constexpr Field InfoSize{14, 4};
inline constexpr Field Width{18, 4};      // the loader uses the low 16 bits only
inline constexpr Field Height{22, 4};     // negative for rows stored top row first
inline constexpr Field Planes{26, 2};
inline constexpr Field BitsPerPixel{28, 2};
inline constexpr Field Compression{30, 4};
inline constexpr Field ImageSize{34, 4};
inline constexpr Field ColoursUsed{46, 4};   // 0 means all 2^bits

inline constexpr size_t InfoEnd = 54;        // end of the information header, start of the colour table
inline constexpr size_t HeaderBytes = 1078;  // both headers and a 256-entry colour table
inline constexpr uint32_t Uncompressed = 0;

HARNESS_ONLY inline uint32_t get(const uint8_t* file, Field f)
{
    uint32_t v = 0;
    for (size_t i = 0; i < f.bytes; ++i)
        v |= uint32_t{file[f.offset + i]} << (8 * i);
    return v;
}

HARNESS_ONLY inline void put(uint8_t* file, Field f, uint32_t v)
{
    for (size_t i = 0; i < f.bytes; ++i)
        file[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// W x H as the loader reads them (the low 16 bits of each field).
HARNESS_ONLY inline uint64_t loadedPixels(const uint8_t* file)
{
    return uint64_t{file[18] + 256u * file[19]} * (file[22] + 256u * file[23]);
}

} // namespace bmp
