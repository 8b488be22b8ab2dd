#include "session/headless/headless_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>

#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "runtime/os/sim/sim_drm.h"
#include "runtime/video/emulation.h"
#include "session/files/input_files.h"
#include "session/pictures/gif_recording.h"
#include "session/pictures/screenshot.h"
#include "session/run/console_text.h"
#include "session/run/progress.h"
#include "session/run/script.h"

namespace torussim {

namespace fs = std::filesystem;

ProgramOption parseHeadlessOption(int argc, char** argv, int& i, HeadlessOptions& o, std::string& error)
{
    const ProgramOption fb = parseFramebufferOption(argc, argv, i, o.device, error);
    if (fb != ProgramOption::NotOurs)
        return fb;
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
        return optionValue(argc, argv, i, into, error) ? ProgramOption::Taken : ProgramOption::Failed;
    };
    if (a == "--script")
        return value(o.scriptPath);
    if (a == "--out")
        return value(o.outDir);
    if (a == "--frame-us") {
        long long n = 0;
        if (!numberValue(argc, argv, i, 1, 1000000000, "--frame-us takes microseconds from 1 to 1000000000", n, error))
            return ProgramOption::Failed;
        o.frameUs = n;
        return ProgramOption::Taken;
    }
    bool* flag = a == "--realtime" ? &o.realtime : a == "--no-mouse" ? &o.noMouse : a == "--check-heap" ? &o.checkHeap
                                                                                                    : nullptr;
    if (!flag)
        return ProgramOption::NotOurs;
    *flag = true;
    return ProgramOption::Taken;
}

namespace {

int64_t totalFrames(const std::vector<Command>& script);

// A recording being made: it takes `left` more frames, one at each moment a shot would be
// taken. One that could not be written is `done` and left out of everything after.
struct Recording {
    Command command;
    GifRecording gif;
    int64_t left = 0;
    bool done = false;
};

// Everything one run needs; the machine's looks for input call into it.
class Run {
public:
    Run(const HeadlessOptions& o, const HeadlessRun& what, std::vector<Command> script, std::ostream& out,
        std::ostream& err)
        : o_(o), what_(what), script_(std::move(script)), out_(out), err_(err),
          devices_(rt::buildStandardMachine(sim_, {.framebuffer = o.device, .mouse = !o.noMouse})),
          fb_(devices_.framebuffer), watch_(sim_, what.rule), progress_(err, totalFrames(script_)),
          started_(std::chrono::steady_clock::now())
    {
    }

    int execute(const fs::path& home, const fs::path& workDir, DeviceRecord* device);

private:
    void frameStarts();
    bool waiting() const;
    void takeLines();
    void feedKeyboard();
    void captureFrame();
    void startRecordings();
    void endRecording(struct Recording& r, int64_t endUs);
    screenshot::Surface programScreen() const;
    screenshot::Surface displayScreen() const;
    void shot(const Command& c);
    void writeShot(const Command& c, const fs::path& path, const screenshot::Surface& surface);
    void keyWaitOutsideLoop();
    void reportLineErrors();
    void lineError(int line, const std::string& what);

    const HeadlessOptions& o_;
    const HeadlessRun& what_;
    std::vector<Command> script_;
    std::ostream& out_;
    std::ostream& err_;

