#include "apps/torus-sim/sim_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <ostream>
#include <sstream>
#include <unistd.h>

#include "apps/screenshot/screenshot.h"
#include "apps/torus-sim/gif_recording.h"
#include "apps/torus-sim/input_files.h"
#include "apps/torus-sim/progress.h"
#include "apps/torus-sim/program_run.h"
#include "apps/torus-sim/work_folder.h"
#include "runtime/base/dseg.h"
#include "runtime/top/startup.h"
#include "runtime/base/heap.h"
#include "runtime/os/sim/sim_drm.h"
#include "runtime/os/sim/standard_machine.h"
#include "viewer/control/main_program.h"

namespace torussim {

namespace fs = std::filesystem;

namespace {

// `text` after `first`, in lines of at most 80 columns, each further line starting at
// `column`.
std::string wrapped(const std::string& first, const std::string& text, size_t column)
{
    std::string out = first + std::string(column > first.size() ? column - first.size() : 1, ' ');
    size_t width = out.size();
    std::istringstream words(text);
    bool lineEmpty = true;
    for (std::string w; words >> w;) {
        if (!lineEmpty && width + 1 + w.size() > 80) {
            out += "\n" + std::string(column, ' ');
            width = column;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++width;
        }
        out += w;
        width += w.size();
        lineEmpty = false;
    }
    return out + "\n";
}

} // namespace

std::string usage()
{
    std::string u = "usage: torus-sim [--script FILE] [--texture FILE | --no-texture] [--out DIR]\n"
                    "                 [--frame-us N] [--realtime] [--no-mouse]\n"
                    "                 [--fb " + framebufferKindNames("|", "|") + "] [--check-heap] [--version]\n"
                    "  Runs the torus viewer on a simulated machine with scripted input and writes\n"
                    "  screenshots. Without --script it plays a built-in demonstration.\n"
                    "  Script lines (blank lines and lines starting with # are ignored):\n";
    for (const ScriptLine& line : scriptLines())
        u += wrapped(std::string("    ") + line.form, line.does, 28);
    return u + "  Each file is written by one line only, and replaced only once it is complete.\n"
               "  --fb picks the simulated framebuffer: legacy (the default) takes the modes\n"
               "  the program asks for; drm16 and drm32 stay at 1920 x 1080 with 16 or 32 bpp,\n"
               "  as the framebuffer emulation of newer kernels' DRM does (a request that fits is\n"
               "  reported as taken, the screen unchanged), and the run-time emulates the\n"
               "  program's mode on them. kms and kms-no640 add a DRM card (/dev/dri/card0) to\n"
               "  drm32, its monitor listing 640 x 480 or not: the run-time shows its emulated\n"
               "  modes through KMS there.\n"
               "  On a terminal, a long run shows its progress on standard error.\n"
               "  --check-heap fails the run (status 2) if the program heap's top is not the\n"
               "  same at the start of every frame.\n"
               "  shot NAME.png writes the program's screen, the same with every --fb; while a\n"
               "  mode is emulated it also writes NAME-device.png, what the display shows.\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error, bool& help)
{
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) { return optionValue(argc, argv, i, into, error); };
        std::string v;
        const ProgramOption taken = parseProgramOption(argc, argv, i, o, error);
        if (taken == ProgramOption::Failed)
            return false;
        if (taken == ProgramOption::Taken)
            continue;
        if (a == "--script") {
            if (!value(o.scriptPath))
                return false;
        } else if (a == "--out") {
            if (!value(o.outDir))
                return false;
        } else if (a == "--frame-us") {
            if (!value(v))
                return false;
            char* end = nullptr;
            long long n = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 1 || n > 1000000000) {
                error = "--frame-us takes microseconds from 1 to 1000000000";
                return false;
            }
            o.frameUs = n;
        } else if (a == "--realtime") {
            o.realtime = true;
        } else if (a == "--no-mouse") {
            o.noMouse = true;
        } else if (a == "--check-heap") {
            o.checkHeap = true;
        } else if (a == "--version") {
            o.version = true;
            return true;
        } else if (a == "--help" || a == "-h") {
            help = true;
            return true;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    return checkProgramChoice(o, error);
}

std::string readableConsole(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1B) {
            // CSI: ESC [ parameters, then one final byte 0x40..0x7E. Other escapes: two bytes.
            if (i + 1 < raw.size() && raw[i + 1] == '[') {
                i += 2;
                while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E))
                    ++i;
            } else {
                ++i;
            }
        } else if (c == '\r') {
            continue;   // line ends are the line feeds (the terminal sends CR CR LF for CR LF)
        } else if (c == '\n' || c == '\t' || c >= 0x20) {
            out += static_cast<char>(c);
        } else if (c != 0x07 && c != 0x0C) {
            out += '^';
            out += static_cast<char>(c + 0x40);
        }
    }
    return out;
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

// Everything one run needs; the hooks of the simulated devices call into it.
class Run {
public:
    Run(const Options& o, std::vector<Command> script, std::ostream& out, std::ostream& err)
        : o_(o), script_(std::move(script)), out_(out), err_(err),
          devices_(rt::buildStandardMachine(sim_, {.framebuffer = o.device, .mouse = !o.noMouse})),
          fb_(devices_.framebuffer), mouse_(devices_.mouse), progress_(err, totalFrames(script_)),
          started_(std::chrono::steady_clock::now())
    {
    }

