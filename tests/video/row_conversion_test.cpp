// The emulation's row conversion with every vector unit the processor has, against the plain
// conversion of tests/reference: the same bytes in every display line, and none outside
// them, for every surface depth, display depth and scale, rows of any length and lines that
// start anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__arm__)
#include <sys/auxv.h>
#endif

#include "runtime/video/row_conversion.h"
#include "tests/reference/plain_present.h"

namespace rt::test {
namespace {

const char* unitName(VectorUnit u)
{
    switch (u) {
    case VectorUnit::Portable: return "Portable";
    case VectorUnit::Sse2: return "Sse2";
    case VectorUnit::Avx2: return "Avx2";
    case VectorUnit::Neon: return "Neon";
    }
    return "?";
}

class RowConversion : public ::testing::TestWithParam<VectorUnit> {
protected:
    VectorUnit before = vectorUnit();
    void TearDown() override { useVectorUnit(before); }
};

TEST_P(RowConversion, GivesThePlainConversionsBytes)
{
    if (!useVectorUnit(GetParam()))
        GTEST_SKIP() << unitName(GetParam()) << " is not on this processor";
    std::mt19937 random(22);
    std::vector<uint32_t> lut(65536);
    for (uint32_t& v : lut)
        v = static_cast<uint32_t>(random());   // the bits the display does not keep vary too
    constexpr uint8_t Guard = 0x5A;
    const int32_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 640};
    for (int32_t srcBytes : {1, 2, 4})
        for (int32_t dstBytes : {1, 2, 3, 4})
            for (int32_t scale : {1, 2, 3})
                for (int32_t n : lengths)
                    for (int32_t offset : {0, 1, 4, 12}) {
                        RowFormat f;
                        f.srcBytes = srcBytes;
                        f.dstBytes = dstBytes;
                        f.scale = scale;
                        f.lut = lut.data();
                        for (int c = 0; c < 3; ++c) {   // any layout: 565, 888, BGR, odd ones
                            const uint32_t len = 1 + random() % 8, at = random() % 25;
                            f.packing.cut[c] = 8 - len;
                            f.packing.shift[c] = at;
                            f.packing.keep[c] = ((1u << len) - 1) << at;
                        }
                        std::vector<uint8_t> src(size_t(n) * srcBytes + 1);
                        for (uint8_t& b : src)
                            b = static_cast<uint8_t>(random());
                        // Lines with a gap behind them, which no conversion may touch.
                        const size_t lineBytes = size_t(n) * scale * dstBytes, pitch = lineBytes + offset + 24;
                        std::vector<uint8_t> fast(pitch * (scale + 1), Guard), plain(fast);
                        convertRow(f, src.data(), n, fast.data() + offset, pitch);
                        plain::ConvertRow(f, src.data(), n, plain.data() + offset, pitch);
                        ASSERT_EQ(fast, plain) << "surface " << srcBytes << " bytes, display " << dstBytes
                                               << " bytes, scale " << scale << ", " << n << " pixels, line at +"
                                               << offset;
                    }
}

INSTANTIATE_TEST_SUITE_P(EveryUnit, RowConversion,
                         ::testing::Values(VectorUnit::Portable, VectorUnit::Sse2, VectorUnit::Avx2, VectorUnit::Neon),
                         [](const ::testing::TestParamInfo<VectorUnit>& info) { return std::string(unitName(info.param)); });

// The unit chosen by itself is the widest the processor has.
TEST(RowConversionUnit, TheWidestUnitIsChosen)
{
#if defined(__x86_64__)
    EXPECT_EQ(vectorUnit(), __builtin_cpu_supports("avx2") ? VectorUnit::Avx2 : VectorUnit::Sse2);
#elif defined(__aarch64__)
    EXPECT_EQ(vectorUnit(), VectorUnit::Neon);
#elif defined(__arm__)
    // Every Pi from the Pi 2 on, and the emulated Cortex-A7, has NEON.
    constexpr unsigned long hwcapNeon = 1ul << 12;
    EXPECT_EQ(vectorUnit(), (getauxval(AT_HWCAP) & hwcapNeon) ? VectorUnit::Neon : VectorUnit::Portable);
#endif
}

} // namespace
} // namespace rt::test
