/*
 * Checks how pixels are stored, read back, blended and converted at the depth codes 0, 8, 16, 24
 * and 32. withDepth turns a run-time depth code into a type with static functions and hands it to
 * a generic lambda, so one test body serves all five depths. Storing is checked against tables of
 * worked values, the blend against a slow reference written out bit by bit, and the 565 and 8888
 * conversions by round trips over many colours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/video/pixel_format.h"

namespace rt::test {
namespace {

// A stored pixel as a number: its bytes in the machine's order, the unused ones 0.
uint32_t stored(const uint8_t* p, int32_t bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    return v;
}

// One store: colour is put over the pixel old, and want is the pixel's bytes afterwards. Only as
// many bytes of old are used as the depth has.
struct StoreCase {
    int32_t depth;
    uint32_t old, colour, want;
};

TEST(PixelFormat, ThePointStepsStoreByDepthCode)
{
    // At depth 0, 0x85 has bit 7 set, so its low bits 0x05 are combined with the old pixel: 0x03 ^
    // 0x05 = 0x06. The second row stores the same colour again and gets 0x03 back, so drawing
    // twice restores the screen.
    const StoreCase cases[] = {
        // 0: bit 7 draws by exclusive-or and keeps 7 bits; the pattern byte is not stored.
        {0, 0x03, 0x85, 0x06},
        {0, 0x06, 0x85, 0x03},
        {0, 0xFF, 0x80, 0x7F},
        {0, 0x00, 0xFFFFFFFF, 0x7F},
        {0, 0x03, 0x05, 0x05},
        {0, 0x03, 0x7F0A, 0x0A},
        // 8: the low byte, whatever the old pixel.
        {8, 0x33, 0xAA0F, 0x0F},
        {8, 0x33, 0xFFFFFFFF, 0xFF},
        // 16: the low 16 bits.
        {16, 0x1234, 0xF800, 0xF800},
        {16, 0x1234, 0xAB12F81F, 0xF81F},
        // 24: the colour with the top byte 0xFF, the pattern byte dropped.
        {24, 0x00000000, 0x00123456, 0xFF123456},
        {24, 0x12345678, 0xAA123456, 0xFF123456},
        // 32: blended by the opacity bits.
        {32, 0x12345678, 0xFFFFFFFF, 0xFFFEFEFE},
        {32, 0xFF010203, 0x00000000, 0xFF000102},
        {32, 0xFF0000FF, 0x80FF0000, 0xFF7F007E},
        {32, 0xFFFFFFFF, 0x01FFFFFF, 0xFFFDFDFD},
        {32, 0x00000000, 0x01FFFFFF, 0xFF000000},
        {32, 0xFF808080, 0x7F204060, 0xFF4F5F6F},
        {32, 0x00FFFFFF, 0xFE102030, 0xFF0F1F2F},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << std::hex << ", 0x" << c.colour << " over 0x" << c.old);
        // The lambda's argument matters only for its type. withDepth passes on the lambda's
        // result, so the true returned at its end proves that the checks inside really ran.
        const bool known = withDepth(c.depth, [&](auto px) {
            using Px = decltype(px);
            uint8_t pixel[4] = {};
            std::memcpy(pixel, &c.old, Px::bytes);
            Px::put(pixel, c.colour);
            EXPECT_EQ(stored(pixel, Px::bytes), c.want);
            EXPECT_EQ(Px::bytes, bytesPerPixel(c.depth));
            return true;
        });
        EXPECT_TRUE(known);
    }
}

// The blend as its definition reads, one byte lane at a time.
uint32_t laneByLaneBlend(uint32_t k, uint32_t p)
{
    // The result's top byte is 0xFF whatever the two inputs hold there.
    uint32_t out = 0xFF000000u;
    for (int lane = 0; lane < 3; ++lane) {
        const uint32_t kc = (k >> (8 * lane)) & 0xFF, pc = (p >> (8 * lane)) & 0xFF;
        uint32_t a = 0, b = 0;
        // The opacity bits are taken from lowest to highest with a halving after each, so bit 31
        // weighs one half and bit 24 only 1/256. For 0x80FF0000 over 0xFF0000FF, red gets 255 / 2
        // = 0x7F from bit 31 alone, while blue climbs to 253 over the seven clear bits and is
        // halved to 0x7E.
        for (int bit = 24; bit < 32; ++bit) {
            const bool set = (k >> bit) & 1;
            // The two sums stay apart because each halving rounds down. With k = 0x01FFFFFF over
            // white, a ends at 0 and b at 253, giving 0xFD; one shared sum would end at 254.
            a = (a + (set ? kc : 0)) / 2;
            b = (b + (set ? 0 : pc)) / 2;
        }
        out |= std::min(a + b, 255u) << (8 * lane);
    }
    return out;
}

TEST(PixelFormat, TheBlendAndItsLaneSumsMatchTheirDefinitionLaneByLane)
{
    // Multiplying by 0x01010101 copies a byte into all four lanes, so this covers every pair of
    // byte values. The random words below add lanes that differ from their neighbours, where a
    // carry from one lane into the next would show.
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y)
            ASSERT_EQ(saturatingSum(x * 0x01010101u, y * 0x01010101u), std::min(x + y, 255u) * 0x01010101u) << x << " + " << y;
    // The fixed seed gives the same sequence on each run, so a failing pair can be reproduced.
    uint32_t r = 12345;
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i) {
        const uint32_t k = next(), p = next();
        ASSERT_EQ(blend(k, p), laneByLaneBlend(k, p)) << std::hex << k << " over " << p;
        uint32_t lanes = 0;
        for (int s = 0; s < 32; s += 8)
            lanes |= std::min(((k >> s) & 0xFF) + ((p >> s) & 0xFF), 255u) << s;
        ASSERT_EQ(saturatingSum(k, p), lanes) << std::hex << k << " + " << p;
    }
}

TEST(PixelFormat, ReadingGivesWhatPuttingBackRestores)
{
    struct Case {
        int32_t depth;
        uint32_t stored, read;
    };
    // 0xC5 at depth 0 has bit 7 set, which put would take as a request for exclusive-or. At depth
    // 24 the stored 0xFF is dropped on reading and has to come back when the pixel is put back.
    const Case cases[] = {
        {0, 0x7F, 0x7F},      {0, 0xC5, 0xC5},           {8, 0xFF, 0xFF},
        {16, 0xF81F, 0xF81F}, {24, 0xFF123456, 0x123456}, {32, 0x80123456, 0x80123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        withDepth(c.depth, [&](auto px) {
            using Px = decltype(px);
            uint8_t pixel[4] = {};
            std::memcpy(pixel, &c.stored, Px::bytes);
            EXPECT_EQ(Px::get(pixel), c.read);
            // Put back over another pixel: no exclusive-or, no blend.
            uint8_t other[4] = {0xA5, 0xA5, 0xA5, 0xA5};
            Px::putStored(other, Px::get(pixel));
            EXPECT_EQ(stored(other, Px::bytes), c.stored);
            // The bytes after the pixel must keep their filler value; at four bytes per pixel
            // there are none to check.
            for (int32_t i = Px::bytes; i < 4; ++i)
                EXPECT_EQ(other[i], 0xA5) << "a store past the pixel";
        });
    }
    // The screen is the machine's byte order: a 565 pixel's low byte comes first.
    uint8_t pixel[2] = {};
    Depth16::put(pixel, 0xF81F);
    EXPECT_EQ(pixel[0], 0x1F);
    EXPECT_EQ(pixel[1], 0xF8);
}

TEST(PixelFormat, PatternAndPlainRunsByDepthCode)
{
    struct Case {
        int32_t depth;
        uint32_t colour;
        uint8_t pattern;
        bool plain;
    };
    // The pattern sits in bits 8-15 at depths 0 and 8, and in the top byte at 16 and 24. At 32 the
    // top byte is opacity, so the pattern is 0 there and only the 0xFF row counts as plain. At
    // depth 0 a set bit 7 also makes a run not plain, as in 0x85.
    const Case cases[] = {
        {0, 0x0000007F, 0x00, true},  {0, 0x00000085, 0x00, false}, {0, 0x0000AA0F, 0xAA, false},
        {0, 0xFFFF0000, 0x00, true},  {8, 0x000000FF, 0x00, true},  {8, 0x0000AA0F, 0xAA, false},
        {8, 0xFF0000FF, 0x00, true},  {16, 0x00FFFFFF, 0x00, true}, {16, 0xAA00F800, 0xAA, false},
        {24, 0x00FFFFFF, 0x00, true}, {24, 0x01123456, 0x01, false}, {32, 0xFF123456, 0x00, true},
        {32, 0xFE123456, 0x00, false}, {32, 0x00000000, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << std::hex << ", colour 0x" << c.colour);
        EXPECT_EQ(withDepth(c.depth, [&](auto px) { return decltype(px)::pattern(c.colour); }), c.pattern);
        EXPECT_EQ(withDepth(c.depth, [&](auto px) { return decltype(px)::plain(c.colour); }), c.plain);
    }
}

TEST(PixelFormat, OtherDepthCodesHaveNoPixels)
{
    // Several of these lie right beside a valid code, such as 15 and 17 around 16.
    for (int32_t code : {-1, 1, 4, 15, 17, 31, 33, 64}) {
        // The lambda would return 7, so a result of 0 with this flag still false shows that it was
        // never run.
        bool called = false;
        EXPECT_EQ(withDepth(code, [&](auto) {
                      called = true;
                      return 7;
                  }),
                  0)
            << code;
        EXPECT_FALSE(called) << code;
    }
}

TEST(PixelFormat, Rgb565ExpandsByRepeatingTheTopBits)
{
    struct Case {
        uint32_t pixel, rgb;
    };
    // For 0x8410 the five red bits 10000 become 10000100 = 0x84 and the six green bits 100000
    // become 10000010 = 0x82. Repeating the top bits lets full intensity reach 0xFF, which filling
    // up with zeros would not.
    const Case cases[] = {
        {0x0000, 0x000000}, {0xFFFF, 0xFFFFFF}, {0xF800, 0xFF0000}, {0x07E0, 0x00FF00},
        {0x001F, 0x0000FF}, {0x8410, 0x848284}, {0x0821, 0x080408}, {0x7BEF, 0x7B7D7B},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expand565(c.pixel), c.rgb) << std::hex << c.pixel;
        EXPECT_EQ(pack565(c.rgb), c.pixel) << std::hex << c.rgb;
    }
}

TEST(PixelFormat, PackingAndExpandingRoundTrip)
{
    // Every 565 value survives expanding and packing again.
    for (uint32_t v = 0; v < 0x10000; ++v)
        ASSERT_EQ(pack565(expand565(v)), v) << std::hex << v;
    // A colour packed to 565 keeps the top 5, 6 and 5 bits of its components; 8888 keeps it all
    // and ignores the top byte.
    for (uint32_t r = 0; r < 256; r += 3)
        for (uint32_t g = 0; g < 256; g += 5)
            for (uint32_t b = 0; b < 256; b += 1) {
                const uint32_t rgb = r << 16 | g << 8 | b;
                // The mask picks the bits that 565 can hold; the lower bits of each component may
                // differ after the round trip.
                ASSERT_EQ((expand565(pack565(rgb)) ^ rgb) & 0xF8FCF8u, 0u) << std::hex << rgb;
                ASSERT_EQ(expand8888(pack8888(rgb)), rgb) << std::hex << rgb;
                ASSERT_EQ(expand8888(rgb | 0xAB000000u), rgb) << std::hex << rgb;
                ASSERT_EQ(pack8888(rgb | 0xAB000000u) >> 24, 0u) << std::hex << rgb;
            }
}

} // namespace
} // namespace rt::test
