/*
 * Reads a user's picture and turns it into the indexed texture. loadImage looks at the first bytes
 * and passes the path to loadPng or loadJpeg, which fill an RgbImage; textureFromImage then scales
 * that to 640 x 480 RGB with scaleImage, adds the wall if asked, and hands it to quantise, which
 * picks the palette and puts the reserved entries in place. Failures travel as false plus a text
 * in `error`. Memory shortage in the decoders is reported that way too, while in scaling and
 * quantising std::bad_alloc passes through to the caller.
 */
#include "apps/make-texture/image_import.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <libimagequant.h>
#include <png.h>

#include "apps/make-texture/default_texture.h"

namespace texture {

namespace {

// Checked on the header's claim, before a byte of the picture is allocated.
bool withinLimit(unsigned long width, unsigned long height)
{
    // The limit itself is taken: 16384 passes and 16385 does not. The later casts of both sides to
    // int rely on this check.
    return width <= static_cast<unsigned long>(MaxPictureSide) && height <= static_cast<unsigned long>(MaxPictureSide);
}

// The reason a picture of this size is refused, or empty when it is taken.
std::string sizeProblem(const std::string& path, unsigned long width, unsigned long height)
{
    if (withinLimit(width, height))
        return {};
    return path + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; make-texture takes at most " + std::to_string(MaxPictureSide) + " on a side";
}

std::string noMemory(const std::string& path, unsigned long width, unsigned long height)
{
    return path + ": not enough memory to decode the picture (" + std::to_string(width) + " x " +
           std::to_string(height) + " pixels)";
}

bool loadPng(const std::string& path, RgbImage& image, std::string& error)
{
    // libpng's simplified reader expects a zeroed structure with the version filled in before the
    // first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": " + png.message;
        return false;
    }
    // The format has to be chosen between begin and finish. It makes libpng deliver three 8-bit
    // components whatever the file holds, so the buffer is width x height x 3.
    png.format = PNG_FORMAT_RGB;
    error = sizeProblem(path, png.width, png.height);
    if (!error.empty()) {
        // Until png_image_finish_read has run, the reader's state is still allocated, so each
        // early return has to release it.
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // Caught here rather than in the caller so that the message can name the size and the libpng
    // state is released.
    try {
        image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    } catch (const std::bad_alloc&) {
        error = noMemory(path, png.width, png.height);
        png_image_free(&png);
        return false;
    }
    // Without a background colour libpng blends transparent pixels onto what the buffer already
    // holds. The resize zero-fills new bytes, so in a fresh image they blend towards black.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// libjpeg reports fatal errors through a callback that must not return.
struct JpegError {
    // Has to stay the first member: libjpeg knows only the address of `mgr`, and the callbacks
    // cast that address back to JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool cutShort;
};

void jpegFail(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // Lands in the setjmp branch of decodeJpeg, whose frame still holds `err`. The text is
    // formatted first because that branch copies it out.
    std::longjmp(err->jump, 1);
}

// Warnings are not errors and print nothing; the one that matters is the end of the file
// inside the picture, where the decoder fills in the rest.
void jpegWarning(j_common_ptr cinfo, int level)
{
    // libjpeg passes -1 for a warning and 0 or more for trace output.
    if (level >= 0)
        return;   // trace messages
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    ++err->mgr.num_warnings;
    // The flag only ever gets set, so a later warning of another kind does not clear it.
    err->cutShort |= err->mgr.msg_code == JWRN_JPEG_EOF;
}

// A row of inks as libjpeg hands them over, as RGB. Adobe's programs store the inks
// inverted (255 is no ink) and mark their files with an Adobe marker; other writers store
// them as they are.
void inksToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool inverted)
{
    for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        int paper = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            int light = inverted ? cmyk[c] : 255 - cmyk[c];
            // Light left by the ink times light left by black, rounded to nearest by the 127.
            // Stored inverted, 200 with black 128 gives (25600 + 127) / 255 = 100; stored plainly,
            // the same colour is 55 with black 127 and gives 100 too.
            rgb[c] = static_cast<uint8_t>((light * paper + 127) / 255);
        }
    }
}

// What decodeJpeg hands back; plain data, so that it may live across the setjmp.
struct JpegPicture {
    enum Outcome { Decoded, Failed, TooLarge, NoMemory } outcome = Failed;
    unsigned long width = 0, height = 0;
    // Non-null after decodeJpeg only when the outcome is Decoded; the caller then owns it and has
    // to free it.
    uint8_t* pixels = nullptr;   // malloc'ed, width x height x 3
    bool cutShort = false;
    char message[JMSG_LENGTH_MAX] = "";
};

