/*
 * Backs the viewer's global arrays with vectors owned by the fixture. SetUp allocates flat blocks,
 * builds tables of row pointers into them and points the globals there; TearDown clears the
 * globals again. In between, the helpers rewrite the blocks' contents but never resize them, so
 * the row pointers stay valid.
 */
#include "tests/viewer/render/render_arrays.h"

#include <algorithm>

namespace viewer::test {

namespace {
// Row r starts at base + r * length, so palette rows of 3 bytes start at 0, 3 and 6. The pointers
// refer into the block: reallocating it afterwards would leave them dangling.
void makeRows(std::vector<uint8_t*>& rows, uint8_t* base, int32_t count, int32_t length)
{
    rows.resize(count);
    for (int32_t r = 0; r < count; ++r)
        rows[r] = base + r * length;
}
} // namespace

void RenderTest::SetUp()
{
    SimMachine::SetUp();
    back_.assign(Guard + ViewSize * ViewSize + Guard, GuardByte);
    makeRows(backRows_, back_.data() + Guard, ViewSize, ViewSize);
    // Zeroes only the picture, between the guards that assign has just set along with it.
    std::fill(back_.begin() + Guard, back_.end() - Guard, uint8_t{0});
    texture_.assign(TextureWidth * TextureHeight, 0);
    palette_.assign(256 * 3, 0);
    makeRows(paletteRows_, palette_.data(), 256, 3);
    shade_.assign(ShadeLevels * 256, 0);
    makeRows(shadeRows_, shade_.data(), ShadeLevels, 256);
    BackBuffer = backRows_.data();
    Texture = texture_.data();
    Palette = paletteRows_.data();
    ShadeTable = shadeRows_.data();
}

void RenderTest::TearDown()
{
    // The vectors live until the fixture is destroyed, so the globals are cleared before their
    // storage goes.
    BackBuffer = nullptr;
    Texture = nullptr;
    Palette = nullptr;
    ShadeTable = nullptr;
    SimMachine::TearDown();
}

void RenderTest::fillBackBuffer(uint8_t value)
{
    std::fill(back_.begin() + Guard, back_.end() - Guard, value);
}

bool RenderTest::guardsIntact() const
{
    auto isGuard = [](uint8_t b) { return b == GuardByte; };
    return std::all_of(back_.begin(), back_.begin() + Guard, isGuard)
        && std::all_of(back_.end() - Guard, back_.end(), isGuard);
}

int32_t RenderTest::count(uint8_t value) const
{
    return static_cast<int32_t>(std::count(back_.begin() + Guard, back_.end() - Guard, value));
}

void RenderTest::shadeShowsTexel()
{
    for (int32_t l = 0; l < ShadeLevels; ++l)
        for (int32_t t = 0; t < 256; ++t)
            ShadeTable[l][t] = static_cast<uint8_t>(t);
}

void RenderTest::shadeShowsLevel()
{
    for (int32_t l = 0; l < ShadeLevels; ++l)
        for (int32_t t = 0; t < 256; ++t)
            ShadeTable[l][t] = static_cast<uint8_t>(l);
}

void RenderTest::fillTexture(uint8_t value)
{
    std::fill(texture_.begin(), texture_.end(), value);
}

} // namespace viewer::test
