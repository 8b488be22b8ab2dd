/*
 * Turns a series of 8-bit palette pictures into one animated GIF that loops without end, with
 * giflib encoding and an outfiles::WholeFile taking the bytes. A frame's delay is written ahead of
 * its picture but is known only once the next frame arrives, so one frame is always held back:
 * add() writes the held frame and keeps the new one, and close() writes the last. The calls run
 * open(), add() for each frame, then close(), or abandon() to drop the file.
 */
#include "session/pictures/gif_recording.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace torussim {

namespace {

// GIF delays count hundredths of a second, while the callers' times are in microseconds.
constexpr int64_t UsPerCs = 10000;
constexpr int64_t MaxDelayCs = 65535;   // the field's size
constexpr int ColourBits = 8;
constexpr uint8_t LoopForever[] = {1, 0, 0};   // sub-block 1, loop count 0 (little-endian)
constexpr char Netscape[] = "NETSCAPE2.0";

// A colour table from a palette of 0x00RRGGBB entries; freed by the caller.
ColorMapObject* colourMap(const std::array<uint32_t, 256>& palette)
{
    GifColorType colours[256];
    // Each cast keeps the low 8 bits of the shifted entry: 0x00FF8040 gives 255, 128, 64.
    for (size_t i = 0; i < 256; ++i)
        colours[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                                  static_cast<GifByteType>(palette[i])};
    return GifMakeMapObject(256, colours);
}

// Frees a colour table on every way out of a scope. giflib copies the tables it is handed, so they
// need not outlive the call; a null map is fine too.
struct MapGuard {
    ColorMapObject* map;
    ~MapGuard() { GifFreeMapObject(map); }
};

// giflib writes through here, into the file that is renamed into place when complete.
int writeToFile(GifFileType* gif, const GifByteType* bytes, int count)
{
    // UserData is the pointer open() passed to EGifOpen, so the file must outlive the encoder.
    // Returning 0 is a short write, which giflib reports as an error.
    auto* file = static_cast<outfiles::WholeFile*>(gif->UserData);
    return count >= 0 && file->write(bytes, static_cast<size_t>(count)) ? count : 0;
}

} // namespace

GifRecording::~GifRecording() { abandon(); }

void GifRecording::closeGif()
{
    if (gif_) {
        int ignored = 0;
        (void)EGifCloseFile(gif_, &ignored);   // frees it; what it writes goes with the file
        gif_ = nullptr;
    }
}

void GifRecording::abandon()
{
    // The encoder goes first, because closing it still writes through the file.
    closeGif();
    if (file_)
        file_->abandon();
}

// The system's reason when a write failed, else giflib's.
bool GifRecording::failed(std::string& why)
{
    // The text is fetched before abandon(), which frees the encoder that holds the error code.
    const char* text = GifErrorString(gif_ ? gif_->Error : 0);
    why = file_ && file_->failed() ? file_->why() : "cannot write " + path_ + ": " + (text ? text : "unknown error");
    abandon();
    return false;
}

bool GifRecording::open(const std::string& path, std::string& why)
{
    // An encoder still open points at the old file, so it must be closed before file_ is replaced.
    abandon();
    path_ = path;
    file_ = std::make_unique<outfiles::WholeFile>(path);
    if (!file_->open()) {
        why = file_->why();
        return false;
    }
    int error = 0;
    gif_ = EGifOpen(file_.get(), writeToFile, &error);
    if (!gif_) {
        const char* text = GifErrorString(error);
        why = "cannot write " + path + ": " + (text ? text : "unknown error");
        file_->abandon();
        return false;
    }
    EGifSetGifVersion(gif_, true);   // the delays and the loop need GIF89a
    return true;
}

bool GifRecording::begin(const Frame& first, std::string& why)
{
    // The first frame's palette becomes the file's global table, and later frames with the same
    // palette carry none of their own.
    global_ = first.palette;
    MapGuard map{colourMap(global_)};
    if (!map.map || EGifPutScreenDesc(gif_, static_cast<int>(width_), static_cast<int>(height_), ColourBits, 0,
                                      map.map) == GIF_ERROR)
        return failed(why);
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, static_cast<int>(std::strlen(Netscape)), Netscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof LoopForever, LoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        return failed(why);
    return true;
}

