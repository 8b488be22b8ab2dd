// Pixels as the screen stores them, by depth code, and the 565 and 8888 formats of the
// devices that show them.
//
// A colour is a 32-bit value whose meaning the depth code decides. Each depth code is one
// type below with the same members, so a pixel loop is written once and made per depth code
// (withDepth) with no branch on the depth inside it:
//   bytes            bytes stored per pixel
//   put(p, k)        the point step's store of colour k at p (exclusive-or in 0, blend in 32)
//   get(p)           the read-pixel value at p
//   putStored(p, v)  stores a value that get read, so that get gives it again; unlike put it
//                    neither combines nor blends (24 stores its top byte 0xFF back)
//   pattern(k)       the line pattern byte of k (a 1 bit leaves a gap)
//   plain(k)         whether k asks for no pattern, exclusive-or or blend: a line of it may
//                    be filled as a run
#pragma once

#include <cstdint>
#include <cstring>

namespace rt {

// Bytes per stored pixel of a depth code: 1 below 16, 2 for 16, 4 above.
constexpr int32_t bytesPerPixel(int32_t depthCode) { return depthCode < 16 ? 1 : depthCode == 16 ? 2 : 4; }

// Unaligned loads and stores in the machine's byte order.
template <class T>
inline T loadAs(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void storeAs(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

inline uint32_t load32(const uint8_t* p) { return loadAs<uint32_t>(p); }
inline void store32(uint8_t* p, uint32_t v) { storeAs<uint32_t>(p, v); }

// Per byte lane: (a + b) / 2 rounded down.
constexpr uint32_t halvingSum(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1); }

// Per byte lane: a + b, limited to 255. The even and odd lanes are added apart, each with
// room for its carry, and a lane that carried is filled with ones.
constexpr uint32_t saturatingSum(uint32_t a, uint32_t b)
{
    const uint32_t even = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    const uint32_t odd = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    const uint32_t evenCarry = even & 0x01000100u, oddCarry = odd & 0x01000100u;
    return ((even | (evenCarry - (evenCarry >> 8))) & 0x00FF00FFu) |
           (((odd | (oddCarry - (oddCarry >> 8))) & 0x00FF00FFu) << 8);
}

// The blend of depth code 32: colour k (its top byte the opacity) over pixel p. Each opacity
// bit, lowest first, halves both accumulators and adds k to one or p to the other, so the
// highest bit weighs a half, the lowest 1/256.
constexpr uint32_t blend(uint32_t k, uint32_t p)
{
    uint32_t a = 0, b = 0;
    for (int bit = 24; bit < 32; ++bit) {
        if ((k >> bit) & 1) {
            a = halvingSum(a, k);
            b = halvingSum(b, 0);
        } else {
            a = halvingSum(a, 0);
            b = halvingSum(b, p);
        }
    }
    return saturatingSum(a, b) | 0xFF000000u;
}

struct Depth0 {   // 128 colours; bit 7 of k draws by exclusive-or
    static constexpr int32_t bytes = 1;
    static void put(uint8_t* p, uint32_t k)
    {
        *p = (k & 0x80) ? static_cast<uint8_t>((k ^ *p) & 0x7F) : static_cast<uint8_t>(k);
    }
    static uint32_t get(const uint8_t* p) { return *p; }
    static void putStored(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
    static uint8_t pattern(uint32_t k) { return static_cast<uint8_t>(k >> 8); }
    static bool plain(uint32_t k) { return (k & 0xFF80) == 0; }
};

struct Depth8 {   // palette indices
    static constexpr int32_t bytes = 1;
    static void put(uint8_t* p, uint32_t k) { *p = static_cast<uint8_t>(k); }
    static uint32_t get(const uint8_t* p) { return *p; }
    static void putStored(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
    static uint8_t pattern(uint32_t k) { return static_cast<uint8_t>(k >> 8); }
    static bool plain(uint32_t k) { return (k & 0xFF00) == 0; }
};

struct Depth16 {   // the low 16 bits as they are (RGB 565 on the devices)
    static constexpr int32_t bytes = 2;
    static void put(uint8_t* p, uint32_t k) { storeAs<uint16_t>(p, static_cast<uint16_t>(k)); }
    static uint32_t get(const uint8_t* p) { return loadAs<uint16_t>(p); }
    static void putStored(uint8_t* p, uint32_t v) { put(p, v); }
    static uint8_t pattern(uint32_t k) { return static_cast<uint8_t>(k >> 24); }
    static bool plain(uint32_t k) { return (k >> 24) == 0; }
};

struct Depth24 {   // 0xRRGGBB, stored with the top byte 0xFF and read without it
    static constexpr int32_t bytes = 4;
    static void put(uint8_t* p, uint32_t k) { store32(p, k | 0xFF000000u); }
    static uint32_t get(const uint8_t* p) { return load32(p) & 0x00FFFFFFu; }
    static void putStored(uint8_t* p, uint32_t v) { put(p, v); }
    static uint8_t pattern(uint32_t k) { return static_cast<uint8_t>(k >> 24); }
    static bool plain(uint32_t k) { return (k >> 24) == 0; }
};

struct Depth32 {   // 0xRRGGBB with its opacity in the top byte, blended over the pixel
    static constexpr int32_t bytes = 4;
    static void put(uint8_t* p, uint32_t k) { store32(p, blend(k, load32(p))); }
    static uint32_t get(const uint8_t* p) { return load32(p); }
    static void putStored(uint8_t* p, uint32_t v) { store32(p, v); }
    static uint8_t pattern(uint32_t) { return 0; }
    static bool plain(uint32_t k) { return (k >> 24) == 0xFF; }
};

// Calls f with the pixel type of depth code `code` and returns its result. Other depth codes
// (possible only for an unusual start-up depth) have no drawing: f is not called and the
// result is a value-initialised one (0, false, nothing). Always inlined: the switch belongs
// in the caller, where the point step would otherwise pay a call for every pixel.
template <class F>
[[gnu::always_inline]] inline auto withDepth(int32_t code, F&& f) -> decltype(f(Depth8{}))
{
    switch (code) {
    case 0: return f(Depth0{});
    case 8: return f(Depth8{});
    case 16: return f(Depth16{});
    case 24: return f(Depth24{});
    case 32: return f(Depth32{});
    default: return decltype(f(Depth8{}))();
    }
}

// ---- Device formats, as 0x00RRGGBB ---------------------------------------------------------
// Expanding repeats each component's top bits downwards, so 0 and the largest value become 0
// and 255; packing keeps each component's top bits.

constexpr uint32_t expand565(uint32_t v)
{
    const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

constexpr uint16_t pack565(uint32_t rgb)
{
    return static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

// XRGB 8888: the top byte is not part of the colour; packing leaves it 0.
constexpr uint32_t expand8888(uint32_t v) { return v & 0x00FFFFFFu; }
constexpr uint32_t pack8888(uint32_t rgb) { return rgb & 0x00FFFFFFu; }

} // namespace rt
