/*
 * Turns a picture in memory into a PNG and a PNG back into pixels, by way of libpng. A Surface
 * only borrows its pixel memory: displayed and screen fill one from the simulated display or the
 * run-time's own state, and the pixels must stay alive until it has been used. writePng checks the
 * surface, opens the output, has encode produce the data and commits the file once that has
 * succeeded. libpng leaves a fatal error by a jump, so what needs a destructor is set up outside
 * encode.
 */
#include "session/pictures/screenshot.h"

#include "session/files/whole_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/base/dseg.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/pixel_format.h"

namespace screenshot {

namespace {

struct File {
    FILE* f;
    // Closes the input on whichever return readPng takes; the test is for a failed fopen, since
    // fclose must not be given a null pointer.
    ~File()
    {
        if (f)
            std::fclose(f);
    }
};

} // namespace

uint32_t rgbAt(const Surface& s, uint32_t x, uint32_t y)
{
    // stride counts bytes and may exceed the visible width, so lines are stepped by it, while x is
    // scaled by the pixel size: at 16 bits, x = 10 reads bytes 20 and 21. x and y must lie inside
    // the surface.
    const uint8_t* p = s.pixels + y * s.stride;
    switch (s.bitsPerPixel) {
    case 8:
        return s.palette[p[x]] & 0xFFFFFF;
    case 16:
        return rt::expand565(rt::loadAs<uint16_t>(p + 2 * x));
    default:
        return rt::expand8888(rt::load32(p + 4 * x));
    }
}

Surface displayed(const rt::SimFramebuffer& fb)
{
    Surface s;
    s.pixels = fb.shown();
    s.width = fb.displayWidth();
    s.height = fb.displayHeight();
    s.stride = fb.fix().line_length;
    s.bitsPerPixel = fb.var().bits_per_pixel;
    // The high byte of each component is kept: red 0xFFFF, green 0x8000 and blue 0 give 0xFF8000.
    for (int i = 0; i < 256; ++i)
        s.palette[i] = (uint32_t(fb.red[i] >> 8) << 16) | (uint32_t(fb.green[i] >> 8) << 8) | uint32_t(fb.blue[i] >> 8);
    return s;
}

Surface screen()
{
    const rt::Dseg& d = rt::dseg;
    Surface s;
    s.pixels = d.framebuf;
    // A size that is not positive becomes 0, because a negative one would turn into a huge
    // unsigned number; writePng then refuses the surface as having no picture.
    s.width = d.scrwidth > 0 ? static_cast<uint32_t>(d.scrwidth) : 0;
    s.height = d.scrheight > 0 ? static_cast<uint32_t>(d.scrheight) : 0;
    s.bitsPerPixel = static_cast<uint32_t>(rt::bytesPerPixel(d.scrdepth) * 8);
    // Lines follow each other without padding: 640 pixels at 16 bits make 1280 bytes. bitsPerPixel
    // has to be set before this.
    s.stride = size_t{s.width} * (s.bitsPerPixel / 8);
    for (int i = 0; i < 256; ++i)
        s.palette[i] = d.palette[i] & 0xFFFFFF;
    return s;
}

namespace {

// libpng's fatal errors: its message, and back to writePng.
struct PngWrite {
    // Valid only until encode, which sets it, returns.
    std::jmp_buf jump;
    std::string message;
    outfiles::WholeFile* file;
};

[[noreturn]] void pngFailed(png_structp png, png_const_charp message)
{
    // libpng requires that its error function does not return. The message is copied before the
    // jump, so that writePng can still report it once the png struct is gone.
    auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    w->message = message;
    std::longjmp(w->jump, 1);
}

void pngWarned(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, size_t size)
{
    auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    // A failed write is raised as a libpng error, which leaves the encoder at once through
    // pngFailed.
    if (!w->file->write(data, size))
        png_error(png, "write failed");
}

// Does nothing, but has to exist: given a null flush function, libpng would use its default one,
// which takes the I/O pointer for a FILE.
void pngFlush(png_structp) {}

// The rows of the surface as PNG rows: kept apart so that nothing with a destructor lives
// across the setjmp.
bool encode(png_structp png, png_infop info, const Surface& s, uint8_t* row, PngWrite& w)
{
    // Gives 0 when first called and 1 when pngFailed jumps back, so an error in any call below
    // ends as a false result.
    if (setjmp(w.jump))
        return false;
    png_set_write_fn(png, &w, pngWrite, pngFlush);
    const bool indexed = s.bitsPerPixel == 8;
    png_set_IHDR(png, info, s.width, s.height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (indexed) {
        for (int i = 0; i < 256; ++i)
            colours[i] = png_color{static_cast<png_byte>(s.palette[i] >> 16), static_cast<png_byte>(s.palette[i] >> 8),
                                   static_cast<png_byte>(s.palette[i])};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < s.height; ++y) {
        if (indexed) {
            // Exactly width bytes are copied, which keeps the padding of the stride out of the
            // PNG.
            std::memcpy(row, s.pixels + y * s.stride, s.width);
        } else {
            for (uint32_t x = 0; x < s.width; ++x) {
                // rgbAt brings both deeper formats to one layout, and PNG wants red first:
                // 0xFF8000 is stored as FF, 80, 00.
                uint32_t c = rgbAt(s, x, y);
                row[3 * x] = static_cast<uint8_t>(c >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c);
            }
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool writePng(const std::string& path, const Surface& s, std::string& why)
{
    if (!s.pixels || s.width == 0 || s.height == 0 ||
        (s.bitsPerPixel != 8 && s.bitsPerPixel != 16 && s.bitsPerPixel != 32)) {
        why = "cannot write " + path + ": the screen has no picture (" + std::to_string(s.width) + " x " +
              std::to_string(s.height) + " at " + std::to_string(s.bitsPerPixel) + " bits)";
        return false;
    }
    outfiles::WholeFile file(path);
    if (!file.open()) {
        why = file.why();
        return false;
    }
    PngWrite w{};
    w.file = &file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One output line, with one byte a pixel for indices and three for RGB. It is owned here
    // because a jump out of encode would skip a destructor there.
    std::vector<uint8_t> row(size_t{s.width} * (s.bitsPerPixel == 8 ? 1 : 3));
    const bool encoded = info && encode(png, info, s, row.data(), w);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (encoded && file.commit())
        return true;
    // The file's own reason comes first, since libpng would only say that a write failed. Without
    // an info struct nothing was encoded, so there is no libpng message to pass on.
    why = file.failed() ? file.why() : "cannot write " + path + ": " + (info ? w.message : "out of memory");
    file.abandon();
    return false;
}

bool writePng(const std::string& path, const Surface& s)
{
    std::string why;
    return writePng(path, s, why);
}

bool readPng(const std::string& path, Image& image)
{
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.f)
        return false;
    // With no handlers given, libpng prints its errors to stderr and jumps to png_jmpbuf, which is
    // set below before the first read.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // Accepts the two layouts that writePng produces. Grey, alpha and 16-bit images are refused,
    // because the buffer sizes below count on 1 or 3 bytes a pixel.
    if (png_get_bit_depth(png, info) != 8 || (type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_RGB)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image.indexed = type == PNG_COLOR_TYPE_PALETTE;
    const size_t bpp = image.indexed ? 1 : 3;
    pixels.resize(size_t{image.width} * image.height * bpp);
    rows.resize(image.height);
    // The rows point into one block, so pixels must not be resized before png_read_image is done.
    // In an RGB image 100 wide, row 2 starts at byte 2 x 100 x 3 = 600.
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = pixels.data() + size_t{y} * image.width * bpp;
    png_read_image(png, rows.data());
    image.palette.clear();
    image.indices.clear();
    image.rgb.clear();
    if (image.indexed) {
        png_colorp colours = nullptr;
        int n = 0;
        png_get_PLTE(png, info, &colours, &n);
        // A PNG palette may hold fewer than 256 colours, and this one belongs to libpng, so it is
        // copied before the structs are destroyed.
        for (int i = 0; i < n; ++i)
            image.palette.push_back((uint32_t{colours[i].red} << 16) | (uint32_t{colours[i].green} << 8) | colours[i].blue);
        image.indices = std::move(pixels);
    } else {
        image.rgb.resize(size_t{image.width} * image.height);
        for (size_t i = 0; i < image.rgb.size(); ++i)
            image.rgb[i] = (uint32_t{pixels[3 * i]} << 16) | (uint32_t{pixels[3 * i + 1]} << 8) | pixels[3 * i + 2];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace screenshot
