// An animated GIF of a 256-colour screen, written frame by frame with giflib. The first
// frame's palette is the global colour table; a frame whose palette differs from it carries
// its own. Each frame stores only the rectangle that differs from the frame before (in
// palette index or in colour), and is shown for the virtual time until the next: GIF delays
// are centiseconds, and the rounding remainder is carried so that the delays add up to the
// recording's whole time. A delay longer than a GIF holds (65535 cs, 655.35 s) is cut to that,
// and what is cut is not carried into the frames after it. The animation loops for ever. The
// file is written whole or not at all (outfiles::WholeFile).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/files/whole_file.h"
#include "session/pictures/screenshot.h"

struct GifFileType;

namespace torussim {

class GifRecording {
public:
    GifRecording() = default;
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;
    ~GifRecording();

    // Starts the file; false with the reason in `why`.
    bool open(const std::string& path, std::string& why);
    // Adds the 8-bit screen `s`, shown from `atUs` (virtual microseconds) on; the frame
    // before it is shown until then. Every frame has the first one's size.
    bool add(const screenshot::Surface& s, int64_t atUs, std::string& why);
    // Shows the last frame until `endUs` and puts the complete file in its place. Safe to
    // call twice.
    bool close(int64_t endUs, std::string& why);
    // Gives the recording up: nothing of it is left.
    void abandon();

    int frames() const { return frames_; }
    // The delays written, in all.
    int64_t centiseconds() const { return shownCs_; }
    // The virtual time from the first frame to the end of the last shown so far.
    int64_t microseconds() const { return untilUs_ - startUs_; }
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
    bool failed(std::string& why);
    void closeGif();

    GifFileType* gif_ = nullptr;
    std::string path_;
    std::unique_ptr<outfiles::WholeFile> file_;
    uint32_t width_ = 0, height_ = 0;
    std::array<uint32_t, 256> global_{};
    Frame pending_;          // added, not yet written: its delay is known at the next frame
    Frame incoming_;
    bool havePending_ = false;
    int frames_ = 0;
    int64_t startUs_ = 0;
    int64_t untilUs_ = 0;       // the end of the last frame written
    int64_t scheduledCs_ = 0;   // the frames' times so far, rounded: the next delay makes it up
    int64_t shownCs_ = 0;       // the delays written so far
};

} // namespace torussim