// Kept apart from loadJpeg so that no object with a destructor lives across the setjmp.
void decodeJpeg(FILE* f, JpegPicture& pic)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    // jpeg_std_error fills in the whole table of handlers, so the two replacements have to come
    // after it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegWarning;
    err.cutShort = false;
    // Reached a second time through jpegFail. `pic` belongs to the caller, so a `pixels` pointer
    // stored after the setjmp is still valid here and can be freed; a changed local variable would
    // not be dependable.
    if (setjmp(err.jump)) {
        pic.outcome = err.mgr.msg_code == JERR_OUT_OF_MEMORY ? JpegPicture::NoMemory : JpegPicture::Failed;
        std::strcpy(pic.message, err.message);
        jpeg_destroy_decompress(&cinfo);
        std::free(pic.pixels);
        pic.pixels = nullptr;
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    pic.width = cinfo.image_width;
    pic.height = cinfo.image_height;
    // The size is known once the header is read, and nothing of picture size has been allocated
    // yet.
    if (!withinLimit(pic.width, pic.height)) {
        pic.outcome = JpegPicture::TooLarge;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    // libjpeg turns YCCK into CMYK but neither into RGB: that is done here, row by row.
    const bool inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // jpeg_read_header sets a default output space and jpeg_start_decompress acts on it, so the
    // choice has to be made between the two.
    cinfo.out_color_space = inks ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
    // malloc rather than a vector, because a longjmp out of libjpeg would skip the destructor.
    pic.pixels = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
    if (!pic.pixels) {
        pic.outcome = JpegPicture::NoMemory;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    // Ink rows have four bytes per pixel and do not fit the three-byte rows of the result, so they
    // pass through this one-row buffer. It comes from libjpeg's image pool and goes away with the
    // decoder; nothing here frees it.
    JSAMPARRAY inkRow = inks ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                          cinfo.output_width * 4, 1)
                             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline; inksToRgb
        // still needs the old row.
        JSAMPROW row = pic.pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, inks ? inkRow : &row, 1);
        if (inks)
            inksToRgb(inkRow[0], row, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Copied after jpeg_finish_decompress, which reads on to the end marker and can itself raise
    // the end-of-file warning.
    pic.cutShort = err.cutShort;
    pic.outcome = JpegPicture::Decoded;
}

bool loadJpeg(const std::string& path, RgbImage& image, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    JpegPicture pic;
    decodeJpeg(f, pic);
    std::fclose(f);
    switch (pic.outcome) {
    case JpegPicture::Decoded:
        break;
    case JpegPicture::TooLarge:
        error = sizeProblem(path, pic.width, pic.height);
        return false;
    case JpegPicture::NoMemory:
        error = noMemory(path, pic.width, pic.height);
        return false;
    case JpegPicture::Failed:
        error = path + ": " + pic.message;
        return false;
    }
    image.width = static_cast<int>(pic.width);
    image.height = static_cast<int>(pic.height);
    image.cutShort = pic.cutShort;
    // A flag instead of a return in the handler, so that the malloc'ed pixels are freed on both
    // paths.
    bool copied = true;
    try {
        image.rgb.assign(pic.pixels, pic.pixels + static_cast<size_t>(image.width) * image.height * 3);
    } catch (const std::bad_alloc&) {
        error = noMemory(path, pic.width, pic.height);
        copied = false;
    }
    std::free(pic.pixels);
    return copied;
}

// libimagequant objects, released in any case.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <typename T>
using Liq = std::unique_ptr<T, LiqDeleter>;

// Keeps every stepPixels-th pixel of every stepPixels-th row, scaled to the given brightness and
// opaque: 200 at 60 percent becomes 120. The sides come out rounded up, and quantise computes the
// layer sizes by the same rule.
std::vector<uint8_t> toRgba(const RgbImage& img, int brightnessPercent, int stepPixels)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height; y += stepPixels)
        for (int x = 0; x < img.width; x += stepPixels) {
            const uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
            for (int c = 0; c < 3; ++c)
                out.push_back(static_cast<uint8_t>(p[c] * brightnessPercent / 100));
            out.push_back(255);
        }
    return out;
}