    rt::SimOs sim_;
    rt::StandardDevices devices_;
    std::shared_ptr<rt::SimFramebuffer> fb_;
    FrameWatch watch_;
    size_t next_ = 0;                 // next script command
    int64_t framesLeft_ = 0;          // frames still to run for the current "frames" command
    int64_t waitUntilUs_ = 0;         // a "wait" runs frames until this virtual time
    std::deque<std::string> keys_;    // keys not typed yet: one is typed per frame
    bool escTyped_ = false;
    int64_t escFrame_ = 0;            // the frame the runner typed its Esc in
    bool hungUp_ = false;             // the program outlived its Esc and was ended by a hang-up
    int64_t frames_ = 0;              // frames started
    int64_t nextFrameUs_ = 0;         // virtual time at which the next frame starts
    int keyWaits_ = 0;
    bool shotFailed_ = false;
    std::vector<std::pair<int, std::string>> errors_;   // by script line, told at the end in the lines' order
    std::vector<Command> pendingShots_;   // taken at the next look
    std::vector<Command> pendingRecords_; // started at the next look
    std::list<Recording> recordings_;     // started, not ended
    bool captureDue_ = false;             // a frame has started and its shots are not taken
    int64_t frameStartUs_ = 0;            // the virtual time the current frame started at
    std::vector<std::string> shots_;
    std::vector<std::string> recorded_;   // report lines of the recordings written
    std::string console_;             // the program's console output so far, readable
    uint8_t* heapAtFirstFrame_ = nullptr;
    int64_t heapMovedAtFrame_ = 0;    // the first frame whose heap top differed, 0 if none
    std::chrono::steady_clock::time_point firstFrame_;
    Progress progress_;
    std::chrono::steady_clock::time_point started_;
};

int64_t totalFrames(const std::vector<Command>& script)
{
    int64_t total = 0;
    for (const Command& c : script)
        total += c.kind == Command::Kind::Frames ? c.frames : 0;
    return total;
}

int64_t realMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void Run::frameStarts()
{
    ++frames_;
    if (o_.progress)
        progress_.frame(frames_, std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
    // Every frame starts at the same point of the loop, where everything a frame reserved
    // on the program heap has been given back.
    if (o_.checkHeap) {
        uint8_t* top = rt::intr20();
        if (frames_ == 1)
            heapAtFirstFrame_ = top;
        else if (top != heapAtFirstFrame_ && heapMovedAtFrame_ == 0)
            heapMovedAtFrame_ = frames_;
    }
    // The panel moves the console cursor every frame: kept raw, those bytes would pile up
    // for as long as the run lasts. Their readable form is empty. Clearing keeps the
    // buffer, so a frame allocates nothing here.
    std::string& raw = sim_.terminal().output;
    console_ += readableConsole(raw);
    raw.clear();
    if (o_.realtime) {
        if (frames_ == 1)
            firstFrame_ = std::chrono::steady_clock::now();
        sim_.setClock(realMicroseconds());
    } else {
        // Frames start frameUs apart, counted from the first (less the step its clock
        // reading made), however often the clock is read within a frame: presenting an
        // emulated screen reads it too.
        if (frames_ == 1)
            nextFrameUs_ = sim_.clock() - sim_.autoAdvanceUs;
        nextFrameUs_ += o_.frameUs;
        sim_.setClock(std::max(sim_.clock(), nextFrameUs_));
    }
    frameStartUs_ = sim_.clock();
    captureDue_ = true;

    if (framesLeft_ > 0)
        --framesLeft_;
    else if (!waiting())
        takeLines();
    // Any program's frame starts where it looks for input, its picture drawn: its shots are
    // taken here, before the frame's input reaches it, the display brought up to date first
    // (the virtual clock has moved on by a frame since the last present).
    if (what_.rule == FrameRule::AnyProgram) {
        if (rt::dseg.emulated)
            rt::presentnow();
        captureFrame();
    }
    feedKeyboard();
    // A program that is still running long after the runner's Esc would run for ever: it is
    // ended as a closed terminal ends it.
    if (escTyped_ && frames_ - escFrame_ >= FramesAfterEsc && !hungUp_) {
        hungUp_ = true;
        hangUpProgram(sim_);
        throw ProgramEnded{SIGHUP};
    }
}

// A wait lasts until the first frame that starts at or after its end. Its end is counted from
// the time its frame was due (frames are due a frame's time apart), so that it takes at most
// the frames its time spans; where the program's own clock reading ran ahead, fewer.
bool Run::waiting() const { return waitUntilUs_ > 0 && frameStartUs_ < waitUntilUs_; }

// The script's lines up to the next one that runs frames, which counts this frame as its first.
void Run::takeLines()
{
    waitUntilUs_ = 0;
    while (next_ < script_.size()) {
        const Command& c = script_[next_++];
        switch (c.kind) {
        case Command::Kind::Mouse: {
            const auto p = mousePacket(c.dx, c.dy, c.buttons);
            if (devices_.mouse)
                devices_.mouse->queuePacket(p[0], p[1], p[2]);
            break;
        }
        case Command::Kind::Key:
            keys_.push_back(c.text);
            break;
        case Command::Kind::Type:
            for (char ch : c.text)
                keys_.push_back(std::string(1, ch));
            break;
        case Command::Kind::Shot:
            pendingShots_.push_back(c);
            break;
        case Command::Kind::Record:
            pendingRecords_.push_back(c);
            break;
        case Command::Kind::Console:
            (void)sim_.terminal().switchTo(static_cast<int>(c.frames));
            break;
        case Command::Kind::Frames:
            framesLeft_ = c.frames - 1;   // this frame is the first of them
            return;
        case Command::Kind::Wait:
            waitUntilUs_ = (o_.realtime ? frameStartUs_ : nextFrameUs_) + c.frames;
            return;
        }
    }
}

// Keys arrive as a person types them: one per frame, each waiting in the terminal when its
// frame starts. When the script is done the runner types Esc.
void Run::feedKeyboard()
{
    rt::SimTerminal& term = sim_.terminal();
    if (!term.input.empty())
        return;
    if (!keys_.empty()) {
        term.type(keys_.front());
        keys_.pop_front();
    } else if (next_ == script_.size() && framesLeft_ == 0 && !waiting() && !escTyped_) {
        term.type(0x1B);
        escTyped_ = true;
        escFrame_ = frames_;
    }
}

// The viewer's screenshots asked for at a frame's start are taken at its next mouse read. The
// viewer draws nothing between the two, and the virtual clock moved on by a frame at the
// first: so by the second an emulated screen has been presented even where the first came
// less than a refresh interval after the last present. Any other program's are taken at the
// frame's start (frameStarts). Recordings take their frames at the same moment, so a
// recording's frame is the shot of that frame.
void Run::captureFrame()
{
    if (!captureDue_)
        return;
    captureDue_ = false;
    for (Recording& r : recordings_)
        if (r.left == 0)
            endRecording(r, frameStartUs_);
    std::erase_if(recordings_, [](const Recording& r) { return r.done; });
    for (const Command& c : pendingShots_)
        shot(c);
    pendingShots_.clear();
    startRecordings();
    if (recordings_.empty())
        return;
    const screenshot::Surface s = programScreen();
    for (Recording& r : recordings_) {
        std::string why;
        if (r.gif.add(s, frameStartUs_, why)) {
            --r.left;
            continue;
        }
        // Nothing of it is kept, and nothing more is said of it.
        lineError(r.command.line, why);
        r.gif.abandon();
        r.done = true;
    }
    std::erase_if(recordings_, [](const Recording& r) { return r.done; });
}

void Run::startRecordings()
{
    for (const Command& c : pendingRecords_) {
        Recording& r = recordings_.emplace_back();
        r.command = c;
        r.left = c.frames;
        std::string why;
        if (!r.gif.open((fs::path(o_.outDir) / c.text).string(), why)) {
            recordings_.pop_back();
            lineError(c.line, why);
        }
    }
    pendingRecords_.clear();
}

void Run::lineError(int line, const std::string& what)
{
    errors_.emplace_back(line, what_.runner + ": line " + std::to_string(line) + ": " + what);
    shotFailed_ = true;
}

// Completes the file with the frames it has; one that ends short of its count is still a
// whole GIF, and the run fails as for a missing screenshot. Its length is the frames'
// virtual time, whatever the GIF's delays could hold of it.
void Run::endRecording(Recording& r, int64_t endUs)
{
    if (r.done)
        return;
    r.done = true;
    std::string why;
    const int taken = r.gif.frames();
    if (taken == 0) {
        // Not one frame: no picture to keep (the first frame was not 256 colours).
        r.gif.abandon();
        return;
    }
    if (!r.gif.close(endUs, why)) {
        lineError(r.command.line, why);
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(r.gif.microseconds()) / 1e6);
    recorded_.push_back(r.gif.path() + " (" + std::to_string(taken) + " frames, " + seconds + " s)");
    if (r.left > 0)
        lineError(r.command.line, r.command.text + " holds " + std::to_string(taken) + " of " +
                                      std::to_string(r.command.frames) + " frames: the program ended before the rest");
}

// The program's screen is what the display shows of it: on a device that holds the mode, the
// device's panned-to page with its colour map; while the mode is emulated, the surface's shown
// page with the run-time's palette, which is what presenting converts.
screenshot::Surface Run::programScreen() const
{
    if (!rt::dseg.emulated)
        return screenshot::displayed(*fb_);
    screenshot::Surface s = screenshot::screen();
    const rt::PanRecord& pan = rt::dseg.pan;
    if (pan.yres > 0 && pan.yoff >= pan.yres)
        s.pixels += s.stride * s.height;   // page 1
    return s;
}

// What the display shows: a buffer of the DRM card's where KMS shows the picture (the one a
// pending flip shows from the next vertical blank), else the framebuffer device's screen.
screenshot::Surface Run::displayScreen() const
{
    const rt::SimDrm::Picture p = devices_.card ? devices_.card->picture(true) : rt::SimDrm::Picture{};
    if (!p.pixels)
        return screenshot::displayed(*fb_);
    screenshot::Surface s;
    s.pixels = p.pixels;
    s.width = p.width;
    s.height = p.height;
    s.stride = p.pitch;
    s.bitsPerPixel = p.bpp;
    return s;
}

// While the mode is emulated, the display's own picture is saved as well.
void Run::shot(const Command& c)
{
    fs::path path = fs::path(o_.outDir) / c.text;
    writeShot(c, path, programScreen());
    if (rt::dseg.emulated)
        writeShot(c, path.parent_path() / (path.stem().string() + "-device.png"), displayScreen());
}

void Run::writeShot(const Command& c, const fs::path& path, const screenshot::Surface& surface)
{
    std::string why;
    if (screenshot::writePng(path.string(), surface, why))
        shots_.push_back(path.string());
    else
        lineError(c.line, why);
}

// The viewer waits for a key outside its frame loop: the prompt of a fatal error, or the
// run-time's key wait before its error report. The runner presses Esc.
void Run::keyWaitOutsideLoop()
{
    if (keyWaits_++ < 3)
        sim_.terminal().type(0x1B);
}

// Every screenshot or recording asked for and not begun fails the run: those waiting for
// their frame and those in the part of the script the program never reached. Then the
// errors of every line are told, in the order of the lines.
void Run::reportLineErrors()
{
    std::vector<Command> missing = pendingShots_;
    missing.insert(missing.end(), pendingRecords_.begin(), pendingRecords_.end());
    for (size_t i = next_; i < script_.size(); ++i)
        if (script_[i].kind == Command::Kind::Shot || script_[i].kind == Command::Kind::Record)
            missing.push_back(script_[i]);
    for (const Command& c : missing)
        lineError(c.line, c.text + " not written: the program ended before it");
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, text] : errors_)
        err_ << text << "\n";
}

