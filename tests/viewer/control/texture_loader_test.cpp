// Loading "texture.bmp": where pixels and colours go, and what odd headers do.
#include <gtest/gtest.h>

#include <cstring>

#include "apps/screenshot/screenshot.h"
#include "runtime/video/framebuffer.h"
#include "tests/viewer/control/viewer_machine.h"
#include "viewer/control/texture_loader.h"
#include "viewer/control/viewer_data.h"

namespace viewer::control_test {
namespace {

constexpr uint8_t Untouched = 0xEE;

class TextureLoader : public ViewerMachine {
protected:
    // Loads the file as the main program does, with every global array filled with a mark
    // first; returns the exit status.
    int load(const std::string& file)
    {
        writeFile("texture.bmp", file);
        return runProgram([] {
            MakeGlobalArrays();
            std::memset(BackBuffer[0], Untouched, ViewSize * ViewSize);
            std::memset(Texture, Untouched, TextureWidth * TextureHeight);
            std::memset(Palette[0], Untouched, 256 * 3);
            std::memset(ShadeTable[0], Untouched, ShadeLevels * 256);
            rt::intr45(0x101);
            LoadTexture();
        });
    }

    static size_t countNot(const uint8_t* p, size_t n, uint8_t v)
    {
        size_t c = 0;
        for (size_t i = 0; i < n; ++i)
            c += p[i] != v;
        return c;
    }
    static void expectPaletteFromFile(const BmpLayout& bmp)
    {
        for (int i = 0; i < 256; ++i) {
            uint8_t r, g, b;
            bmp.colour(i, r, g, b);
            ASSERT_EQ(Palette[i][0], r >> 2) << i;
            ASSERT_EQ(Palette[i][1], g >> 2) << i;
            ASSERT_EQ(Palette[i][2], b >> 2) << i;
        }
    }
    static void expectNothingElseWritten()
    {
        EXPECT_EQ(countNot(BackBuffer[0], ViewSize * ViewSize, Untouched), 0u);
        EXPECT_EQ(countNot(ShadeTable[0], ShadeLevels * 256, Untouched), 0u);
    }
};

TEST_F(TextureLoader, AFullFileFillsTextureTopRowFirstAndBothPalettes)
{
    BmpLayout bmp;
    // File order is bottom row first: file pixel i belongs to image row 479 - i / 640.
    bmp.pixel = [](uint32_t i) { return static_cast<uint8_t>((479 - i / 640) % 200 + (i % 640) % 50); };
    bmp.colour = [](int i, uint8_t& r, uint8_t& g, uint8_t& b) {
        r = static_cast<uint8_t>(i == 9 ? 0xFF : i);
        g = static_cast<uint8_t>(i == 9 ? 0x80 : 255 - i);
        b = static_cast<uint8_t>(i == 9 ? 0x10 : i / 3);
    };
    uint32_t shownColour = 0;
    int status = load(MakeBmp(bmp));
    shownColour = screenshot::displayed(fb()).palette[9];

    EXPECT_EQ(status, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(Texture[y * 640 + x], static_cast<uint8_t>(y % 200 + x % 50)) << x << "," << y;
    expectPaletteFromFile(bmp);
    EXPECT_EQ(Palette[9][0], 63);
    EXPECT_EQ(Palette[9][1], 32);
    EXPECT_EQ(Palette[9][2], 4);
    EXPECT_EQ(shownColour, 0xFF8010u);   // the hardware entry gets the 8-bit values as read
    expectNothingElseWritten();
    EXPECT_GE(sim().count("close", tempDir() + "/texture.bmp") + sim().count("close", "texture.bmp"), 1u);
}

TEST_F(TextureLoader, HeaderFieldsAreReadAsTheirLow16Bits)
{
    struct Case {
        const char* name;
        uint32_t width, height, pixelBytes;
        size_t storedPixels;   // Texture bytes written, all from the start
    };
    const Case cases[] = {
        {"width 66176 reads as 640", 65536 + 640, 2, 1280, 1280},
        {"height 65536 + 3 reads as 3", 640, 65536 + 3, 1920, 1920},
        {"width 0 stores nothing", 0, 480, 0, 0},
        {"height 0 stores nothing", 640, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout bmp;
        bmp.widthField = c.width;
        bmp.heightField = c.height;
        bmp.pixelBytes = c.pixelBytes;
        bmp.pixel = [](uint32_t) { return uint8_t{7}; };
        EXPECT_EQ(load(MakeBmp(bmp)), 0);
        EXPECT_EQ(countNot(Texture, TextureWidth * TextureHeight, Untouched), c.storedPixels);
        EXPECT_EQ(countNot(Texture, c.storedPixels, 7), 0u);
        expectPaletteFromFile(bmp);
    }
}

TEST_F(TextureLoader, AnImageLargerThanTextureKeepsWhatFitsAndWritesNothingOutside)
{
    BmpLayout bmp;
    bmp.widthField = 1024;
    bmp.heightField = 768;
    bmp.pixelBytes = 1024 * 768;
    bmp.pixel = [](uint32_t i) { return static_cast<uint8_t>(767 - i / 1024); };   // each pixel names its row
    EXPECT_EQ(load(MakeBmp(bmp)), 0);
    // Row y of a 1024-wide image lands at y * 1024 + x; the rows that fit are 0..299.
    for (uint32_t at = 0; at < 307200; ++at)
        ASSERT_EQ(Texture[at], static_cast<uint8_t>(at / 1024)) << at;
    expectPaletteFromFile(bmp);
    expectNothingElseWritten();
}

TEST_F(TextureLoader, ATopDownFileReadsAsAHugeHeightDropsEveryRowAndEndsInErrorThree)
{
    BmpLayout bmp;
    bmp.heightField = static_cast<uint32_t>(-480);   // low 16 bits: 65056 rows
    EXPECT_EQ(load(MakeBmp(bmp)), 3);
    EXPECT_EQ(countNot(Texture, TextureWidth * TextureHeight, Untouched), 0u);
    expectPaletteFromFile(bmp);
    expectNothingElseWritten();
    EXPECT_NE(term().output.find("RUN-TIME ERROR 3: I/O"), std::string::npos);
}

TEST_F(TextureLoader, TheEndOfInputCharacterIsStoredOnceThenTheNextReadFails)
{
    BmpLayout bmp;
    bmp.heightField = 1;
    bmp.pixelBytes = 100;   // 540 short of the one row
    bmp.pixel = [](uint32_t) { return uint8_t{5}; };
    EXPECT_EQ(load(MakeBmp(bmp)), 3);
    EXPECT_EQ(countNot(Texture, 100, 5), 0u);
    EXPECT_EQ(Texture[100], 0x1A);
    EXPECT_EQ(Texture[101], Untouched);
}

} // namespace
} // namespace viewer::control_test