// Distance is the sum of the three component differences, at most 765. On a tie the lower index
// wins.
int nearestEntry(const liq_palette* pal, Rgb c)
{
    int best = 0, bestDist = 1 << 30;
    for (unsigned i = 0; i < pal->count; ++i) {
        const liq_color& e = pal->entries[i];
        int d = std::abs(e.r - c.r) + std::abs(e.g - c.g) + std::abs(e.b - c.b);
        if (d < bestDist) {
            best = static_cast<int>(i);
            bestDist = d;
        }
    }
    return best;
}

// Quantises a full 640 x 480 picture.
bool quantise(const RgbImage& full, IndexedImage& out, std::string& error)
{
    Liq<liq_attr> attr(liq_attr_create());
    // Entry 255 is reserved for a repeat of black: 255 colours, two of them fixed.
    liq_set_max_colors(attr.get(), Colours - 1);
    // A minimum of 0 means the quantiser does not refuse a picture because the result would be
    // poor.
    liq_set_quality(attr.get(), 0, 100);

    // The picture itself, plus smaller darkened copies: the viewer shades every colour down
    // towards black, and the palette needs those darker colours too.
    struct Layer {
        // libimagequant keeps a pointer to these bytes instead of a copy, so they must stay
        // unchanged while `image` exists. `image` is declared last and is therefore destroyed
        // first.
        std::vector<uint8_t> rgba;
        int width, height;
        Liq<liq_image> image;
    };
    Layer layers[3];
    const int brightness[3] = {100, 60, 30};
    // The dark copies are 320 x 240, so each weighs a quarter of the full picture in the histogram
    // and the original colours keep the most influence.
    const int step[3] = {1, 2, 2};
    Liq<liq_histogram> hist(liq_histogram_create(attr.get()));
    for (int i = 0; i < 3; ++i) {
        Layer& l = layers[i];
        l.rgba = toRgba(full, brightness[i], step[i]);
        l.width = (full.width + step[i] - 1) / step[i];
        l.height = (full.height + step[i] - 1) / step[i];
        l.image.reset(liq_image_create_rgba(attr.get(), l.rgba.data(), l.width, l.height, 0));
        if (!l.image || liq_histogram_add_image(hist.get(), attr.get(), l.image.get()) != LIQ_OK) {
            error = "cannot quantise the picture";
            return false;
        }
    }
    for (Rgb c : {Black, LightGrey})
        liq_histogram_add_fixed_color(hist.get(), liq_color{c.r, c.g, c.b, 255}, 0);

    liq_result* raw = nullptr;
    if (liq_histogram_quantize(hist.get(), attr.get(), &raw) != LIQ_OK) {
        error = "cannot quantise the picture";
        return false;
    }
    Liq<liq_result> result(raw);
    liq_set_dithering_level(result.get(), 0.5f);
    std::vector<uint8_t> indices(static_cast<size_t>(Width) * Height);
    // Only the full-brightness layer is remapped; the darker ones just shape the palette. The
    // dithering level has to be set before this call.
    if (liq_write_remapped_image(result.get(), layers[0].image.get(), indices.data(), indices.size()) != LIQ_OK) {
        error = "cannot remap the picture";
        return false;
    }
    // Fetched after the remapping, which may still refine the palette.
    const liq_palette* pal = liq_get_palette(result.get());

    // Black goes to entry 0 and the light grey to entry 7; the rest fill 1..6 and 8..254;
    // unused entries and entry 255 repeat black.
    int black = nearestEntry(pal, Black), grey = nearestEntry(pal, LightGrey);
    // Maps the quantiser's index to the texture's entry, so that the pixels can follow their
    // colours to the new places.
    std::vector<uint8_t> remap(pal->count, 0);
    out.palette.fill(Black);
    int next = 1;
    for (unsigned i = 0; i < pal->count; ++i) {
        int entry;
        if (static_cast<int>(i) == black)
            entry = PanelBackground;
        else if (static_cast<int>(i) == grey)
            entry = PanelForeground;
        else {
            if (next == PanelForeground)
                ++next;
            // With black at index 0 and grey at 1, indices 2 to 7 get entries 1 to 6 and index 8
            // gets 8. At most 253 other colours remain: six fill 1 to 6 and 247 fill 8 to 254, so
            // 255 is not reached.
            entry = next++;
        }
        remap[i] = static_cast<uint8_t>(entry);
        const liq_color& e = pal->entries[i];
        out.palette[entry] = Rgb{e.r, e.g, e.b};
    }
    // Written again as exact values, since the quantiser's nearest colours may be slightly off.
    out.palette[PanelBackground] = Black;
    out.palette[PanelForeground] = LightGrey;
    out.palette[ShadowMark] = Black;
    // `out.pixels` must still have its initial size of Width x Height, the same as `indices`.
    for (size_t i = 0; i < indices.size(); ++i)
        out.pixels[i] = remap[indices[i]];
    return true;
}

} // namespace

