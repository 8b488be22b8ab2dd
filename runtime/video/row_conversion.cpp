/*
 * Converts one row of surface pixels into the display's pixel format and writes it as one or more
 * identical lines, each pixel repeated sideways by the same scale. convertRow chooses between two
 * paths. One-byte pixels going to two- or four-byte ones at scale 1 or 2 run through a
 * table-driven loop picked for the processor's vector unit. Other combinations go through
 * anyRowOf, anyRow and anyLine, which settle the pixel sizes and the common scales before the
 * pixel loop starts. The only state kept between calls is the vector unit in use, found on first
 * use and replaceable through useVectorUnit.
 */
#include "runtime/video/row_conversion.h"

#include <cstring>
#include <initializer_list>

#include "runtime/video/pixel_format.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TORUS_X86 1
#elif defined(__aarch64__) || defined(__arm__)
#include <arm_neon.h>
#include <sys/auxv.h>
#define TORUS_ARM 1
#endif

namespace rt {

namespace {

// ---- Any format: one pixel at a time, the formats and the scale fixed per loop. ----

template <typename Src>
uint32_t displayPixel(const RowFormat& f, const uint8_t* src)
{
    // The lookup below has no bounds check: f.lut needs an entry for each value the source type
    // can hold, 256 for one byte and 65536 for two. Four-byte pixels are too many for a table and
    // are packed by calculation.
    const Src s = loadAs<Src>(src);
    if constexpr (sizeof(Src) == 4)
        return packPixel(f.packing, s);
    else
        return f.lut[s];
}

// Keeps the low DstBytes bytes of d and drops the rest. The three-byte case writes the lowest byte
// first: 0x112233 is stored as 33 22 11.
template <int DstBytes>
inline void storePixel(uint8_t* dst, uint32_t d)
{
    if constexpr (DstBytes == 1) {
        *dst = static_cast<uint8_t>(d);
    } else if constexpr (DstBytes == 2) {
        storeAs<uint16_t>(dst, static_cast<uint16_t>(d));
    } else if constexpr (DstBytes == 3) {
        dst[0] = static_cast<uint8_t>(d);
        dst[1] = static_cast<uint8_t>(d >> 8);
        dst[2] = static_cast<uint8_t>(d >> 16);
    } else {
        storeAs<uint32_t>(dst, d);
    }
}

// The first line, Scale copies of every pixel (any scale when Scale is 0).
template <typename Src, int DstBytes, int Scale>
void anyLine(const RowFormat& f, const uint8_t* src, int32_t n, uint8_t* dst)
{
    // With Scale 1 or 2 this is a constant and the copy loop below has a fixed length; only Scale
    // 0 reads the scale from f.
    const int32_t scale = Scale ? Scale : f.scale;
    for (int32_t x = 0; x < n; ++x, src += sizeof(Src)) {
        // Converted once per source pixel, outside the copy loop, so a larger scale adds stores
        // but no lookups.
        const uint32_t d = displayPixel<Src>(f, src);
        for (int32_t i = 0; i < scale; ++i, dst += DstBytes)
            storePixel<DstBytes>(dst, d);
    }
}

template <typename Src, int DstBytes>
void anyRow(const RowFormat& f, const uint8_t* src, int32_t n, uint8_t* dst, size_t pitch)
{
    if (f.scale == 1)
        anyLine<Src, DstBytes, 1>(f, src, n, dst);
    else if (f.scale == 2)
        anyLine<Src, DstBytes, 2>(f, src, n, dst);
    else
        anyLine<Src, DstBytes, 0>(f, src, n, dst);
    // The other lines of the row repeat the first.
    const size_t bytes = size_t(n) * size_t(f.scale) * DstBytes;
    // At scale 3 the first line is copied to dst + pitch and dst + 2 * pitch. Only the converted
    // bytes are copied, so whatever lies between the row's end and the pitch is left as it was.
    // The pitch must be at least `bytes`, since memcpy does not allow overlap.
    for (int32_t i = 1; i < f.scale; ++i)
        std::memcpy(dst + size_t(i) * pitch, dst, bytes);
}

template <typename Src>
void anyRowOf(const RowFormat& f, const uint8_t* src, int32_t n, uint8_t* dst, size_t pitch)
{
    // A dstBytes other than 1, 2 or 3 is written as four bytes per pixel.
    switch (f.dstBytes) {
    case 1: return anyRow<Src, 1>(f, src, n, dst, pitch);
    case 2: return anyRow<Src, 2>(f, src, n, dst, pitch);
    case 3: return anyRow<Src, 3>(f, src, n, dst, pitch);
    default: return anyRow<Src, 4>(f, src, n, dst, pitch);
    }
}

// ---- 8-bit surfaces on 16- and 32-bit displays at scale 1 and 2: whole vectors. ----
//
// Each unit converts blocks of pixels into both lines of a doubled row at once and leaves
// the last pixels (fewer than a block) to the portable loop. Every unit stores the same
// bytes: the table's pixel, repeated.

template <int DstBytes, int Scale>
void portableIndexed(const uint32_t* lut, const uint8_t* src, int32_t from, int32_t n, uint8_t* line0, uint8_t* line1)
{
    // x counts from the start of the row, not from `from`, so a vector loop hands over its x and
    // the offsets carry on where it stopped. With from equal to n nothing is written.
    for (int32_t x = from; x < n; ++x) {
        const uint32_t d = lut[src[x]];
        uint8_t* at0 = line0 + size_t(x) * Scale * DstBytes;
        uint8_t* at1 = line1 + size_t(x) * Scale * DstBytes;
        if constexpr (Scale == 1) {
            // At scale 1 line1 is never written.
            storePixel<DstBytes>(at0, d);
        } else if constexpr (DstBytes == 2) {   // both copies in one 32-bit store
            // Multiplying by 0x10001 puts the value in both halves: 0x1234 becomes 0x12341234.
            // Without the mask, bits above the low 16 would be added into the upper copy.
            const uint32_t pair = (d & 0xFFFFu) * 0x10001u;
            storeAs<uint32_t>(at0, pair);
            storeAs<uint32_t>(at1, pair);
        } else {
            // d is widened before the multiplication; in 32 bits the upper copy would be lost.
            const uint64_t pair = uint64_t{d} * 0x100000001u;
            storeAs<uint64_t>(at0, pair);
            storeAs<uint64_t>(at1, pair);
        }
    }
}

#if defined(TORUS_X86)

template <int DstBytes, int Scale>
void sse2Indexed(const uint32_t* lut, const uint8_t* src, int32_t n, uint8_t* line0, uint8_t* line1)
{
    int32_t x = 0;
    if constexpr (DstBytes == 4) {
        // Only whole blocks are taken, so no store runs past the n pixels. With n = 10 the loop
        // handles pixels 0 to 7 and stops at x = 8, leaving two for portableIndexed.
        for (; x + 4 <= n; x += 4) {
            const __m128i v = _mm_setr_epi32(static_cast<int>(lut[src[x]]), static_cast<int>(lut[src[x + 1]]),
                                             static_cast<int>(lut[src[x + 2]]), static_cast<int>(lut[src[x + 3]]));
            auto* at0 = reinterpret_cast<__m128i*>(line0 + size_t(x) * Scale * 4);
            if constexpr (Scale == 1) {
                _mm_storeu_si128(at0, v);
            } else {
                auto* at1 = reinterpret_cast<__m128i*>(line1 + size_t(x) * 8);
                // Unpacking v with itself doubles each pixel in order: A B C D gives A A B B in lo
                // and C C D D in hi.
                const __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
                _mm_storeu_si128(at0, lo);
                _mm_storeu_si128(at0 + 1, hi);
                _mm_storeu_si128(at1, lo);
                _mm_storeu_si128(at1 + 1, hi);
            }
        }
    } else {
        for (; x + 8 <= n; x += 8) {
            // The cast keeps the low 16 bits of the table entry, the same bits the portable loop
            // stores.
            auto p = [&](int32_t i) { return static_cast<short>(lut[src[x + i]]); };
            const __m128i v = _mm_setr_epi16(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7));
            auto* at0 = reinterpret_cast<__m128i*>(line0 + size_t(x) * Scale * 2);
            if constexpr (Scale == 1) {
                _mm_storeu_si128(at0, v);
            } else {
                auto* at1 = reinterpret_cast<__m128i*>(line1 + size_t(x) * 4);
                const __m128i lo = _mm_unpacklo_epi16(v, v), hi = _mm_unpackhi_epi16(v, v);
                _mm_storeu_si128(at0, lo);
                _mm_storeu_si128(at0 + 1, hi);
                _mm_storeu_si128(at1, lo);
                _mm_storeu_si128(at1 + 1, hi);
            }
        }
    }
    portableIndexed<DstBytes, Scale>(lut, src, x, n, line0, line1);
}

// The target attribute lets the compiler use AVX2 in this function alone, whatever the rest is
// built for. It may run only on a processor that has AVX2, which hasUnit checks before the unit
// can be selected.
template <int DstBytes, int Scale>
__attribute__((target("avx2"))) void avx2Indexed(const uint32_t* lut, const uint8_t* src, int32_t n, uint8_t* line0,
                                                 uint8_t* line1)
{
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        auto p = [&](int32_t i) { return static_cast<int>(lut[src[x + i]]); };
        __m256i v = _mm256_setr_epi32(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7));
        auto* at0 = reinterpret_cast<__m256i*>(line0 + size_t(x) * Scale * DstBytes);
        if constexpr (DstBytes == 2) {
            if constexpr (Scale == 2) {   // each 32-bit lane both copies of its pixel
                // The low half is kept and also shifted into the upper half, so a lane of
                // 0x00001234 becomes 0x12341234. The shift itself pushes out any bits above the
                // low 16.
                v = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(v, 16));
                _mm256_storeu_si256(at0, v);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(line1 + size_t(x) * 4), v);
            } else {   // the low halves of the lanes, in order
                const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
                const __m128i keep = _mm_set1_epi32(0xFFFF);
                // The pack saturates instead of truncating: unmasked, a lane above 0xFFFF would
                // come out as 0xFFFF, or as 0 if negative.
                const __m128i packed = _mm_packus_epi32(_mm_and_si128(lo, keep), _mm_and_si128(hi, keep));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at0), packed);
            }
        } else if constexpr (Scale == 1) {
            _mm256_storeu_si256(at0, v);
        } else {
            auto* at1 = reinterpret_cast<__m256i*>(line1 + size_t(x) * 8);
            // This permutation crosses the two 128-bit halves. The 256-bit unpack works inside
            // each half and would give 0 0 1 1 4 4 5 5, out of screen order.
            const __m256i a = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
            const __m256i b = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
            _mm256_storeu_si256(at0, a);
            _mm256_storeu_si256(at0 + 1, b);
            _mm256_storeu_si256(at1, a);
            _mm256_storeu_si256(at1 + 1, b);
        }
    }
    portableIndexed<DstBytes, Scale>(lut, src, x, n, line0, line1);
}

