/*
 * Decodes PNG files with libpng and describes the first way in which two decoded pictures differ.
 * readPng owns the file and the libpng structures, and decode fills the image; a libpng error
 * jumps out of decode and comes back as text. compareImages goes from size and format through
 * palette and transparency to the pixels, since pixel bytes can only be matched up once the
 * layouts agree.
 */
#include "tests/tools/png_compare.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace pngcheck {

namespace {

// libpng gets a pointer to this as its error pointer, which is how onError finds where to leave
// the message.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    std::string error;
};

void onError(png_structp png, png_const_charp message)
{
    static_cast<ReadState*>(png_get_error_ptr(png))->error = message;
    // libpng requires that an error handler does not return; the jump lands at the setjmp in
    // decode.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything that libpng may leave by longjmp lives in the caller's frame, so no object
// of this frame is modified between setjmp and the jump.
bool decode(ReadState* state, PngImage* image, std::vector<png_bytep>* rows)
{
    png_structp png = state->png;
    png_infop info = state->info;
    // setjmp gives 0 on the first pass and nonzero after an error, when the image may be only
    // partly filled.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, state->file);
    png_read_info(png, info);
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    image->bitDepth = png_get_bit_depth(png, info);
    image->colourType = png_get_color_type(png, info);

    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE)
        for (int i = 0; i < count; ++i)
            image->palette.insert(image->palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    png_bytep alpha = nullptr;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &count, &key) & PNG_INFO_tRNS) {
        if (image->colourType == PNG_COLOR_TYPE_PALETTE) {
            image->transparency.assign(alpha, alpha + count);
        } else {
            // The key colour is stored as four 16-bit values, high byte first, so 258 becomes the
            // bytes 1, 2.
            for (png_uint_16 v : {key->gray, key->red, key->green, key->blue})
                image->transparency.insert(image->transparency.end(), {uint8_t(v >> 8), uint8_t(v)});
        }
    }

    // Samples of fewer than 8 bits are spread to one byte each; values are not rescaled.
    png_set_packing(png);
    png_set_interlace_handling(png);
    // The transformations must be set before this call, and the row size read after it: 10 one-bit
    // samples take 2 bytes packed but 10 once spread.
    png_read_update_info(png, info);
    image->rowBytes = png_get_rowbytes(png, info);
    image->pixels.resize(image->rowBytes * image->height);
    rows->resize(image->height);
    // The row pointers lead into pixels, which must not be resized from here on.
    for (uint32_t y = 0; y < image->height; ++y)
        (*rows)[y] = image->pixels.data() + size_t{y} * image->rowBytes;
    png_read_image(png, rows->data());
    // Reading on to the end chunk makes a file cut short after its pixel data an error too.
    png_read_end(png, nullptr);
    return true;
}

std::string hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

} // namespace

std::string readPng(const std::string& path, PngImage& image)
{
    // decode appends to the palette, so an image used before must be emptied first.
    image = PngImage{};
    ReadState state;
    state.file = std::fopen(path.c_str(), "rb");
    if (!state.file)
        return "cannot open " + path;
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, state.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(state.file);
        return path + " is not a PNG file";
    }
    // libpng is not told that 8 bytes were read, so it must find the signature again at the start.
    std::rewind(state.file);
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    state.info = state.png ? png_create_info_struct(state.png) : nullptr;
    std::vector<png_bytep> rows;
    bool ok = state.info && decode(&state, &image, &rows);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    std::fclose(state.file);
    if (ok)
        return "";
    return path + ": " + (state.error.empty() ? std::string("libpng failed") : state.error);
}

std::string compareImages(const PngImage& a, const PngImage& b)
{
    std::ostringstream out;
    if (a.width != b.width || a.height != b.height) {
        out << "size " << a.width << " x " << a.height << " against " << b.width << " x " << b.height;
        return out.str();
    }
    if (a.colourType != b.colourType || a.bitDepth != b.bitDepth) {
        out << "colour type " << a.colourType << " at " << a.bitDepth << " bits against " << b.colourType
            << " at " << b.bitDepth << " bits";
        return out.str();
    }
    if (a.palette != b.palette) {
        // n counts the entries both palettes have, at three bytes each. If all of those match, the
        // palettes can differ only in length.
        size_t n = std::min(a.palette.size(), b.palette.size()) / 3, i = 0;
        while (i < n && std::equal(&a.palette[3 * i], &a.palette[3 * i] + 3, &b.palette[3 * i]))
            ++i;
        if (i == n)
            out << "palette of " << a.palette.size() / 3 << " entries against " << b.palette.size() / 3;
        else
            out << "palette entry " << i << " is " << hex(&a.palette[3 * i], 3) << " against "
                << hex(&b.palette[3 * i], 3);
        return out.str();
    }
    if (a.transparency != b.transparency)
        return "transparency differs";
    if (a.rowBytes != b.rowBytes || a.pixels.size() != b.pixels.size())
        return "row layout differs";
    // The width test also keeps the division below from dividing by zero.
    if (a.width == 0 || a.pixels == b.pixels)
        return "";

    // Whole bytes per pixel, since small samples were spread on reading: an 8-bit RGB row of 100
    // pixels has 300 bytes, which gives 3.
    const size_t pixelBytes = a.rowBytes / a.width;
    size_t differing = 0, firstX = 0, firstY = 0;
    for (size_t y = 0; y < a.height; ++y) {
        const uint8_t* pa = &a.pixels[y * a.rowBytes];
        const uint8_t* pb = &b.pixels[y * b.rowBytes];
        for (size_t x = 0; x < a.width; ++x, pa += pixelBytes, pb += pixelBytes) {
            if (std::equal(pa, pa + pixelBytes, pb))
                continue;
            // Only the first difference sets the position, but the scan goes on to count the rest.
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    const size_t at = firstY * a.rowBytes + firstX * pixelBytes;
    out << differing << " pixel" << (differing == 1 ? "" : "s") << " differ; the first at x " << firstX << ", y "
        << firstY << " is " << hex(&a.pixels[at], pixelBytes) << " against " << hex(&b.pixels[at], pixelBytes);
    return out.str();
}

} // namespace pngcheck
