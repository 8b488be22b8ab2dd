#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <jpeglib.h>
#include <png.h>

#include "session/viewer/bmp_file.h"
#include "session/viewer/default_texture.h"
#include "apps/make-texture/image_import.h"
#include "tests/apps/full_disk.h"
#include "tests/apps/sim_program.h"

namespace texture {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The run-time's memory limit (ulimit -v) cannot be tested where it does not hold: the
// sanitizers reserve terabytes of address space, and an emulator keeps the limit to itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryLimitHolds = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryLimitHolds = false;
#else
constexpr bool MemoryLimitHolds = true;
#endif
#else
constexpr bool MemoryLimitHolds = true;
#endif

// Runs the make-texture program (after `prefix`, a shell command such as a ulimit); its
// exit status and everything it printed.
using torussim::test::Ran;

Ran runMakeTexture(const std::string& args, const std::string& prefix = "")
{
    return torussim::test::runProgram(MAKE_TEXTURE_PROGRAM, args, false, prefix);
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

void pngChunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& data)
{
    put32(b, static_cast<uint32_t>(data.size()));
    size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    put32(b, crc32(&b[start], b.size() - start));
}

// A well-formed 68-byte PNG header claiming width x height RGB pixels, with an IDAT that
// holds an empty zlib stream: a decoder that believes the header runs out of data.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, no filter, no interlace
    pngChunk(b, "IHDR", ihdr);
    pngChunk(b, "IDAT", {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01});
    pngChunk(b, "IEND", {});
    return b;
}

void writeBytes(const std::string& file, const std::vector<uint8_t>& b)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<uint8_t> readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(BmpFile, LaysOutHeaderColourTableAndBottomUpRows)
{
    IndexedImage img;
    for (int i = 0; i < Colours; ++i)
        img.palette[i] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)};
    for (int x = 0; x < Width; ++x) {
        img.pixels[x] = 11;                              // top row
        img.pixels[(Height - 1) * Width + x] = 22;       // bottom row
    }
    img.pixels[5] = 33;   // (5, 0)

    std::vector<uint8_t> b = encodeBmp(img);
    ASSERT_EQ(b.size(), 1078u + 640u * 480u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 10), 1078u);   // pixel data right behind the colour table
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(b[18] + 256 * b[19], 640);
    EXPECT_EQ(b[22] + 256 * b[23], 480);
    EXPECT_EQ(b[28], 8);             // bits per pixel
    EXPECT_EQ(le32(b, 30), 0u);      // uncompressed
    EXPECT_EQ(le32(b, 46), 256u);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(b[54 + 4 * i], img.palette[i].b);
        EXPECT_EQ(b[55 + 4 * i], img.palette[i].g);
        EXPECT_EQ(b[56 + 4 * i], img.palette[i].r);
        EXPECT_EQ(b[57 + 4 * i], 0);
    }
    EXPECT_EQ(b[1078], 22);                        // first row in the file is the bottom one
    EXPECT_EQ(b[1078 + 479 * 640], 11);            // last row is the top one
    EXPECT_EQ(b[1078 + 479 * 640 + 5], 33);
}

TEST(BmpFile, WriteReportsAnUnwritablePath)
{
    std::string error;
    EXPECT_FALSE(writeBmp("/nonexistent-dir/texture.bmp", IndexedImage{}, error));
    EXPECT_NE(error.find("/nonexistent-dir/texture.bmp"), std::string::npos);
}

// The palette rules every texture keeps: the panel's colours 0 (black) and 7 (light grey),
// and 255 repeating a lower entry, so that the nearest-colour search (lowest index wins)
// never picks the shadow mark.
void expectPaletteRules(const IndexedImage& img)
{
    EXPECT_EQ(img.palette[0], (Rgb{0, 0, 0}));
    const Rgb grey = img.palette[7];
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_GE(grey.r, 160);
    bool repeated = false;
    for (int i = 0; i < 255; ++i)
        repeated |= img.palette[i] == img.palette[255];
    EXPECT_TRUE(repeated) << "entry 255 must repeat a lower entry";
}

// Sum of absolute 6-bit differences from (r, g, b) to the nearest palette colour.
int nearestDistance(const std::array<Rgb, Colours>& pal, int r, int g, int b)
{
    int best = 1 << 30;
    for (const Rgb& c : pal)
        best = std::min(best, std::abs((c.r >> 2) - r) + std::abs((c.g >> 2) - g) + std::abs((c.b >> 2) - b));
    return best;
}