int Run::execute(const fs::path& home, const fs::path& workDir, DeviceRecord* device)
{
    if (device)
        device->atStart = fb_->var();
    const FrameRule rule = what_.rule;
    if (rule == FrameRule::MouseLoop)
        watch_.onLook = [this](Look look) {
            if (look == Look::Mouse)
                captureFrame();
        };
    watch_.onFrame = [this] { frameStarts(); };
    // The viewer's key waits come outside its loop; any other program's are frames of its own.
    if (rule == FrameRule::MouseLoop)
        sim_.terminal().onStarved = [this] { keyWaitOutsideLoop(); };
    endProgramOnSignals(sim_);

    std::string why;
    int status = 0;
    int signal = 0;
    try {
        status = runProgram(watch_, home, workDir, what_.program, why);
    } catch (const ProgramEnded& e) {
        signal = e.signal;
        status = 128 + e.signal;
    }
    if (status < 0) {
        err_ << what_.runner << ": " << why << "\n";
        return 2;
    }
    progress_.finish();
    // A recording's last frame lasts as long as a frame does; on the real clock, until now.
    const int64_t endUs = o_.realtime ? sim_.clock() : frameStartUs_ + o_.frameUs;
    for (Recording& r : recordings_)
        endRecording(r, endUs);
    recordings_.clear();
    reportLineErrors();
    if (device)
        device->atExit = fb_->var();

    for (const std::string& s : shots_)
        out_ << "screenshot: " << s << "\n";
    for (const std::string& r : recorded_)
        out_ << "recording: " << r << "\n";
    if (next_ < script_.size() || framesLeft_ > 0)
        out_ << "the program ended after " << frames_ << " frames, before the script did"
             << (next_ < script_.size() ? " (line " + std::to_string(script_[next_].line) + ")" : std::string())
             << "\n";
    else
        out_ << "frames run: " << frames_ << "\n";
    if (hungUp_)
        out_ << "the program did not end within " << FramesAfterEsc
             << " frames of the Esc after the script: it was ended as by a closed terminal\n";
    else if (signal != 0)
        out_ << "the program ended by signal " << signal << "\n";
    // The players of its sounds, each as the program started it.
    for (const std::string& command : sim_.spawned)
        out_ << "started: " << command << "\n";
    if (o_.realtime && frames_ > 1) {
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstFrame_).count();
        out_ << "frames per second: " << static_cast<double>(frames_ - 1) / s << "\n";
    }
    out_ << "console output:\n";
    console_ += readableConsole(sim_.terminal().takeOutput());
    std::istringstream console(console_);
    for (std::string line; std::getline(console, line);)
        out_ << "| " << line << "\n";
    out_ << "exit status: " << status << "\n";
    if (o_.checkHeap) {
        if (heapMovedAtFrame_ == 0)
            out_ << "heap top at every frame start: the same\n";
        else
            out_ << "heap top at every frame start: moved at frame " << heapMovedAtFrame_ << "\n";
    }
    return shotFailed_ || heapMovedAtFrame_ != 0 ? 2 : status;
}

