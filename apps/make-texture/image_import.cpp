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

#include "session/viewer/default_texture.h"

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
std::string sizeProblem(const std::string& name, unsigned long width, unsigned long height)
{
    if (withinLimit(width, height))
        return {};
    return name + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; make-texture takes at most " + std::to_string(MaxPictureSide) + " on a side";
}

std::string noMemory(const std::string& name, unsigned long width, unsigned long height)
{
    return name + ": not enough memory to decode the picture (" + std::to_string(width) + " x " +
           std::to_string(height) + " pixels)";
}

// The source pixels that target pixel `i` averages when `step` source pixels (at least one)
// make one target pixel: those whose left or top edge falls in its area.
struct Span {
    int first, end;
};
Span boxSpan(int i, double step, int limit)
{
    const int first = static_cast<int>(i * step);
    return {first, std::min(std::max(first + 1, static_cast<int>((i + 1) * step)), limit)};
}

uint8_t boxAverage(uint64_t sum, int count) { return static_cast<uint8_t>(std::lround(static_cast<double>(sum) / count)); }

// Where a decoder puts the picture's rows, top first. A picture that is larger than `fit` on
// both sides is averaged down to `fit` as the rows come (the boxes scaleImage averages), so
// only that much of it is ever held; any other is kept whole.
class RowSink {
public:
    // False when the memory for it cannot be had.
    bool begin(int width, int height, Fit fit)
    {
        width_ = width;
        height_ = height;
        reduce_ = fit.width > 0 && fit.height > 0 && width >= fit.width && height >= fit.height;
        try {
            if (!reduce_) {
                picture_.resize(static_cast<size_t>(width) * height * 3);
                return true;
            }
            fit_ = fit;
            const double sx = static_cast<double>(width) / fit.width, sy = static_cast<double>(height) / fit.height;
            for (int x = 0; x < fit.width; ++x)
                columns_.push_back(boxSpan(x, sx, width));
            for (int y = 0; y < fit.height; ++y)
                rows_.push_back(boxSpan(y, sy, height));
            picture_.resize(static_cast<size_t>(fit.width) * fit.height * 3);
            sums_.assign(static_cast<size_t>(fit.width) * 3, 0);
            line_.resize(static_cast<size_t>(width) * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Where row `rowsDone()` goes: width x 3 bytes.
    uint8_t* row() { return reduce_ ? line_.data() : picture_.data() + static_cast<size_t>(next_) * width_ * 3; }
    void rowDone()
    {
        if (reduce_)
            addToBoxes();
        ++next_;
    }
    int rowsDone() const { return next_; }
    // The picture, or its reduction; the sink is empty afterwards.
    void finish(RgbImage& out)
    {
        out.width = reduce_ ? fit_.width : width_;
        out.height = reduce_ ? fit_.height : height_;
        out.rgb = std::move(picture_);
    }

private:
    void addToBoxes()
    {
        while (box_ < rows_.size() && next_ >= rows_[box_].end)
            ++box_;
        if (box_ == rows_.size() || next_ < rows_[box_].first)
            return;   // a row no box covers
        for (size_t x = 0; x < columns_.size(); ++x)
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                for (int xx = columns_[x].first; xx < columns_[x].end; ++xx)
                    sum += line_[static_cast<size_t>(xx) * 3 + c];
                sums_[x * 3 + c] += sum;
            }
        if (next_ + 1 < rows_[box_].end)
            return;
        // The box row is complete.
        const int boxHeight = rows_[box_].end - rows_[box_].first;
        uint8_t* out = picture_.data() + box_ * columns_.size() * 3;
        for (size_t x = 0; x < columns_.size(); ++x)
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = boxAverage(sums_[x * 3 + c], (columns_[x].end - columns_[x].first) * boxHeight);
        std::fill(sums_.begin(), sums_.end(), 0);
    }

    int width_ = 0, height_ = 0;
    bool reduce_ = false;
    Fit fit_;
    std::vector<uint8_t> picture_;
    std::vector<Span> columns_, rows_;   // the boxes
    std::vector<uint64_t> sums_;         // the current box row's sums, three a box
    std::vector<uint8_t> line_;          // the row being read, while reducing
    size_t box_ = 0;                     // the current box row
    int next_ = 0;                       // rows done
};

// libpng and libjpeg report fatal errors through a callback that must not return.
struct PngError {
    std::jmp_buf jump;
    std::string message;
};

[[noreturn]] void pngFail(png_structp png, png_const_charp message)
{
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    e->message = message;
    std::longjmp(e->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// How libpng hands the rows over: 8-bit RGB, or with alpha, of 8 or 16 bits and with the
// encoding of the file.
struct PngRows {
    bool alpha = false;
    bool deep = false;
    double gamma = 0;   // with alpha: linear light is the value to the power 1 / gamma; 0: sRGB
    size_t pixelBytes() const { return alpha ? (deep ? 8 : 4) : 3; }
};

// Sets libpng to read the picture as its simplified reading does: palettes, greys and small
// depths expanded, 16 bits to 8, a 16-bit picture without a gamma of its own taken as linear
// and an 8-bit one as sRGB, both given as sRGB. A transparent picture's samples come as the
// file has them, to be composited onto black in linear light (toRgb).
PngRows pngTransforms(png_structp png, png_infop info)
{
    const int type = png_get_color_type(png, info);
    PngRows rows;
    rows.deep = png_get_bit_depth(png, info) == 16;
    rows.alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    if (!(type & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (rows.alpha) {
        double gamma = 0;
        int intent = 0;
        if (png_get_sRGB(png, info, &intent) == 0 && png_get_gAMA(png, info, &gamma) != 0 && gamma > 0)
            rows.gamma = gamma;
        else if (png_get_sRGB(png, info, &intent) == 0 && rows.deep)
            rows.gamma = 1;
        return rows;
    }
    if (rows.deep)
        png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_GAMMA_LINEAR);   // the file's default gamma
    png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);      // the output's
    if (rows.deep)
        png_set_scale_16(png);
    return rows;
}

double fromSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double toSrgb(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// A transparent picture's samples to linear light, and linear light to 8-bit sRGB, by table.
class LightTables {
public:
    explicit LightTables(PngRows kind) : decode_(kind.deep ? 65536 : 256), encode_(EncodeSteps + 1)
    {
        const double top = static_cast<double>(decode_.size() - 1);
        for (size_t i = 0; i < decode_.size(); ++i) {
            const double v = static_cast<double>(i) / top;
            decode_[i] = kind.gamma > 0 ? std::pow(v, 1 / kind.gamma) : fromSrgb(v);
        }
        for (size_t i = 0; i <= EncodeSteps; ++i)
            encode_[i] = static_cast<uint8_t>(std::lround(toSrgb(static_cast<double>(i) / EncodeSteps) * 255));
    }
    double linear(unsigned sample) const { return decode_[sample]; }
    uint8_t srgb(double linear) const { return encode_[static_cast<size_t>(std::lround(linear * EncodeSteps))]; }

private:
    static constexpr size_t EncodeSteps = 65535;
    std::vector<double> decode_;
    std::vector<uint8_t> encode_;
};

// One row as 8-bit RGB: RGB as it is; with alpha, composited onto black in linear light.
void toRgb(const uint8_t* in, uint8_t* out, size_t pixels, PngRows kind, const LightTables* tables)
{
    if (!kind.alpha) {
        std::memcpy(out, in, pixels * 3);
        return;
    }
    const double opaque = kind.deep ? 65535 : 255;
    for (size_t i = 0; i < pixels; ++i, out += 3) {
        unsigned c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = kind.deep ? (unsigned{in[8 * i + 2 * k]} << 8 | in[8 * i + 2 * k + 1]) : in[4 * i + k];
        for (int k = 0; k < 3; ++k)
            out[k] = !kind.deep && kind.gamma == 0 && c[3] == 255 ? static_cast<uint8_t>(c[k])
                                                                   : tables->srgb(tables->linear(c[k]) * c[3] / opaque);
    }
}

// Plain data only across the setjmp: the outcome and what the error callback said.
enum class Outcome { Decoded, Failed, TooLarge, NoMemory, NoRows };

// Buffers of the caller's, so that nothing with a destructor lives across the setjmp: one
// decoded row, or an interlaced picture's every row, which comes in passes over all of it.
struct PngBuffers {
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    std::unique_ptr<LightTables> tables;
    bool make(size_t rowBytes, png_uint_32 height, bool whole, PngRows kind)
    {
        try {
            pixels.resize(rowBytes * (whole ? height : 1));
            if (whole)
                for (png_uint_32 y = 0; y < height; ++y)
                    rows.push_back(pixels.data() + rowBytes * y);
            if (kind.alpha)
                tables = std::make_unique<LightTables>(kind);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

Outcome decodePng(FILE* f, RowSink& sink, Fit fit, PngBuffers& buffers, png_uint_32& width, png_uint_32& height,
                  PngError& err)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngFail, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Outcome::NoMemory;
    }
    if (setjmp(err.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::Failed;
    }
    png_init_io(png, f);
    png_set_sig_bytes(png, 8);   // read already, to tell the format
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (!withinLimit(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::TooLarge;
    }
    const PngRows kind = pngTransforms(png, info);
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    // Plain RGB rows go straight to the sink.
    const bool direct = !interlaced && !kind.alpha;
    if ((!direct && !buffers.make(kind.pixelBytes() * width, height, interlaced, kind)) ||
        !sink.begin(static_cast<int>(width), static_cast<int>(height), fit)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Outcome::NoMemory;
    }
    if (interlaced)
        png_read_image(png, buffers.rows.data());
    for (png_uint_32 y = 0; y < height; ++y) {
        if (direct) {
            png_read_row(png, sink.row(), nullptr);
        } else {
            const uint8_t* in = interlaced ? buffers.rows[y] : buffers.pixels.data();
            if (!interlaced)
                png_read_row(png, buffers.pixels.data(), nullptr);
            toRgb(in, sink.row(), width, kind, buffers.tables.get());
        }
        sink.rowDone();
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::Decoded;
}

bool loadPng(FILE* f, const std::string& name, Fit fit, RgbImage& image, std::string& error)
{
    RowSink sink;
    PngError err;
    PngBuffers buffers;
    png_uint_32 width = 0, height = 0;
    switch (decodePng(f, sink, fit, buffers, width, height, err)) {
    case Outcome::Decoded:
        sink.finish(image);
        image.cutShort = false;
        return true;
    case Outcome::TooLarge:
        error = sizeProblem(name, width, height);
        return false;
    case Outcome::NoMemory:
        error = noMemory(name, width, height);
        return false;
    default:
        error = name + ": " + err.message;
        return false;
    }
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    Outcome outcome;
    char message[JMSG_LENGTH_MAX];
    bool cutShort;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    err->outcome = err->mgr.msg_code == JERR_OUT_OF_MEMORY ? Outcome::NoMemory : Outcome::Failed;
    std::longjmp(err->jump, 1);
}

// Warnings are not errors and print nothing; the one that matters is the end of the data
// inside the picture, where the decoder fills in the rest. If the data ends before the first
// scan has given one whole row of blocks, there is nothing of the picture at all.
void jpegWarning(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;   // trace messages
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    ++err->mgr.num_warnings;
    // The file ended, or the data did where a marker came (the end of the image, say).
    if (err->mgr.msg_code != JWRN_JPEG_EOF && err->mgr.msg_code != JWRN_HIT_MARKER)
        return;
    err->cutShort = true;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= 1 && d->input_iMCU_row == 0) {
        err->outcome = Outcome::NoRows;
        std::longjmp(err->jump, 1);
    }
}

// The file as libjpeg reads it, the bytes already read to tell the format first. At the end
// of the file it does what libjpeg's own reader does: a warning and an end-of-image marker,
// so that a picture cut short is filled in.
struct JpegSource {
    jpeg_source_mgr mgr;
    FILE* file;
    JOCTET buffer[65536];
};

void jpegInit(j_decompress_ptr) {}
void jpegTerm(j_decompress_ptr) {}

boolean jpegFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t n = std::fread(src->buffer, 1, sizeof src->buffer, src->file);
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->mgr.next_input_byte = src->buffer;
    src->mgr.bytes_in_buffer = n;
    return TRUE;
}

void jpegSkip(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        (void)jpegFill(cinfo);
    }
    if (count > 0) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= static_cast<size_t>(count);
    }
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
    Outcome outcome = Outcome::Failed;
    unsigned long width = 0, height = 0;
    bool cutShort = false;
    char message[JMSG_LENGTH_MAX] = "";
};

// Kept apart from loadJpeg so that no object with a destructor lives across the setjmp.
void decodeJpeg(JpegSource& source, RowSink& sink, Fit fit, JpegPicture& pic)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegWarning;
    err.cutShort = false;
    if (setjmp(err.jump)) {
        pic.outcome = err.outcome;
        std::strcpy(pic.message, err.message);
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.mgr;
    jpeg_read_header(&cinfo, TRUE);
    pic.width = cinfo.image_width;
    pic.height = cinfo.image_height;
    if (!withinLimit(pic.width, pic.height)) {
        pic.outcome = Outcome::TooLarge;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    // libjpeg turns YCCK into CMYK but neither into RGB: that is done here, row by row.
    const bool inks = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = inks ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (!sink.begin(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), fit)) {
        pic.outcome = Outcome::NoMemory;
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    JSAMPARRAY inkRow = inks ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                          cinfo.output_width * 4, 1)
                             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = sink.row();
        jpeg_read_scanlines(&cinfo, inks ? inkRow : &row, 1);
        if (inks)
            inksToRgb(inkRow[0], row, cinfo.output_width, cinfo.saw_Adobe_marker);
        sink.rowDone();
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    pic.cutShort = err.cutShort;
    pic.outcome = Outcome::Decoded;
}

bool loadJpeg(FILE* f, const uint8_t* start, size_t startBytes, const std::string& name, Fit fit, RgbImage& image,
              std::string& error)
{
    auto source = std::make_unique<JpegSource>();
    source->file = f;
    source->mgr.init_source = jpegInit;
    source->mgr.fill_input_buffer = jpegFill;
    source->mgr.skip_input_data = jpegSkip;
    source->mgr.resync_to_restart = jpeg_resync_to_restart;
    source->mgr.term_source = jpegTerm;
    std::memcpy(source->buffer, start, startBytes);
    source->mgr.next_input_byte = source->buffer;
    source->mgr.bytes_in_buffer = startBytes;
    RowSink sink;
    JpegPicture pic;
    decodeJpeg(*source, sink, fit, pic);
    switch (pic.outcome) {
    case Outcome::Decoded:
        sink.finish(image);
        image.cutShort = pic.cutShort;
        return true;
    case Outcome::TooLarge:
        error = sizeProblem(name, pic.width, pic.height);
        return false;
    case Outcome::NoMemory:
        error = noMemory(name, pic.width, pic.height);
        return false;
    case Outcome::NoRows:
        error = name + ": the file ends before the first row of the picture";
        return false;
    default:
        error = name + ": " + pic.message;
        return false;
    }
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

bool readImage(FILE* f, const std::string& name, RgbImage& image, std::string& error, Fit fit)
{
    uint8_t sig[8] = {};
    const size_t n = std::fread(sig, 1, sizeof sig, f);
    if (n == 0 && std::ferror(f)) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool ok;
    if (n == 8 && std::memcmp(sig, pngSig, 8) == 0)
        ok = loadPng(f, name, fit, image, error);
    else if (n >= 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF)
        ok = loadJpeg(f, sig, n, name, fit, image, error);
    else {
        error = name + ": not a PNG or JPEG file";
        return false;
    }
    if (ok && (image.width <= 0 || image.height <= 0)) {
        error = name + ": the picture is empty";
        return false;
    }
    return ok;
}

bool loadImage(const std::string& path, RgbImage& image, std::string& error, Fit fit)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = readImage(f, path, image, error, fit);
    std::fclose(f);
    return ok;
}

Fit textureArea(Layout layout) { return layout == Layout::Whole ? Fit{Width, Height} : Fit{Width, SurfaceRows}; }

RgbImage scaleImage(const RgbImage& src, int width, int height)
{
    RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    const double sx = static_cast<double>(src.width) / width, sy = static_cast<double>(src.height) / height;
    auto at = [&](int x, int y, int c) {
        return static_cast<double>(src.rgb[(static_cast<size_t>(y) * src.width + x) * 3 + c]);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* d = &out.rgb[(static_cast<size_t>(y) * width + x) * 3];
            if (sx >= 1.0 && sy >= 1.0) {
                // Average the source pixels whose corners fall in the target pixel's area.
                const Span xs = boxSpan(x, sx, src.width), ys = boxSpan(y, sy, src.height);
                for (int c = 0; c < 3; ++c) {
                    uint64_t sum = 0;
                    for (int yy = ys.first; yy < ys.end; ++yy)
                        for (int xx = xs.first; xx < xs.end; ++xx)
                            sum += src.rgb[(static_cast<size_t>(yy) * src.width + xx) * 3 + c];
                    d[c] = boxAverage(sum, (xs.end - xs.first) * (ys.end - ys.first));
                }
            } else {
                // Bilinear between the four nearest source pixels.
                double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, src.width - 1.0);
                double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, src.height - 1.0);
                int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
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