TEST(DefaultTexture, KeepsThePaletteRulesAndNeverUsesTheShadowMark)
{
    IndexedImage img = makeDefaultTexture();
    expectPaletteRules(img);
    std::set<int> used(img.pixels.begin(), img.pixels.end());
    EXPECT_EQ(used.count(255), 0u);
    // A colourful surface: many colours on the torus part, some for the wall.
    std::set<int> surface(img.pixels.begin(), img.pixels.begin() + SurfaceRows * Width);
    EXPECT_GE(surface.size(), 60u);
    std::set<int> tile;
    for (int y = TileTop; y < TileTop + TileSize; ++y)
        for (int x = 0; x < TileSize; ++x)
            tile.insert(img.pixels[y * Width + x]);
    EXPECT_GE(tile.size(), 8u);
}

TEST(DefaultTexture, EveryShadeOfEveryUsedColourHasACloseMatch)
{
    // The shading darkens each colour in 64 steps; a smooth result needs a palette colour
    // near each darkened colour (within 3 steps of 64 per channel on average).
    IndexedImage img = makeDefaultTexture();
    std::set<int> used(img.pixels.begin(), img.pixels.end());
    int worst = 0;
    for (int t : used) {
        int R = img.palette[t].r >> 2, G = img.palette[t].g >> 2, B = img.palette[t].b >> 2;
        for (int k = 0; k < 64; ++k)
            worst = std::max(worst, nearestDistance(img.palette, R * k / 64, G * k / 64, B * k / 64));
    }
    EXPECT_LE(worst, 9);
}

TEST(DefaultTexture, WallTileMeetsItselfWithoutASeam)
{
    // The mortar joints form one lattice, read with coordinates taken modulo the tile: bricks
    // repeat every 32 pixels along a course and every other course is shifted by 16. Joints
    // that hold with the wrap-around line up where one tile meets the next.
    IndexedImage img = makeDefaultTexture();
    auto isMortar = [&](int x, int y) {
        Rgb c = img.palette[img.pixels[(TileTop + (y & 63)) * Width + (x & 63)]];
        return c.r == c.g && c.g == c.b;
    };
    int mortar = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            mortar += isMortar(x, y);
            EXPECT_EQ(isMortar(x, y), isMortar(x + 32, y)) << x << "," << y;
            EXPECT_EQ(isMortar(x, y), isMortar(x + 16, y + 16)) << x << "," << y;
        }
    EXPECT_GT(mortar, 64 * 4);          // there are joints
    EXPECT_LT(mortar, 64 * 64 / 3);     // and mostly bricks
}

class ImageImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("make-texture-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A picture with a horizontal red ramp, a vertical green ramp and constant blue.
    static RgbImage gradient(int w, int h)
    {
        RgbImage img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &img.rgb[(static_cast<size_t>(y) * w + x) * 3];
                p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
                p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
                p[2] = 90;
            }
        return img;
    }

    void writePng(const std::string& file, const RgbImage& img)
    {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(img.width);
        png.height = static_cast<png_uint_32>(img.height);
        png.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&png, file.c_str(), 0, img.rgb.data(), 0, nullptr));
    }

    // Encodes `pixels` (`components` bytes each, in `given`) as a JPEG stored in `stored`.
    static void encodeJpeg(const std::string& file, int w, int h, const std::vector<uint8_t>& pixels, int components,
                           J_COLOR_SPACE given, J_COLOR_SPACE stored, bool adobeMarker, bool progressive = false)
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = static_cast<JDIMENSION>(w);
        c.image_height = static_cast<JDIMENSION>(h);
        c.input_components = components;
        c.in_color_space = given;
        jpeg_set_defaults(&c);
        jpeg_set_colorspace(&c, stored);
        c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
        jpeg_set_quality(&c, 95, TRUE);
        if (progressive)
            jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<uint8_t*>(&pixels[static_cast<size_t>(c.next_scanline) * w * components]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }

    // A grey JPEG of w x h with a ramp across it, made a row at a time.
    static void writeGreyJpeg(const std::string& file, int w, int h)
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = static_cast<JDIMENSION>(w);
        c.image_height = static_cast<JDIMENSION>(h);
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&c);
        c.dct_method = JDCT_IFAST;
        jpeg_start_compress(&c, TRUE);
        std::vector<uint8_t> row(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            row[x] = static_cast<uint8_t>(x * 255 / (w - 1));
        while (c.next_scanline < c.image_height) {
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }

    static void writeJpeg(const std::string& file, const RgbImage& img)
    {
        encodeJpeg(file, img.width, img.height, img.rgb, 3, JCS_RGB, JCS_YCbCr, false);
    }

    // Mean absolute difference per channel between the texture's rows [y0, y1) and the
    // same rows of `expected` (640 wide).
    static double meanError(const IndexedImage& tex, const RgbImage& expected, int y0, int y1)
    {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < Width; ++x) {
                Rgb c = tex.palette[tex.pixels[y * Width + x]];
                const uint8_t* e = &expected.rgb[(static_cast<size_t>(y - y0) * Width + x) * 3];
                sum += std::abs(c.r - e[0]) + std::abs(c.g - e[1]) + std::abs(c.b - e[2]);
            }
        return sum / (3.0 * Width * (y1 - y0));
    }

    std::filesystem::path dir_;
};