#elif defined(TORUS_ARM)

// The 32-bit Pi system is built for processors without NEON too: these functions use it
// only where the processor reports it. On arm64 NEON is always there.
#if defined(__aarch64__)
#define TORUS_NEON_TARGET
#else
#define TORUS_NEON_TARGET __attribute__((target("fpu=neon")))
#endif

template <int DstBytes, int Scale>
TORUS_NEON_TARGET void neonIndexed(const uint32_t* lut, const uint8_t* src, int32_t n, uint8_t* line0, uint8_t* line1)
{
    int32_t x = 0;
    if constexpr (DstBytes == 4) {
        for (; x + 4 <= n; x += 4) {
            // The first pixel fills all four lanes, then lanes 1 to 3 are overwritten, leaving it
            // in lane 0.
            uint32x4_t v = vdupq_n_u32(lut[src[x]]);
            v = vsetq_lane_u32(lut[src[x + 1]], v, 1);
            v = vsetq_lane_u32(lut[src[x + 2]], v, 2);
            v = vsetq_lane_u32(lut[src[x + 3]], v, 3);
            auto* at0 = reinterpret_cast<uint32_t*>(line0 + size_t(x) * Scale * 4);
            if constexpr (Scale == 1) {
                vst1q_u32(at0, v);
            } else {   // the interleaving store writes each lane twice in a row
                const uint32x4x2_t pair = {{v, v}};
                vst2q_u32(at0, pair);
                vst2q_u32(reinterpret_cast<uint32_t*>(line1 + size_t(x) * 8), pair);
            }
        }
    } else {
        for (; x + 8 <= n; x += 8) {
            uint16x8_t v = vdupq_n_u16(static_cast<uint16_t>(lut[src[x]]));
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 1]]), v, 1);
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 2]]), v, 2);
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 3]]), v, 3);
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 4]]), v, 4);
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 5]]), v, 5);
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 6]]), v, 6);
            v = vsetq_lane_u16(static_cast<uint16_t>(lut[src[x + 7]]), v, 7);
            auto* at0 = reinterpret_cast<uint16_t*>(line0 + size_t(x) * Scale * 2);
            if constexpr (Scale == 1) {
                vst1q_u16(at0, v);
            } else {
                const uint16x8x2_t pair = {{v, v}};
                vst2q_u16(at0, pair);
                vst2q_u16(reinterpret_cast<uint16_t*>(line1 + size_t(x) * 4), pair);
            }
        }
    }
    portableIndexed<DstBytes, Scale>(lut, src, x, n, line0, line1);
}