// The output folder must take files before anything runs.
bool outputWritable(const std::string& dir, const std::string& runner, std::string& why)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path probe = fs::path(dir) / ("." + runner + "-probe");
    std::ofstream f(probe);
    if (!f) {
        why = "cannot write to the output folder " + dir;
        return false;
    }
    f.close();
    fs::remove(probe, ec);
    return true;
}

} // namespace

int runHeadless(const HeadlessOptions& o, const HeadlessRun& what, std::ostream& out, std::ostream& err,
                DeviceRecord* device)
{
    const std::string& runner = what.runner;
    // Relative names are the caller's, and the program runs elsewhere: the current folder
    // must be known.
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    if (ec) {
        err << runner << ": cannot find the current folder (was it removed?): " << ec.message() << "\n";
        return 2;
    }
    std::string text = what.ownScript;
    std::string source = what.ownScriptName;
    if (!o.scriptPath.empty()) {
        source = o.scriptPath;
        std::string why;
        if (!readScript(o.scriptPath, text, why)) {
            err << runner << ": " << why << "\n";
            return 2;
        }
    }
    ParseResult parsed = parseScript(text, o.frameUs);
    if (!parsed.ok()) {
        err << runner << ": " << source << ": " << parsed.error << "\n";
        return 2;
    }
    for (const Command& c : parsed.commands) {
        std::string why;
        if (c.kind == Command::Kind::Shot || c.kind == Command::Kind::Record) {
            if (!outputWritable(o.outDir, runner, why)) {
                err << runner << ": " << source << ": line " << c.line << ": " << why << "\n";
                return 2;
            }
            break;
        }
    }

    std::vector<GivenFile> files;
    std::string why;
    if (what.files && !what.files(files, why)) {
        err << runner << ": " << why << "\n";
        return 2;
    }
    // The program runs in a folder of its own, which holds the files it is given.
    WorkFolder work(runner);
    if (!work.makeWith(files, why)) {
        err << runner << ": " << why << "\n";
        return 2;
    }
    HeadlessOptions absolute = o;
    absolute.outDir = (home / o.outDir).string();
    return Run(absolute, what, parsed.commands, out, err).execute(home, work.path(), device);
}

} // namespace torussim