TEST_F(ImageImport, ScalingAveragesDownAndInterpolatesUp)
{
    RgbImage two{2, 2, {0, 0, 0, 100, 100, 100, 200, 200, 200, 100, 100, 100}};
    RgbImage one = scaleImage(two, 1, 1);
    EXPECT_EQ(one.rgb, (std::vector<uint8_t>{100, 100, 100}));

    RgbImage dot{1, 1, {10, 20, 30}};
    RgbImage big = scaleImage(dot, 3, 2);
    ASSERT_EQ(big.rgb.size(), 18u);
    for (size_t i = 0; i < big.rgb.size(); i += 3)
        EXPECT_EQ((std::vector<uint8_t>(big.rgb.begin() + i, big.rgb.begin() + i + 3)), (std::vector<uint8_t>{10, 20, 30}));

    RgbImage ramp = scaleImage(gradient(64, 48), 640, 480);
    EXPECT_EQ(ramp.width, 640);
    EXPECT_LT(ramp.rgb[0], 8);                                      // left edge dark red
    EXPECT_GT(ramp.rgb[(639) * 3], 247);                            // right edge full red
}

TEST_F(ImageImport, PngBecomesATextureOverTheSurfaceWithTheBuiltInWall)
{
    RgbImage pic = gradient(96, 64);
    writePng(path("pic.png"), pic);
    RgbImage loaded;
    std::string error;
    ASSERT_TRUE(loadImage(path("pic.png"), loaded, error)) << error;
    EXPECT_EQ(loaded.width, 96);
    EXPECT_EQ(loaded.rgb, pic.rgb);

    IndexedImage tex;
    ASSERT_TRUE(textureFromImage(loaded, Layout::Surface, tex, error)) << error;
    expectPaletteRules(tex);
    EXPECT_LT(meanError(tex, scaleImage(pic, Width, SurfaceRows), 0, SurfaceRows), 6.0);

    // Below the surface the built-in wall, in the texture's own colours.
    IndexedImage wall = makeDefaultTexture();
    RgbImage wallRgb{Width, Height - SurfaceRows, {}};
    for (int i = SurfaceRows * Width; i < Width * Height; ++i) {
        Rgb c = wall.palette[wall.pixels[i]];
        wallRgb.rgb.insert(wallRgb.rgb.end(), {c.r, c.g, c.b});
    }
    EXPECT_LT(meanError(tex, wallRgb, SurfaceRows, Height), 8.0);
}

TEST_F(ImageImport, JpegCanCoverTheWholeTexture)
{
    RgbImage pic = gradient(80, 60);
    writeJpeg(path("pic.jpg"), pic);
    RgbImage loaded;
    std::string error;
    ASSERT_TRUE(loadImage(path("pic.jpg"), loaded, error)) << error;
    EXPECT_EQ(loaded.width, 80);
    EXPECT_EQ(loaded.height, 60);

    IndexedImage tex;
    ASSERT_TRUE(textureFromImage(loaded, Layout::Whole, tex, error)) << error;
    expectPaletteRules(tex);
    EXPECT_LT(meanError(tex, scaleImage(pic, Width, Height), 0, Height), 8.0);
}