#endif

using IndexedRow = void (*)(const uint32_t*, const uint8_t*, int32_t, uint8_t*, uint8_t*);

// Gives the portable loop the IndexedRow signature by starting it at pixel 0.
template <int DstBytes, int Scale>
void portableRow(const uint32_t* lut, const uint8_t* src, int32_t n, uint8_t* line0, uint8_t* line1)
{
    portableIndexed<DstBytes, Scale>(lut, src, 0, n, line0, line1);
}

// The unit is decided here once per row and comes back as a function pointer, so the pixel loops
// hold no test of it. A unit not built for this architecture gets the portable row.
template <int DstBytes, int Scale>
IndexedRow indexedRow(VectorUnit unit)
{
    switch (unit) {
#if defined(TORUS_X86)
    case VectorUnit::Sse2: return sse2Indexed<DstBytes, Scale>;
    case VectorUnit::Avx2: return avx2Indexed<DstBytes, Scale>;
#elif defined(TORUS_ARM)
    case VectorUnit::Neon: return neonIndexed<DstBytes, Scale>;
#endif
    default: return portableRow<DstBytes, Scale>;
    }
}

// Units of another architecture have no case here and give false, which lets bestUnit and
// useVectorUnit ask about any of them on any build.
bool hasUnit(VectorUnit unit)
{
    switch (unit) {
    case VectorUnit::Portable: return true;
#if defined(TORUS_X86)
    case VectorUnit::Sse2: return __builtin_cpu_supports("sse2");
    case VectorUnit::Avx2: return __builtin_cpu_supports("avx2");
#elif defined(__aarch64__)
    case VectorUnit::Neon: return true;
#elif defined(TORUS_ARM)
    case VectorUnit::Neon: {
        constexpr unsigned long hwcapNeon = 1ul << 12;   // HWCAP_NEON of the ARM kernel's auxiliary vector
        return (getauxval(AT_HWCAP) & hwcapNeon) != 0;
    }
#endif
    default: return false;
    }
}

