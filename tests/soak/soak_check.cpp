// soak-check: plays a torus-sim script through the viewer on the simulated machine, as
// torus-sim does, and watches the run at every frame boundary:
//   - the program heap's top (operation 20) must be at the same place at the start of every
//     frame: whatever a frame reserves on the heap it gives back;
//   - the process's resident memory (VmRSS) must not grow between the end of the warm-up and
//     the end of the run;
//   - the program must end normally (status 0, no run-time error report) after the whole
//     script.
// Built with AddressSanitizer and UndefinedBehaviorSanitizer (fuzz/CMakeLists.txt), so every
// finding of those ends the run as well.
//
// usage: soak-check SCRIPT [--frame-us N] [--max-growth-kb N]
// Screenshot lines of the script are skipped: the soak is about running long, not pictures.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/make-texture/bmp_file.h"
#include "apps/make-texture/default_texture.h"
#include "apps/torus-sim/script.h"
#include "runtime/core/dseg.h"
#include "runtime/core/heap.h"
#include "runtime/core/startup.h"
#include "runtime/os/sim_event_keyboard.h"
#include "runtime/os/sim_framebuffer.h"
#include "runtime/os/sim_mouse.h"
#include "runtime/os/sim_os.h"
#include "viewer/control/main_program.h"

namespace fs = std::filesystem;
using torussim::Command;