TEST_F(ImageImport, RejectsWhatIsNotAPictureWithAReason)
{
    std::ofstream(path("notes.txt")) << "not a picture";
    RgbImage pic = gradient(16, 16);
    writePng(path("cut.png"), pic);
    std::filesystem::resize_file(path("cut.png"), 60);
    writeJpeg(path("cut.jpg"), pic);
    std::filesystem::resize_file(path("cut.jpg"), 40);

    for (const char* name : {"notes.txt", "cut.png", "cut.jpg", "missing.png"}) {
        RgbImage img;
        std::string error;
        EXPECT_FALSE(loadImage(path(name), img, error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

// A small JPEG whose frame header (SOF0, or SOF2 of a progressive one) claims width x height.
void patchJpegSize(std::vector<uint8_t>& b, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
            return;
        }
    ADD_FAILURE() << "no SOF0 or SOF2 marker";
}

TEST_F(ImageImport, RefusesAPictureLargerThanTheLimitBeforeDecodingIt)
{
    writeJpeg(path("small.jpg"), gradient(16, 16));
    const std::vector<uint8_t> smallJpeg = readBytes(path("small.jpg"));
    const struct {
        const char* name;
        uint32_t width, height;
        bool tooLarge;
    } cases[] = {
        {"huge.png", 100000, 100000, true},   // its byte count wraps in 32 bits
        {"wide.png", 16385, 1, true},
        {"tall.png", 1, 16385, true},
        {"edge.png", 16384, 1, false},        // taken, then found to hold no pixels
        {"huge.jpg", 20000, 20000, true},
        {"wide.jpg", 16385, 16, true},
        {"edge.jpg", 16384, 16, false},       // taken, and the decoder fills in what is missing
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        std::vector<uint8_t> bytes = smallJpeg;
        if (name.ends_with(".png"))
            bytes = pngClaiming(c.width, c.height);
        else
            patchJpegSize(bytes, static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
        writeBytes(path(c.name), bytes);
        Ran r = runMakeTexture("--from '" + path(c.name) + "' --out '" + path("out.bmp") + "'");
        std::string limit = ": the picture is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                            " pixels; make-texture takes at most 16384 on a side";
        if (c.tooLarge) {
            EXPECT_EQ(r.status, 1) << name << ": " << r.output;
            EXPECT_EQ(r.output, "make-texture: " + path(c.name) + limit + "\n") << name;
        } else {
            EXPECT_EQ(r.output.find("at most"), std::string::npos) << name << ": " << r.output;
        }
    }
    EXPECT_EQ(pngClaiming(1, 1).size(), 68u);
}

TEST_F(ImageImport, APictureIsDecodedInTheMemoryItNeedsAndNoMore)
{
    if (!MemoryLimitHolds || std::string(TORUS_TARGET_EMULATOR) != "")
        GTEST_SKIP() << "an address-space limit does not hold for this build";
    // 256 MiB of address space: plenty for the program and its texture, too little for a
    // 16000 x 16000 picture held whole (732 MiB decoded).
    const std::string limit = "ulimit -v 262144 &&";
    Ran plain = runMakeTexture("--out '" + path("plain.bmp") + "'", limit);
    EXPECT_EQ(plain.status, 0) << plain.output;

    // Headers that claim 16000 x 16000 over a few bytes of data: found out at the first row,
    // before the picture's memory is taken.
    writeBytes(path("claim.png"), pngClaiming(16000, 16000));
    writeJpeg(path("claim.jpg"), gradient(16, 16));
    std::vector<uint8_t> jpeg = readBytes(path("claim.jpg"));
    patchJpegSize(jpeg, 16000, 16000);
    writeBytes(path("claim.jpg"), jpeg);
    // An interlaced PNG comes in passes over the whole picture and a progressive JPEG's
    // decoder holds all of it: those need their size.
    std::vector<uint8_t> interlaced = pngClaiming(16000, 16000);
    interlaced[8 + 8 + 12] = 1;   // IHDR's interlace method: Adam7
    const uint32_t crc = crc32(&interlaced[12], 17);
    for (int i = 0; i < 4; ++i)
        interlaced[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    writeBytes(path("interlaced.png"), interlaced);
    encodeJpeg(path("progressive.jpg"), 16, 16, gradient(16, 16).rgb, 3, JCS_RGB, JCS_YCbCr, false, true);
    jpeg = readBytes(path("progressive.jpg"));
    patchJpegSize(jpeg, 16000, 16000);
    writeBytes(path("progressive.jpg"), jpeg);
    // A whole 12000 x 12000 picture (412 MiB decoded) is averaged down as it is read.
    writeGreyJpeg(path("large.jpg"), 12000, 12000);

    const auto memory = [&](const char* name) {
        return "make-texture: " + path(name) + ": not enough memory to decode the picture (16000 x 16000 pixels)\n";
    };
    const struct {
        const char* name;
        int status;
        std::string says;
    } cases[] = {
        {"claim.png", 1, "make-texture: " + path("claim.png") + ": Not enough image data\n"},
        {"claim.jpg", 1, "make-texture: " + path("claim.jpg") + ": the file ends before the first row of the picture\n"},
        {"interlaced.png", 1, memory("interlaced.png")},
        {"progressive.jpg", 1, memory("progressive.jpg")},
        {"large.jpg", 0, "wrote " + path("out.bmp") + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ran r = runMakeTexture("--from '" + path(c.name) + "' --out '" + path("out.bmp") + "'", limit);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(r.output, c.says);
    }
}

TEST_F(ImageImport, AJpegCutShortIsDecodedAsFarAsItGoesAndSaysSo)
{
    RgbImage pic = gradient(64, 64);
    writeJpeg(path("whole.jpg"), pic);
    std::vector<uint8_t> bytes = readBytes(path("whole.jpg"));
    size_t scan = 0;   // the start of the pixel data, behind the start-of-scan marker
    for (size_t i = 2; i + 1 < bytes.size() && !scan; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    bytes.resize(scan + (bytes.size() - scan) / 2);
    writeBytes(path("cut.jpg"), bytes);

    RgbImage whole, cut;
    std::string error;
    ASSERT_TRUE(loadImage(path("whole.jpg"), whole, error)) << error;
    EXPECT_FALSE(whole.cutShort);
    ASSERT_TRUE(loadImage(path("cut.jpg"), cut, error)) << error;
    EXPECT_TRUE(cut.cutShort);
    ASSERT_EQ(cut.width, 64);
    ASSERT_EQ(cut.height, 64);
    // The top rows were in the file and come out as they were written.
    double sum = 0;
    for (size_t i = 0; i < 16u * 64 * 3; ++i)
        sum += std::abs(cut.rgb[i] - pic.rgb[i]);
    EXPECT_LT(sum / (16 * 64 * 3), 3.0);

    Ran r = runMakeTexture("--from '" + path("cut.jpg") + "' --out '" + path("out.bmp") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "make-texture: warning: " + path("cut.jpg") + " is cut short; the rest of the picture is filled in\n"
                        "wrote " + path("out.bmp") + "\n");
    EXPECT_TRUE(std::filesystem::exists(path("out.bmp")));
}

TEST_F(ImageImport, AJpegThatEndsBeforeItsFirstRowIsRefused)
{
    writeJpeg(path("whole.jpg"), gradient(64, 64));
    const std::vector<uint8_t> bytes = readBytes(path("whole.jpg"));
    size_t scan = 0;   // the start-of-scan marker
    for (size_t i = 2; i + 1 < bytes.size() && !scan; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    const size_t data = scan + 2 + (bytes[scan + 2] << 8 | bytes[scan + 3]);   // behind the scan's header
    const struct {
        const char* name;
        size_t keep;
    } cases[] = {
        {"no scan data at all", data},
        {"a few bytes of the first row of blocks", data + 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("cut.jpg"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.keep)));
        RgbImage img;
        std::string error;
        EXPECT_FALSE(loadImage(path("cut.jpg"), img, error));
        EXPECT_EQ(error, path("cut.jpg") + ": the file ends before the first row of the picture");
        Ran r = runMakeTexture("--from '" + path("cut.jpg") + "' --out '" + path("out.bmp") + "'");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_FALSE(std::filesystem::exists(path("out.bmp")));
    }
}

// A PNG written with libpng's full interface, in any of its kinds. Its palette: 16 colours;
// with `transparent`, palette entries 0 to 3 have the alphas of PaletteAlpha, and grey level
// 3 is transparent.
constexpr png_byte PaletteAlpha[4] = {0, 90, 180, 255};
png_color paletteColour(int i)
{
    return png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), static_cast<png_byte>(i * i)};
}

void writePngOfKind(const std::string& file, int w, int h, int colourType, int depth, bool interlaced,
                    const std::vector<uint8_t>& bytes, bool transparent)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color colours[16];
        for (int i = 0; i < 16; ++i)
            colours[i] = paletteColour(i);
        png_set_PLTE(png, info, colours, 16);
    }
    if (transparent) {
        png_color_16 grey{};
        grey.gray = 3;
        const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
        png_set_tRNS(png, info, PaletteAlpha, palette ? 4 : 0, palette ? nullptr : &grey);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    const size_t stride = png_get_rowbytes(png, info);
    for (int y = 0; y < h; ++y)
        rows.push_back(const_cast<png_bytep>(&bytes[static_cast<size_t>(y) * stride]));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// What libpng's simplified reading makes of a file as 8-bit RGB.
std::vector<uint8_t> simplifiedRead(const std::string& file)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str()))
        return {};
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
        return {};
    return rgb;
}

double srgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
int linearToSrgb8(double l)
{
    return static_cast<int>(std::lround(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
}

TEST_F(ImageImport, PngsOfEveryKindReadAsRgbWithTransparencyOnBlack)
{
    const int w = 37, h = 23;
    const struct {
        const char* name;
        int type, depth;
        bool interlaced = false, transparent = false;
    } cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8},
        {"rgb, interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"rgb, 16 bits", PNG_COLOR_TYPE_RGB, 16},
        {"grey", PNG_COLOR_TYPE_GRAY, 8},
        {"palette", PNG_COLOR_TYPE_PALETTE, 4},
        {"rgba", PNG_COLOR_TYPE_RGBA, 8},
        {"rgba, interlaced", PNG_COLOR_TYPE_RGBA, 8, true},
        {"rgba, 16 bits", PNG_COLOR_TYPE_RGBA, 16},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey, 4 bits, one level transparent", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"palette, 4 bits, entries transparent", PNG_COLOR_TYPE_PALETTE, 4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool grey = !(c.type & PNG_COLOR_MASK_COLOR), palette = c.type == PNG_COLOR_TYPE_PALETTE;
        const int channels = (palette || grey ? 1 : 3) + ((c.type & PNG_COLOR_MASK_ALPHA) ? 1 : 0);
        const unsigned top = (1u << c.depth) - 1;
        // Every sample of every pixel, then the bytes that hold them.
        std::vector<unsigned> samples(static_cast<size_t>(w) * h * channels);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<unsigned>((i * 2654435761u) >> 7) % (top + 1);
        const size_t stride = (static_cast<size_t>(w) * channels * c.depth + 7) / 8;
        std::vector<uint8_t> bytes(stride * h, 0);
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < w * channels; ++k) {
                const unsigned v = samples[static_cast<size_t>(y) * w * channels + k];
                uint8_t* row = &bytes[stride * y];
                if (c.depth == 16) {
                    row[2 * k] = static_cast<uint8_t>(v >> 8);
                    row[2 * k + 1] = static_cast<uint8_t>(v);
                } else if (c.depth == 8) {
                    row[k] = static_cast<uint8_t>(v);
                } else {
                    row[k / 2] |= static_cast<uint8_t>(v << (k % 2 ? 0 : 4));
                }
            }
        const std::string file = path("kind.png");
        writePngOfKind(file, w, h, c.type, c.depth, c.interlaced, bytes, c.transparent);
        RgbImage img;
        std::string error;
        ASSERT_TRUE(loadImage(file, img, error)) << error;
        ASSERT_EQ(img.rgb.size(), static_cast<size_t>(w) * h * 3);

        const bool alpha = (c.type & PNG_COLOR_MASK_ALPHA) || c.transparent;
        if (!alpha) {
            // As libpng's simplified reading gives it, the 16-bit one taken as linear light.
            EXPECT_TRUE(img.rgb == simplifiedRead(file));
            continue;
        }
        // Composited onto black in linear light: sRGB(linear(colour) x alpha). 16-bit
        // samples without a gamma of their own are linear already.
        int worst = 0;
        for (size_t p = 0; p < static_cast<size_t>(w) * h; ++p) {
            const unsigned* s = &samples[p * channels];
            double colour[3], a = 1;
            if (palette) {
                const png_color e = paletteColour(static_cast<int>(s[0]));
                colour[0] = e.red / 255.0;
                colour[1] = e.green / 255.0;
                colour[2] = e.blue / 255.0;
                a = s[0] < 4 ? PaletteAlpha[s[0]] / 255.0 : 1.0;
            } else {
                for (int k = 0; k < 3; ++k)
                    colour[k] = static_cast<double>(s[grey ? 0 : k]) / top;
                a = channels == 2 || channels == 4 ? static_cast<double>(s[channels - 1]) / top
                    : s[0] == 3                    ? 0.0
                                                   : 1.0;
            }
            for (int k = 0; k < 3; ++k) {
                const double linear = c.depth == 16 ? colour[k] : srgbToLinear(colour[k]);
                const int want = a == 1.0 && c.depth != 16 ? static_cast<int>(std::lround(colour[k] * 255))
                                                           : linearToSrgb8(linear * a);
                worst = std::max(worst, std::abs(img.rgb[p * 3 + k] - want));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(ImageImport, APictureLargerThanTheTextureIsAveragedDownAsItIsRead)
{
    RgbImage pic = gradient(1300, 1000);
    for (size_t i = 0; i < pic.rgb.size(); i += 7)
        pic.rgb[i] = static_cast<uint8_t>(i * 13);   // detail, so that every box counts
    writePng(path("large.png"), pic);
    writeJpeg(path("large.jpg"), pic);
    writePng(path("wide.png"), gradient(2000, 300));   // lower than the texture: kept whole
    const struct {
        const char* name;
        Layout layout;
        bool reduced;
    } cases[] = {
        {"large.png", Layout::Surface, true},
        {"large.jpg", Layout::Whole, true},
        {"wide.png", Layout::Surface, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage whole, read;
        std::string error;
        ASSERT_TRUE(loadImage(path(c.name), whole, error)) << error;
        const Fit fit = textureArea(c.layout);
        ASSERT_TRUE(loadImage(path(c.name), read, error, fit)) << error;
        if (!c.reduced) {
            EXPECT_EQ(read.width, whole.width);
            EXPECT_TRUE(read.rgb == whole.rgb);
            continue;
        }
        ASSERT_EQ(read.width, fit.width);
        ASSERT_EQ(read.height, fit.height);
        EXPECT_TRUE(read.rgb == scaleImage(whole, fit.width, fit.height).rgb) << "the boxes scaleImage averages";
    }
}

TEST_F(ImageImport, CmykAndYcckJpegsBecomeRgb)
{
    // Four 16 x 16 patches of inks (cyan, magenta, yellow, black) and the colours they print.
    const uint8_t inks[4][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {0, 0, 0, 128}, {0, 128, 255, 0}};
    const int printed[4][3] = {{255, 0, 0}, {0, 255, 0}, {127, 127, 127}, {255, 127, 0}};
    const struct {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe;   // Adobe's files hold the inks inverted and say so with their marker
    } cases[] = {
        {"adobe-cmyk.jpg", JCS_CMYK, true},
        {"adobe-ycck.jpg", JCS_YCCK, true},
        {"plain-cmyk.jpg", JCS_CMYK, false},
    };
    for (const auto& c : cases) {
        const int w = 64, h = 16;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k)
                    pixels.push_back(static_cast<uint8_t>(c.adobe ? 255 - inks[x / 16][k] : inks[x / 16][k]));
        encodeJpeg(path(c.name), w, h, pixels, 4, JCS_CMYK, c.stored, c.adobe);

        RgbImage img;
        std::string error;
        ASSERT_TRUE(loadImage(path(c.name), img, error)) << c.name << ": " << error;
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        for (int patch = 0; patch < 4; ++patch)
            for (int ch = 0; ch < 3; ++ch) {
                // The middle of the patch, away from the ringing at its edges.
                double sum = 0;
                for (int y = 4; y < 12; ++y)
                    for (int x = patch * 16 + 4; x < patch * 16 + 12; ++x)
                        sum += img.rgb[(static_cast<size_t>(y) * w + x) * 3 + ch];
                EXPECT_NEAR(sum / 64, printed[patch][ch], 6.0) << c.name << " patch " << patch << " channel " << ch;
            }
    }
}

// The program's command line, run in a fresh folder of its own.
class MakeTextureProgram : public ImageImport {};

TEST_F(MakeTextureProgram, AnswersVersionAndNamesWhatIsWrongWithACommandLineInOneLine)
{
    const std::string see = "; see make-texture --help\n";
    const struct {
        std::string args;
        int status;
        std::string output;
    } cases[] = {
        {"--version", 0, "make-texture " TORUS_PROJECT_VERSION "\n"},
        {"--from ''", 2, "make-texture: --from needs a file name" + see},
        {"--from", 2, "make-texture: --from needs a file name" + see},
        {"--out ''", 2, "make-texture: --out needs a file name" + see},
        {"--whole", 2, "make-texture: --whole needs --from" + see},
        {"--from '' --whole", 2, "make-texture: --from needs a file name" + see},
        {"--bogus", 2, "make-texture: unknown argument --bogus" + see},
    };
    for (const auto& c : cases) {
        Ran r = runMakeTexture("--out '" + path("never.bmp") + "' " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.output, c.output) << c.args;
        EXPECT_FALSE(std::filesystem::exists(path("never.bmp"))) << c.args;
    }
    Ran help = runMakeTexture("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
}

TEST_F(MakeTextureProgram, NeverWritesOverThePictureItReads)
{
    writePng(path("self.png"), gradient(32, 24));
    const std::vector<uint8_t> picture = readBytes(path("self.png"));
    std::filesystem::create_symlink(path("self.png"), path("link.png"));
    std::filesystem::create_hard_link(path("self.png"), path("hard.png"));
    const std::string self = "'" + path("self.png") + "'";
    const struct {
        const char* name;
        std::string args;
        std::string out;
    } cases[] = {
        {"the same name", "--from " + self + " --out " + self, path("self.png")},
        {"another spelling", "--from '" + dir_.string() + "/./self.png' --out " + self, path("self.png")},
        {"a symbolic link", "--from " + self + " --out '" + path("link.png") + "'", path("link.png")},
        {"a hard link", "--from '" + path("hard.png") + "' --out " + self, path("self.png")},
        {"standard input", "--from - --out " + self + " < " + self, path("self.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("self.png"), picture);   // in place: the links stay
        Ran r = runMakeTexture(c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_EQ(r.output, "make-texture: --out " + c.out + " is the picture --from reads: it would be replaced; see "
                            "make-texture --help\n");
        EXPECT_TRUE(readBytes(path("self.png")) == picture) << "the picture is kept";
    }
}

TEST_F(MakeTextureProgram, APictureIsReadOnceSoAPipeWillDo)
{
    writePng(path("pic.png"), gradient(48, 40));
    Ran plain = runMakeTexture("--from '" + path("pic.png") + "' --out '" + path("plain.bmp") + "'");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string pic = "'" + path("pic.png") + "'";
    const struct {
        const char* name;
        std::string before, args;
    } cases[] = {
        {"- for standard input", "cat " + pic + " |", "--from -"},
        {"/dev/stdin", "cat " + pic + " |", "--from /dev/stdin"},
        // Opened a second time, a named pipe would wait for a writer that never comes.
        {"a named pipe", "(cat " + pic + " > '" + path("fifo") + "' &) && timeout 20", "--from '" + path("fifo") + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path("out.bmp"));
        Ran r = runMakeTexture(c.args + " --out '" + path("out.bmp") + "'", c.before);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(readBytes(path("out.bmp")) == readBytes(path("plain.bmp")));
    }
}

// What is left where a texture cannot be written: the file that was there, untouched, or
// nothing; never a part of the new one, nor a temporary file beside it.
TEST_F(MakeTextureProgram, AFailedWriteLeavesWhatWasThere)
{
    torussim::test::FullDisk disk(200 * 1024);
    const std::string onDisk = (disk.path() / "texture.bmp").string();
    const std::vector<uint8_t> old(100 * 1024, 0x5A);   // a small file of the user's
    const struct {
        const char* name;
        std::string out;
        bool oldFile;     // the folder holds the user's file before
        std::string why;
        std::string before;
    } cases[] = {
        {"a full disk, a file there", onDisk, true, disk.reason(), disk.before()},
        {"a full disk, nothing there", onDisk, false, disk.reason(), disk.before()},
        {"a full device", "/dev/full", false, "No space left on device", ""},
        {"no such folder", path("none") + "/texture.bmp", false, "No such file or directory", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : std::filesystem::directory_iterator(disk.path()))
            std::filesystem::remove(e.path());
        if (c.oldFile)
            writeBytes(onDisk, old);
        Ran r = runMakeTexture("--out '" + c.out + "'", c.before);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output, "make-texture: cannot write " + c.out + ": " + c.why + "\n");
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(disk.path()))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, c.oldFile ? std::vector<std::string>{"texture.bmp"} : std::vector<std::string>{});
        if (c.oldFile) {
            EXPECT_TRUE(readBytes(onDisk) == old) << "the user's file is kept";
        }
    }
}

} // namespace
} // namespace texture