// The smallest rectangle holding every pixel whose index or colour differs. A frame equal to
// the one before still needs an image: one pixel, unchanged.
GifRecording::Rect GifRecording::changedRect(const Frame& before, const Frame& now) const
{
    // The bounds start inside out, so left stays above right when no pixel differs. Changes at
    // (10, 5) and (14, 7) give left 10, top 5, width 5, height 3.
    uint32_t left = width_, right = 0, top = height_, bottom = 0;
    for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* a = before.pixels.data() + size_t{y} * width_;
        const uint8_t* b = now.pixels.data() + size_t{y} * width_;
        for (uint32_t x = 0; x < width_; ++x) {
            // The colour is compared as well because a pixel already drawn keeps its old colour
            // when only the palette changes.
            if (a[x] == b[x] && before.palette[a[x]] == now.palette[b[x]])
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (left > right)
        return Rect{0, 0, 1, 1};
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Writes the pending frame, shown until `untilUs`. Its delay is the time from the recording's
// start to then, rounded, less the frames' times before it; cut to what a GIF holds.
bool GifRecording::writePending(int64_t untilUs, std::string& why)
{
    const Frame& f = pending_;
    // Rounding the running total keeps errors from adding up: frames 16667 microseconds apart end
    // at 2, 3 and 5 hundredths, so their delays are 2, 1 and 2.
    const int64_t totalCs = (std::max<int64_t>(untilUs - startUs_, 0) + UsPerCs / 2) / UsPerCs;
    const int64_t due = std::max<int64_t>(totalCs - scheduledCs_, 0);
    const int64_t delay = std::min(due, MaxDelayCs);
    // The uncut time is counted here, so what the limit cuts from one frame is not added to the
    // next.
    scheduledCs_ += due;
    shownCs_ += delay;
    untilUs_ = std::max(untilUs, untilUs_);

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;   // the next frame draws over this one
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(delay);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_ERROR)
        return failed(why);

    const bool local = f.palette != global_;
    MapGuard map{local ? colourMap(f.palette) : nullptr};
    if ((local && !map.map) ||
        EGifPutImageDesc(gif_, static_cast<int>(f.changed.left), static_cast<int>(f.changed.top),
                         static_cast<int>(f.changed.width), static_cast<int>(f.changed.height), false,
                         map.map) == GIF_ERROR)
        return failed(why);
    std::vector<GifPixelType> line(f.changed.width);
    for (uint32_t y = f.changed.top; y < f.changed.top + f.changed.height; ++y) {
        // EGifPutLine takes a row it may write to, so it gets a copy and the frame stays as it
        // was.
        std::memcpy(line.data(), f.pixels.data() + size_t{y} * width_ + f.changed.left, f.changed.width);
        if (EGifPutLine(gif_, line.data(), static_cast<int>(f.changed.width)) == GIF_ERROR)
            return failed(why);
    }
    havePending_ = false;
    return true;
}

bool GifRecording::add(const screenshot::Surface& s, int64_t atUs, std::string& why)
{
    if (!gif_) {
        why = "the recording " + path_ + " is not open";
        return false;
    }
    // The first frame fixes the size for all later ones. A refusal here leaves the file open,
    // unlike a failed write, so the caller decides whether to abandon it.
    if (s.bitsPerPixel != 8 || !s.pixels || (frames_ > 0 && (s.width != width_ || s.height != height_))) {
        why = path_ + ": frame " + std::to_string(frames_ + 1) + " is " + std::to_string(s.width) + " x " +
              std::to_string(s.height) + " at " + std::to_string(s.bitsPerPixel) +
              " bits, not the recording's 256 colours" +
              (frames_ > 0 ? " at " + std::to_string(width_) + " x " + std::to_string(height_) : std::string());
        return false;
    }
    if (frames_ == 0) {
        width_ = s.width;
        height_ = s.height;
        startUs_ = untilUs_ = atUs;
    }
    Frame& f = incoming_;
    f.pixels.resize(size_t{width_} * height_);
    // Rows are packed together, since the surface's stride may be wider than its picture.
    for (uint32_t y = 0; y < height_; ++y)
        std::memcpy(f.pixels.data() + size_t{y} * width_, s.pixels + y * s.stride, width_);
    f.palette = s.palette;
    if (frames_ == 0) {
        f.changed = Rect{0, 0, width_, height_};
        if (!begin(f, why))
            return false;
    } else {
        // The new frame is compared with the held one while both are still in place; its rectangle
        // is used when it is written in turn.
        f.changed = changedRect(pending_, f);
        if (!writePending(atUs, why))
            return false;
    }
    // Swapping lets the two frames' buffers be used again instead of allocated for each frame.
    std::swap(pending_, incoming_);
    havePending_ = true;
    ++frames_;
    return true;
}

bool GifRecording::close(int64_t endUs, std::string& why)
{
    if (!gif_)
        return true;
    if (havePending_ && !writePending(endUs, why))
        return false;
    int error = 0;
    // EGifCloseFile frees the encoder, so the member is cleared first and a later abandon() cannot
    // close it twice.
    GifFileType* g = std::exchange(gif_, nullptr);
    if (EGifCloseFile(g, &error) == GIF_ERROR) {
        const char* text = GifErrorString(error);
        why = file_->failed() ? file_->why() : "cannot write " + path_ + ": " + (text ? text : "unknown error");
        file_->abandon();
        return false;
    }
    // Committing waits until the encoder is closed, as closing writes the GIF's last bytes.
    if (!file_->commit()) {
        why = file_->why();
        return false;
    }
    return true;
}

} // namespace torussim