namespace {

// Resident memory of this process in KiB, from the kernel's own count. AddressSanitizer
// keeps freed blocks in a quarantine of up to 256 MiB (parsing a long script alone fills it),
// which would hide the program's own memory; it is emptied and given back first, so that the
// figure counts only live memory.
long residentKb()
{
    __sanitizer_purge_allocator();
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// "/dev/input/mice" with a call at the start of every frame. The interaction loop reads the
// clock once at the start of a frame, before its mouse reads, and nowhere else within it on
// this machine's framebuffer; so the first mouse read after a change of the clock (every
// reading moves it on) is the first of a new frame.
class FrameMouse : public rt::SimDevice {
public:
    explicit FrameMouse(const rt::SimOs& machine) : machine_(machine) {}

    int open(int flags) override { return mouse.open(flags); }
    void close() override { mouse.close(); }
    ssize_t read(void* buf, size_t count) override
    {
        if (machine_.clock() != clockAtLastRead_ && onFrame)
            onFrame();
        clockAtLastRead_ = machine_.clock();
        return mouse.read(buf, count);
    }

    rt::SimMouse mouse;
    std::function<void()> onFrame;

private:
    const rt::SimOs& machine_;
    int64_t clockAtLastRead_ = INT64_MIN;
};

[[noreturn]] void finding(const std::string& what)
{
    std::fprintf(stderr, "soak-check: FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

class Soak {
public:
    Soak(std::vector<Command> script, int64_t frameUs) : script_(std::move(script)), frameUs_(frameUs) {}

    int run(const fs::path& workDir);
    int64_t frames() const { return frames_; }
    long warmKb() const { return warmKb_; }
    long endKb() const { return lastKb_; }
    long peakKb() const { return peakKb_; }
    bool scriptDone() const { return next_ == script_.size() && framesLeft_ == 0; }

private:
    void frameStarts();
    void checkFrame();
    void feedKeyboard();

    std::vector<Command> script_;
    int64_t frameUs_;
    rt::SimOs sim_;
    std::shared_ptr<FrameMouse> mouse_;
    size_t next_ = 0;
    int64_t framesLeft_ = 0;
    std::deque<std::string> keys_;
    bool escTyped_ = false;
    int keyWaits_ = 0;
    int64_t frames_ = 0;
    uint8_t* frameTop_ = nullptr;
    long warmKb_ = -1, lastKb_ = -1, peakKb_ = -1;
};

// After this many frames the process has touched everything it ever will: the heap's
// arrays, the mesh, every code path of a frame.
constexpr int64_t WarmUpFrames = 2000;
constexpr int64_t SampleEvery = 1000;

void Soak::checkFrame()
{
    uint8_t* top = rt::intr20();
    if (frames_ == 1)
        frameTop_ = top;
    else if (top != frameTop_)
        finding("frame " + std::to_string(frames_) + " starts with the heap top " +
                std::to_string(top - frameTop_) + " bytes from where the first frame had it");

    if (frames_ % SampleEvery == 0 || frames_ == WarmUpFrames) {
        lastKb_ = residentKb();
        if (frames_ == WarmUpFrames)
            warmKb_ = lastKb_;
        if (lastKb_ > peakKb_)
            peakKb_ = lastKb_;
        if (frames_ % 10000 == 0)
            std::fprintf(stderr, "soak-check: frame %lld, VmRSS %ld kB\n", static_cast<long long>(frames_), lastKb_);
    }
}

// What torus-sim's runner does at the start of a frame: the clock moves one frame on, the
// script's next commands queue packets and keys, and one key is typed. torus-sim finds its
// frames in the machine's call log, which therefore grows for as long as it runs; this driver
// finds them by the clock, so that it can keep the log empty.
void Soak::frameStarts()
{
    ++frames_;
    checkFrame();
    // The simulated machine logs every call for tests; a long run keeps the log short.
    // The simulated machine logs every call, and its terminal keeps every byte written (the
    // panel's cursor moves, about 20 bytes a frame), for tests to look at. Neither is the
    // program's memory, so a long run empties both at every frame, keeping their capacity.
    sim_.calls.clear();
    sim_.terminal().output.clear();
    sim_.advanceClock(frameUs_ - sim_.autoAdvanceUs);
    if (framesLeft_ > 0) {
        --framesLeft_;
    } else {
        while (next_ < script_.size()) {
            const Command& c = script_[next_++];
            if (c.kind == Command::Kind::Mouse) {
                auto p = torussim::mousePacket(c.dx, c.dy, c.buttons);
                mouse_->mouse.queuePacket(p[0], p[1], p[2]);
            } else if (c.kind == Command::Kind::Key) {
                keys_.push_back(c.text);
            } else if (c.kind == Command::Kind::Frames) {
                framesLeft_ = c.frames - 1;
                break;
            }
        }
    }
    feedKeyboard();
}

void Soak::feedKeyboard()
{
    rt::SimTerminal& term = sim_.terminal();
    if (!term.input.empty())
        return;
    if (!keys_.empty()) {
        term.type(keys_.front());
        keys_.pop_front();
    } else if (scriptDone() && !escTyped_) {
        term.type(0x1B);
        escTyped_ = true;
    }
}

int Soak::run(const fs::path& workDir)
{
    sim_.autoAdvanceUs = 1;
    sim_.addDevice("/dev/fb0", std::make_shared<rt::SimFramebuffer>());
    mouse_ = std::make_shared<FrameMouse>(sim_);
    mouse_->onFrame = [this] { frameStarts(); };
    sim_.addDevice("/dev/input/mice", mouse_);
    sim_.addDevice("/dev/input/event0", std::make_shared<rt::SimEventKeyboard>());
    // A key wait outside the frame loop (a fatal error's prompt) gets Esc, a few times.
    sim_.terminal().onStarved = [this] {
        if (keyWaits_++ < 3)
            sim_.terminal().type(0x1B);
    };

    fs::path home = fs::current_path();
    fs::current_path(workDir);
    rt::setOs(&sim_);
    rt::resetDseg();
    char name[] = "torus-viewer";
    char* argv[] = {name, nullptr};
    int status = rt::rtmain(1, argv, viewer::progrm);
    rt::setOs(nullptr);
    fs::current_path(home);
    lastKb_ = residentKb();
    if (sim_.terminal().output.find("RUN-TIME ERROR") != std::string::npos)
        finding("the program ended with a run-time error report");
    return status;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string scriptPath;
    int64_t frameUs = 16667;
    long maxGrowthKb = 4096;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frame-us" && i + 1 < argc)
            frameUs = std::atoll(argv[++i]);
        else if (a == "--max-growth-kb" && i + 1 < argc)
            maxGrowthKb = std::atol(argv[++i]);
        else if (scriptPath.empty() && a[0] != '-')
            scriptPath = a;
        else {
            std::fprintf(stderr, "usage: soak-check SCRIPT [--frame-us N] [--max-growth-kb N]\n");
            return 2;
        }
    }
    std::string text;
    if (scriptPath.empty() || !readFile(scriptPath, text)) {
        std::fprintf(stderr, "soak-check: cannot read the script %s\n", scriptPath.c_str());
        return 2;
    }
    torussim::ParseResult parsed = torussim::parseScript(text);
    if (!parsed.ok()) {
        std::fprintf(stderr, "soak-check: %s: %s\n", scriptPath.c_str(), parsed.error.c_str());
        return 2;
    }
    int64_t scripted = 0;
    for (const Command& c : parsed.commands)
        if (c.kind == Command::Kind::Frames)
            scripted += c.frames;

    std::string pattern = (fs::temp_directory_path() / "torus-soak-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("soak-check: working folder");
        return 2;
    }
    fs::path workDir = pattern;
    std::string error;
    if (!texture::writeBmp((workDir / "texture.bmp").string(), texture::makeDefaultTexture(), error)) {
        std::fprintf(stderr, "soak-check: %s\n", error.c_str());
        return 2;
    }

    Soak soak(parsed.commands, frameUs);
    long startKb = residentKb();
    int status = soak.run(workDir);
    fs::remove_all(workDir);

    std::printf("frames run: %lld of %lld scripted\n", static_cast<long long>(soak.frames()),
                static_cast<long long>(scripted));
    std::printf("heap top at every frame start: the same\n");
    std::printf("VmRSS: %ld kB at the start, %ld kB after %lld frames, %ld kB at the end, peak %ld kB\n", startKb,
                soak.warmKb(), static_cast<long long>(WarmUpFrames), soak.endKb(), soak.peakKb());
    std::printf("exit status: %d\n", status);
    if (status != 0)
        finding("the program's exit status is " + std::to_string(status));
    if (!soak.scriptDone() || soak.frames() < scripted)
        finding("the program ended before the script did");
    if (soak.warmKb() >= 0 && soak.endKb() - soak.warmKb() > maxGrowthKb)
        finding("resident memory grew by " + std::to_string(soak.endKb() - soak.warmKb()) + " kB after the warm-up");
    std::printf("soak-check: passed\n");
    return 0;
}
