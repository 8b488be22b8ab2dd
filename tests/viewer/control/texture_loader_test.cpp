// Loading "texture.bmp": where pixels and colours go, what odd headers do, and which
// headers are refused.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "session/pictures/screenshot.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "tests/viewer/control/viewer_machine.h"
#include "viewer/control/texture_loader.h"
#include "viewer/data/viewer_data.h"

namespace viewer::control_test {
namespace {

// Fills the arrays before a load, so a byte that differs from it afterwards was written. Palette
// entries are stored shifted down to 0..63 and can't be mistaken for it.
constexpr uint8_t Untouched = 0xEE;

using Header = std::array<uint8_t, BmpHeaderBytes>;

// The first 54 bytes of a 640 x 480 texture as make-texture writes it: 8 bits per pixel,
// no compression, 256 colours, pixels at 1078.
constexpr Header Paletted8 = {
    'B', 'M', 0x36, 0xB4, 0x04, 0x00, 0, 0, 0, 0, 0x36, 0x04, 0x00, 0x00,   // size 308278, pixels at 1078
    40, 0, 0, 0,                  // information header size
    0x80, 0x02, 0, 0,             // width 640
    0xE0, 0x01, 0, 0,             // height 480
    1, 0, 8, 0,                   // planes, bits per pixel
    0, 0, 0, 0,                   // compression
    0x00, 0xB0, 0x04, 0x00,       // image size 307200
    0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,   // 2835 dots per metre both ways
    0x00, 0x01, 0, 0,             // colours used 256
    0, 0, 0, 0,                   // important colours
};

// The first 54 bytes of a 640 x 480 true-colour picture as common image tools save it: 24
// bits per pixel, no colour table, pixels at 54.
constexpr Header TrueColour24 = {
    'B', 'M', 0x36, 0x10, 0x0E, 0x00, 0, 0, 0, 0, 0x36, 0x00, 0x00, 0x00,
    40, 0, 0, 0, 0x80, 0x02, 0, 0, 0xE0, 0x01, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
    0x00, 0x10, 0x0E, 0x00, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Stores a little-endian field of `bytes` bytes at `at`.
template <typename Bytes>
void put(Bytes& b, size_t at, int bytes, uint32_t v)
{
    // The low byte goes first and bits above the field are dropped: put(h, 28, 2, 264) stores 0x08
    // at 28 and 0x01 at 29. The bytes must already exist, as nothing is appended.
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
constexpr size_t BitsPerPixelAt = 28, CompressionAt = 30, ColoursUsedAt = 46;

// All other fields stay those of Paletted8, an accepted header, so a refusal can only come from
// the three values given here.
Header With(uint32_t bitsPerPixel, uint32_t compression, uint32_t coloursUsed)
{
    Header h = Paletted8;
    put(h, BitsPerPixelAt, 2, bitsPerPixel);
    put(h, CompressionAt, 4, compression);
    put(h, ColoursUsedAt, 4, coloursUsed);
    return h;
}

TEST(BmpHeaderReading, OnlyUncompressed8BitPicturesWithAtMost256ColoursPass)
{
    struct Case {
        const char* name;
        Header header;
        bool accepted;
    };
    // The wide-field cases pick values whose low part alone would pass: 264 ends in the byte 8,
    // compression 256 in the byte 0, and 65792 has 256 in its low 16 bits. 0xFFFFFFFF would be -1
    // in a signed comparison and so slip under a limit of 256.
    const Case cases[] = {
        {"8-bit, 256 colours", Paletted8, true},
        {"8-bit, colour count 0 (all 256)", With(8, 0, 0), true},
        {"8-bit, colour count 16 (the table still has room for 256)", With(8, 0, 16), true},
        {"24-bit as image tools save it", TrueColour24, false},
        {"32-bit", With(32, 0, 0), false},
        {"16-bit", With(16, 0, 0), false},
        {"4-bit", With(4, 0, 16), false},
        {"1-bit", With(1, 0, 2), false},
        {"bits per pixel 8 + 256 (the field is 16 bits wide)", With(8 + 256, 0, 256), false},
        {"RLE8", With(8, 1, 256), false},
        {"RLE4", With(4, 2, 16), false},
        {"bitfields, 16-bit", With(16, 3, 0), false},
        {"bitfields on an 8-bit header", With(8, 3, 256), false},
        {"compression 256 (the field is 32 bits wide)", With(8, 256, 256), false},
        {"colour count 257", With(8, 0, 257), false},
        {"colour count 65536 + 256 (the field is 32 bits wide)", With(8, 0, 65536 + 256), false},
        {"colour count 0xFFFFFFFF", With(8, 0, 0xFFFFFFFF), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadBmpHeader(c.header).paletted8, c.accepted) << c.name;
}

TEST(BmpHeaderReading, WidthAndHeightAreTheLowHalvesOfTheirFields)
{
    BmpHeader bmp = ReadBmpHeader(Paletted8);
    EXPECT_EQ(bmp.W, 640);
    EXPECT_EQ(bmp.H, 480);
    Header h = Paletted8;
    // 65536 + 640 is 0x00010280, whose low half 0x0280 is 640. -480 is 0xFFFFFE20, whose low half
    // 0xFE20 is 65056, so the sign is lost.
    put(h, 18, 4, 65536 + 640);
    put(h, 22, 4, static_cast<uint32_t>(-480));
    bmp = ReadBmpHeader(h);
    EXPECT_EQ(bmp.W, 640);
    EXPECT_EQ(bmp.H, 65056);
}

class TextureLoader : public ViewerMachine {
protected:
    // Loads the file as the main program does, with every global array filled with a mark
    // first; returns the exit status.
    int load(const std::string& file)
    {
        writeFile("texture.bmp", file);
        return runProgram([this] {
            MakeGlobalArrays();
            std::memset(BackBuffer[0], Untouched, ViewSize * ViewSize);
            std::memset(Texture, Untouched, TextureWidth * TextureHeight);
            std::memset(Palette[0], Untouched, 256 * 3);
            std::memset(ShadeTable[0], Untouched, ShadeLevels * 256);
            rt::intr45(0x101);
            LoadTexture();
            // The colour map as the loaded program shows it; at the end the console's text
            // mode puts its own colours back.
            shownPalette = screenshot::displayed(fb()).palette;
        });
    }
    std::array<uint32_t, 256> shownPalette{};

    // Closes of texture.bmp, by whichever name the loader opened it.
    size_t textureCloses()
    {
        // The record may hold the full path or the bare name, so both are counted and the sum is
        // compared only with a lower bound.
        const rt::SimCallRecord& calls = sim().calls;
        return calls.count(rt::SimCallKind::Close, tempDir() + "/texture.bmp") + calls.count(rt::SimCallKind::Close, "texture.bmp");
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
        // Asks the layout for the 8-bit colour the file was built from and keeps its upper six
        // bits, so 255 is expected as 63. A failed ASSERT leaves only this helper; the calling
        // test goes on.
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
    int status = load(MakeBmp(bmp));
    const uint32_t shownColour = shownPalette[9];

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
    EXPECT_GE(textureCloses(), 1u);
}

TEST_F(TextureLoader, HeaderFieldsAreReadAsTheirLow16Bits)
{
    struct Case {
        const char* name;
        uint32_t width, height, pixelBytes;
        size_t storedPixels;   // Texture bytes written, all from the start
    };
    // pixelBytes is what the reduced sizes need: 640 * 2 = 1280 and 640 * 3 = 1920. With a zero
    // size the file holds no pixel at all, so the load must finish without reading one.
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
        // The first count tells how many bytes changed and the second that the leading ones hold
        // 7; together they leave no stray write further on.
        EXPECT_EQ(countNot(Texture, TextureWidth * TextureHeight, Untouched), c.storedPixels);
        EXPECT_EQ(countNot(Texture, c.storedPixels, 7), 0u);
        expectPaletteFromFile(bmp);
    }
}

TEST_F(TextureLoader, AnImageLargerThanTextureKeepsWhatFitsAndWritesNothingOutside)
{
    // Rows 767 down to 300 come first in the file and have no room, since Texture ends at 307200 =
    // 300 * 1024. The loader has to read past these 468 rows before it stores a pixel.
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
    // The first row in the file counts as row 65055 and would start at 65055 * 640, far beyond the
    // 307200 bytes. The file's 480 rows reach down only to row 64576, so its data ends before a
    // row that fits.
    EXPECT_EQ(countNot(Texture, TextureWidth * TextureHeight, Untouched), 0u);
    expectPaletteFromFile(bmp);
    expectNothingElseWritten();
    EXPECT_NE(term().output.find("RUN-TIME ERROR 3: I/O"), std::string::npos);
}

TEST_F(TextureLoader, TheEndOfInputCharacterIsStoredOnceThenTheNextReadFails)
{
    BmpLayout bmp;
    // With one row, file pixel i lands at Texture[i], so the end of the data shows at index 100:
    // 0x1A there, and the mark still at 101 because the next read ended the program.
    bmp.heightField = 1;
    bmp.pixelBytes = 100;   // 540 short of the one row
    bmp.pixel = [](uint32_t) { return uint8_t{5}; };
    EXPECT_EQ(load(MakeBmp(bmp)), 3);
    EXPECT_EQ(countNot(Texture, 100, 5), 0u);
    EXPECT_EQ(Texture[100], 0x1A);
    EXPECT_EQ(Texture[101], Untouched);
}

TEST_F(TextureLoader, ARefusedHeaderEndsThroughFatalErrorBeforeAnyColourOrPixelIsTaken)
{
    struct Case {
        const char* name;
        size_t at;
        int bytes;
        uint32_t value;
    };
    const Case cases[] = {
        {"24-bit", BitsPerPixelAt, 2, 24},
        {"RLE8", CompressionAt, 4, 1},
        {"colour count 257", ColoursUsedAt, 4, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = MakeBmp({});   // every byte there, so only the header can stop it
        put(file, c.at, c.bytes, c.value);
        int cmapWritesBefore = -1;
        // Output and call records carry over from one case to the next, so each case looks only at
        // what came after these points.
        const size_t outputBefore = term().output.size();
        const size_t closesBefore = textureCloses();
        // Types a space when the program runs out of terminal input, so the run doesn't stay
        // waiting for a key.
        term().onStarved = [&] { term().type(' '); };
        writeFile("texture.bmp", file);
        // Spelled out instead of calling load because the palette write count has to be taken
        // between the mode switch and LoadTexture.
        int status = runProgram([&] {
            MakeGlobalArrays();
            std::memset(Texture, Untouched, TextureWidth * TextureHeight);
            std::memset(Palette[0], Untouched, 256 * 3);
            rt::intr45(0x101);
            cmapWritesBefore = fb().cmapWrites;
            LoadTexture();
        });
        EXPECT_EQ(status, 16);   // FatalError's abort
        EXPECT_EQ(fb().cmapWrites, cmapWritesBefore) << "the hardware palette got colours";
        EXPECT_EQ(countNot(Texture, TextureWidth * TextureHeight, Untouched), 0u);
        EXPECT_EQ(countNot(Palette[0], 256 * 3, Untouched), 0u);
        EXPECT_NE(term().output.find("texture.bmp must be an uncompressed 8-bit BMP with a colour table", outputBefore),
                  std::string::npos);
        EXPECT_GT(textureCloses(), closesBefore);
    }
}

} // namespace
} // namespace viewer::control_test
