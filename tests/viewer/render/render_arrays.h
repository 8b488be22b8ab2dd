// The viewer's global arrays for a rendering test, laid out as mkarray lays them out (a
// block of row pointers, then the rows with no gap), with guard bytes on both sides of
// BackBuffer that no drawing may touch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/sim_machine.h"
#include "viewer/data/viewer_data.h"

namespace viewer::test {

class RenderTest : public rt::test::SimMachine {
protected:
    static constexpr int32_t Guard = 4096;
    static constexpr uint8_t GuardByte = 0xA5;

    void SetUp() override;
    void TearDown() override;

    uint8_t& pixel(int32_t x, int32_t y) { return BackBuffer[y][x]; }
    void fillBackBuffer(uint8_t value);
    bool guardsIntact() const;
    // Number of pixels equal to value.
    int32_t count(uint8_t value) const;

    // ShadeTable[level][texel] = texel: pixels show the texel sampled.
    void shadeShowsTexel();
    // ShadeTable[level][texel] = level: pixels show the brightness level used.
    void shadeShowsLevel();
    void fillTexture(uint8_t value);
    uint8_t& texel(int32_t u, int32_t v) { return Texture[v * TextureWidth + u]; }

private:
    std::vector<uint8_t> back_;
    std::vector<uint8_t*> backRows_;
    std::vector<uint8_t> texture_;
    std::vector<uint8_t> palette_;
    std::vector<uint8_t*> paletteRows_;
    std::vector<uint8_t> shade_;
    std::vector<uint8_t*> shadeRows_;
};

} // namespace viewer::test