    int execute(const fs::path& home, const fs::path& workDir, DeviceRecord* device);

private:
    void frameStarts();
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

    const Options& o_;
    std::vector<Command> script_;
    std::ostream& out_;
    std::ostream& err_;

    rt::SimOs sim_;
    rt::StandardDevices devices_;
    std::shared_ptr<rt::SimFramebuffer> fb_;
    std::shared_ptr<rt::SimFrameMouse> mouse_;   // null without a mouse
    size_t next_ = 0;                 // next script command
    int64_t framesLeft_ = 0;          // frames still to run for the current "frames" command
    std::deque<std::string> keys_;    // keys not typed yet: one is typed per frame
    bool escTyped_ = false;
    int64_t frames_ = 0;              // frames started
    int64_t nextFrameUs_ = 0;         // virtual time at which the next frame starts
    int keyWaits_ = 0;
    bool shotFailed_ = false;
    std::vector<std::pair<int, std::string>> errors_;   // by script line, told at the end in the lines' order
    std::vector<Command> pendingShots_;   // taken at the next mouse read
    std::vector<Command> pendingRecords_; // started at the next mouse read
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

    if (framesLeft_ > 0) {
        --framesLeft_;
    } else {
        while (next_ < script_.size()) {
            const Command& c = script_[next_++];
            if (c.kind == Command::Kind::Mouse) {
                auto p = mousePacket(c.dx, c.dy, c.buttons);
                mouse_->queuePacket(p[0], p[1], p[2]);
            } else if (c.kind == Command::Kind::Key) {
                keys_.push_back(c.text);
            } else if (c.kind == Command::Kind::Shot) {
                pendingShots_.push_back(c);
            } else if (c.kind == Command::Kind::Record) {
                pendingRecords_.push_back(c);
            } else if (c.kind == Command::Kind::Console) {
                (void)sim_.terminal().switchTo(static_cast<int>(c.frames));
            } else {
                framesLeft_ = c.frames - 1;   // this frame is the first of them
                break;
            }
        }
    }
    feedKeyboard();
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
    } else if (next_ == script_.size() && framesLeft_ == 0 && !escTyped_) {
        term.type(0x1B);
        escTyped_ = true;
    }
}

// Screenshots asked for at a frame's start are taken at its next mouse read. The program
// draws nothing between the two, and the virtual clock moved on by a frame at the first: so
// by the second read an emulated screen has been presented even where the first came less
// than a refresh interval after the last present. Recordings take their frames at the same
// moment, so a recording's frame is the shot of that frame.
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
    errors_.emplace_back(line, "torus-sim: line " + std::to_string(line) + ": " + what);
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

// The program waits for a key outside the frame loop: the prompt of a fatal error, or the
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
    if (mouse_) {
        mouse_->onRead = [this] { captureFrame(); };
        mouse_->onFrame = [this](int64_t) { frameStarts(); };
    }
    sim_.terminal().onStarved = [this] { keyWaitOutsideLoop(); };

    std::string why;
    int status = runViewerProgram(sim_, home, workDir, why);
    if (status < 0) {
        err_ << "torus-sim: " << why << "\n";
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
bool outputWritable(const std::string& dir, std::string& why)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path probe = fs::path(dir) / ".torus-sim-probe";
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

int runSimulation(const Options& o, std::ostream& out, std::ostream& err, DeviceRecord* device)
{
    // Relative names are the caller's, and the program runs elsewhere: the current folder
    // must be known.
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    if (ec) {
        err << "torus-sim: cannot find the current folder (was it removed?): " << ec.message() << "\n";
        return 2;
    }
    std::string text = demoScript();
    std::string source = "demonstration";
    if (!o.scriptPath.empty()) {
        source = o.scriptPath;
        std::string why;
        if (!readScript(o.scriptPath, text, why)) {
            err << "torus-sim: " << why << "\n";
            return 2;
        }
    }
    ParseResult parsed = parseScript(text);
    if (!parsed.ok()) {
        err << "torus-sim: " << source << ": " << parsed.error << "\n";
        return 2;
    }
    for (const Command& c : parsed.commands) {
        std::string why;
        if (c.kind == Command::Kind::Shot || c.kind == Command::Kind::Record) {
            if (!outputWritable(o.outDir, why)) {
                err << "torus-sim: " << source << ": line " << c.line << ": " << why << "\n";
                return 2;
            }
            break;
        }
    }

    std::string texture;
    std::string why;
    if (!o.texturePath.empty() && !readTexture(o.texturePath, texture, why)) {
        err << "torus-sim: " << why << "\n";
        return 2;
    }

    // The program runs in a folder of its own, which holds its texture.bmp.
    WorkFolder work;
    if (!work.makeWithTexture(!o.texturePath.empty(), texture, o.noTexture, why)) {
        err << "torus-sim: " << why << "\n";
        return 2;
    }
    Options absolute = o;
    absolute.outDir = (home / o.outDir).string();
    int status = Run(absolute, parsed.commands, out, err).execute(home, work.path(), device);
    if (o.scriptPath.empty() && status != 2)
        out << "demonstration screenshots and demo.gif are in " << absolute.outDir << "\n";
    return status;
}

} // namespace torussim
