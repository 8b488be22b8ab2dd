// An animated GIF of a 256-colour screen, written frame by frame with giflib. The first
// frame's palette is the global colour table; a frame whose palette differs from it carries
// its own. Each frame stores only the rectangle that differs from the frame before (in
// palette index or in colour), and is shown for the virtual time until the next: GIF delays
// are centiseconds, and the rounding remainder is carried so that the delays add up to the
// recording's whole time. The animation loops for ever.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/screenshot/screenshot.h"

struct GifFileType;

namespace torussim {

class GifRecording {
public:
    GifRecording() = default;
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;
    ~GifRecording();

    // Creates the file; false with the reason in `why`.
    bool open(const std::string& path, std::string& why);
    // Adds the 8-bit screen `s`, shown from `atUs` (virtual microseconds) on; the frame
    // before it is shown until then. Every frame has the first one's size.
    bool add(const screenshot::Surface& s, int64_t atUs, std::string& why);
    // Shows the last frame until `endUs` and completes the file. Safe to call twice.
    bool close(int64_t endUs, std::string& why);

    int frames() const { return frames_; }
    int64_t centiseconds() const { return writtenCs_; }
    const std::string& path() const { return path_; }

private:
    struct Rect {
        uint32_t left = 0, top = 0, width = 0, height = 0;
    };
    struct Frame {
        std::vector<uint8_t> pixels;   // width x height indices, no padding
        std::array<uint32_t, 256> palette{};
        Rect changed;             // what the file stores of it
    };

    bool begin(const Frame& first, std::string& why);
    bool writePending(int64_t untilUs, std::string& why);
    Rect changedRect(const Frame& before, const Frame& now) const;
    bool failed(std::string& why, const char* doing);

    GifFileType* gif_ = nullptr;
    std::string path_;
    uint32_t width_ = 0, height_ = 0;
    std::array<uint32_t, 256> global_{};
    Frame pending_;          // added, not yet written: its delay is known at the next frame
    Frame incoming_;
    bool havePending_ = false;
    int frames_ = 0;
    int64_t startUs_ = 0;
    int64_t writtenCs_ = 0;   // the delays written so far
};

} // namespace torussim