VectorUnit bestUnit()
{
    // Order matters: a processor with AVX2 also reports SSE2, so with Sse2 first Avx2 would never
    // be chosen.
    for (VectorUnit u : {VectorUnit::Avx2, VectorUnit::Neon, VectorUnit::Sse2})
        if (hasUnit(u))
            return u;
    return VectorUnit::Portable;
}

// The processor's own unit, found once; not run-time state: the tests narrow it, nothing else.
VectorUnit& unitInUse()
{
    static VectorUnit unit = bestUnit();
    return unit;
}

} // namespace

VectorUnit vectorUnit() { return unitInUse(); }

bool useVectorUnit(VectorUnit unit)
{
    // A refused unit leaves the current one in use.
    if (!hasUnit(unit))
        return false;
    // convertRow reads the unit for each row, so the change holds from the next row on.
    unitInUse() = unit;
    return true;
}

// src holds n pixels; dst receives f.scale lines that start pitch bytes apart.
void convertRow(const RowFormat& f, const uint8_t* src, int32_t n, uint8_t* dst, size_t pitch)
{
    if (f.srcBytes == 1 && (f.dstBytes == 2 || f.dstBytes == 4) && (f.scale == 1 || f.scale == 2)) {
        const VectorUnit unit = unitInUse();
        IndexedRow row = f.dstBytes == 4 ? (f.scale == 1 ? indexedRow<4, 1>(unit) : indexedRow<4, 2>(unit))
                                         : (f.scale == 1 ? indexedRow<2, 1>(unit) : indexedRow<2, 2>(unit));
        // The second line's address is passed at scale 1 too, where the row functions do not write
        // to it.
        row(f.lut, src, n, dst, dst + pitch);
        return;
    }
    // A srcBytes other than 1 or 2 is read as four bytes per pixel.
    if (f.srcBytes == 1)
        anyRowOf<uint8_t>(f, src, n, dst, pitch);
    else if (f.srcBytes == 2)
        anyRowOf<uint16_t>(f, src, n, dst, pitch);
    else
        anyRowOf<uint32_t>(f, src, n, dst, pitch);
}

} // namespace rt