bool loadImage(const std::string& path, RgbImage& image, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t sig[8] = {};
    // The file is opened here just for its signature; the loaders open the path again themselves.
    // `n` guards against files shorter than a signature.
    size_t n = std::fread(sig, 1, sizeof sig, f);
    std::fclose(f);
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool ok;
    if (n == 8 && std::memcmp(sig, pngSig, 8) == 0)
        ok = loadPng(path, image, error);
    else if (n >= 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF)
        ok = loadJpeg(path, image, error);
    else {
        error = path + ": not a PNG or JPEG file";
        return false;
    }
    // scaleImage relies on this: with a side of 0 there would be no source pixel to read.
    if (ok && (image.width <= 0 || image.height <= 0)) {
        error = path + ": the picture is empty";
        return false;
    }
    return ok;
}

RgbImage scaleImage(const RgbImage& src, int width, int height)
{
    RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    // Source pixels per target pixel: 1280 columns scaled to 640 give 2.0.
    const double sx = static_cast<double>(src.width) / width, sy = static_cast<double>(src.height) / height;
    auto at = [&](int x, int y, int c) {
        return static_cast<double>(src.rgb[(static_cast<size_t>(y) * src.width + x) * 3 + c]);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* d = &out.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Averaging needs both directions to shrink or stay. A 1280 x 300 picture scaled to
            // 640 x 480 has ratios 2.0 and 0.625 and is interpolated in both.
            if (sx >= 1.0 && sy >= 1.0) {
                // Average the source pixels whose centres fall in the target pixel's area.
                int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
                // Both ends are truncated, so one block ends where the next begins. With 1000
                // source columns for 640 the ratio is 1.5625: target 0 takes column 0, target 1
                // columns 1 and 2, target 2 column 3.
                int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
                x1 = std::min(x1, src.width);
                y1 = std::min(y1, src.height);
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int yy = y0; yy < y1; ++yy)
                        for (int xx = x0; xx < x1; ++xx)
                            sum += at(xx, yy, c);
                    d[c] = static_cast<uint8_t>(std::lround(sum / ((x1 - x0) * (y1 - y0))));
                }
            } else {
                // Bilinear between the four nearest source pixels.
                double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, src.width - 1.0);
                // The halves align pixel centres. From 240 to 480 rows, row 0 gives -0.25, clamped
                // to 0, and row 1 gives 0.25, three parts of source row 0 and one of row 1.
                double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, src.height - 1.0);
                int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                // In the last column or row the neighbour is the pixel itself, which keeps the
                // reads inside the picture.
                int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
                double ax = fx - x0, ay = fy - y0;
                for (int c = 0; c < 3; ++c) {
                    double top = at(x0, y0, c) * (1 - ax) + at(x1, y0, c) * ax;
                    double bottom = at(x0, y1, c) * (1 - ax) + at(x1, y1, c) * ax;
                    d[c] = static_cast<uint8_t>(std::lround(top * (1 - ay) + bottom * ay));
                }
            }
        }
    }
    return out;
}

bool textureFromImage(const RgbImage& picture, Layout layout, IndexedImage& out, std::string& error)
{
    RgbImage full;
    if (layout == Layout::Whole) {
        full = scaleImage(picture, Width, Height);
    } else {
        // The picture over the surface rows, the built-in wall below them.
        RgbImage top = scaleImage(picture, Width, SurfaceRows);
        IndexedImage wall = makeDefaultTexture();
        full.width = Width;
        full.height = Height;
        full.rgb = top.rgb;
        // Both images are Width wide, so the picture's rows keep their offsets and the resize only
        // adds the rows below.
        full.rgb.resize(static_cast<size_t>(Width) * Height * 3);
        for (int y = SurfaceRows; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                // The wall is taken as colours, not indices, because its indices belong to the
                // built-in palette. It is then quantised with the picture and shares the same 255
                // colours.
                Rgb c = wall.palette[wall.pixels[y * Width + x]];
                uint8_t* d = &full.rgb[(static_cast<size_t>(y) * Width + x) * 3];
                d[0] = c.r;
                d[1] = c.g;
                d[2] = c.b;
            }
    }
    return quantise(full, out, error);
}

} // namespace texture
