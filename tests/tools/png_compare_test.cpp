/*
 * Writes small indexed pictures with libpng, reads them back through readPng and checks what
 * compareImages says about each pair. A test starts from sample(), alters the contents or the
 * encoding of a copy, and lets write() store it in a directory of its own. compare() makes that
 * round trip for two pictures. An empty string from readPng is expected on success, and one from
 * compareImages when the pictures agree; other answers are matched by a part of their text.
 */
#include "tests/tools/png_compare.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace pngcheck {
namespace {

// An 8-bit indexed picture and how to encode it.
struct Picture {
    uint32_t width = 16, height = 9;
    // Row by row, width * height entries. write() points into this vector, so a change of height
    // or width needs a matching resize.
    std::vector<uint8_t> indices;
    std::vector<png_color> palette;
    int compression = 6;
    int filters = PNG_ALL_FILTERS;
    int interlace = PNG_INTERLACE_NONE;
};

Picture sample()
{
    Picture p;
    // The pixel at x 5, y 3 is 35 + 39 = 74, or 4a. The largest index is 15 * 7 + 8 * 13 = 209, so
    // a palette cut to 255 entries still covers every pixel.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.indices.push_back(static_cast<uint8_t>((x * 7 + y * 13) % 256));
    // The casts wrap modulo 256: entry 200 is 200, 55, 600 - 512 = 88, that is c83758.
    for (int i = 0; i < 256; ++i)
        p.palette.push_back(png_color{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    return p;
}

// Returns void because ASSERT_NE and FAIL leave the function with a plain return; such a failure
// ends write() but not its caller.
void write(const std::string& path, const Picture& p)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Built before setjmp: an error jump must not skip the destructor of an object constructed
    // after it.
    std::vector<png_bytep> rows(p.height);
    // libpng reports errors by jumping back here with a nonzero value, so the structures and the
    // file are released in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "libpng could not write " << path;
    }
    png_init_io(png, f);
    png_set_compression_level(png, p.compression);
    png_set_filter(png, 0, p.filters);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_PALETTE, p.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    // The rows are not copied. png_write_image gets them all at once because Adam7 goes over the
    // picture in several passes.
    for (uint32_t y = 0; y < p.height; ++y)
        rows[y] = const_cast<png_bytep>(p.indices.data() + size_t{y} * p.width);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

class PngCompareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("png-compare-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes both pictures and returns the comparison of what was read back.
    std::string compare(const Picture& a, const Picture& b)
    {
        write(path("a.png"), a);
        write(path("b.png"), b);
        PngImage ia, ib;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(readPng(path("a.png"), ia), "");
        EXPECT_EQ(readPng(path("b.png"), ib), "");
        return compareImages(ia, ib);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(PngCompareTest, EncodingDoesNotMatter)
{
    Picture a = sample(), b = sample();
    b.compression = 0;
    b.filters = PNG_FILTER_NONE;
    b.interlace = PNG_INTERLACE_ADAM7;
    write(path("a.png"), a);
    write(path("b.png"), b);
    // Equal sizes would suggest that the encoding options had no effect, and the comparison below
    // would then prove little.
    ASSERT_NE(std::filesystem::file_size(path("a.png")), std::filesystem::file_size(path("b.png")));
    PngImage ia, ib;
    ASSERT_EQ(readPng(path("a.png"), ia), "");
    ASSERT_EQ(readPng(path("b.png"), ib), "");
    EXPECT_EQ(ia.width, 16u);
    EXPECT_EQ(ia.palette.size(), 3u * 256);
    EXPECT_EQ(ia.pixels, a.indices);   // indices, not colours
    EXPECT_EQ(compareImages(ia, ib), "");
}

TEST_F(PngCompareTest, ReportsEveryKindOfDifference)
{
    struct Case {
        const char* name;
        void (*change)(Picture&);
        const char* expected;
    };
    // Index 3 * 16 + 5 is x 5, y 3, where 4a ^ 1 gives 4b. Index 20 is x 4, y 1 and holds 41,
    // index 100 holds 106, so setting both to 0 changes two pixels.
    const Case cases[] = {
        {"one pixel", [](Picture& p) { p.indices[3 * 16 + 5] ^= 1; }, "1 pixel differ; the first at x 5, y 3 is 4a against 4b"},
        {"two pixels", [](Picture& p) { p.indices[20] = p.indices[100] = 0; }, "2 pixels differ; the first at x 4, y 1"},
        // Same indices, one colour changed: the pictures look different.
        {"palette colour", [](Picture& p) { p.palette[200].blue ^= 0x80; }, "palette entry 200 is c83758 against c837d8"},
        // A shorter palette with the same colours for every index used is still a difference.
        {"palette length", [](Picture& p) { p.palette.resize(255); }, "palette of 256 entries against 255"},
        {"size", [](Picture& p) { p.height = 8; p.indices.resize(16 * 8); }, "size 16 x 9 against 16 x 8"},
    };
    for (const Case& c : cases) {
        Picture changed = sample();
        c.change(changed);
        std::string difference = compare(sample(), changed);
        // rfind with position 0 matches only at the start, so the expected text may be just the
        // beginning of the message.
        EXPECT_EQ(difference.rfind(c.expected, 0), 0u) << c.name << ": " << difference;
    }
}

TEST_F(PngCompareTest, UnreadableFilesAreErrors)
{
    std::ofstream(path("text.png")) << "not a picture";
    Picture p = sample();
    write(path("whole.png"), p);
    // Half the file still begins with the PNG signature, so the error has to come from the data
    // that is cut off.
    std::filesystem::resize_file(path("whole.png"), std::filesystem::file_size(path("whole.png")) / 2);
    PngImage image;
    EXPECT_NE(readPng(path("missing.png"), image), "");
    EXPECT_NE(readPng(path("text.png"), image).find("not a PNG"), std::string::npos);
    EXPECT_NE(readPng(path("whole.png"), image), "");
}

} // namespace
} // namespace pngcheck
