#include "session/window/window_run.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "runtime/base/dseg.h"
#include "runtime/os/sim/frame_mouse.h"
#include "runtime/os/sim/sim_event_keyboard.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/os/sim/sim_os.h"
#include "runtime/os/sim/standard_machine.h"
#include "session/pictures/screenshot.h"
#include "session/run/console_text.h"
#include "session/run/script.h"
#include "session/window/display.h"
#include "session/window/display_loss.h"
#include "session/window/key_map.h"
#include "session/window/mouse_feed.h"
#include "session/window/picture_layout.h"
#include "session/window/presenting_os.h"

namespace toruswindow {

namespace fs = std::filesystem;

using torussim::ProgramOption;

ProgramOption parseWindowOption(int argc, char** argv, int& i, WindowOptions& o, std::string& error)
{
    const ProgramOption fb = torussim::parseFramebufferOption(argc, argv, i, o.device, error);
    if (fb != ProgramOption::NotOurs)
        return fb;
    const std::string a = argv[i];
    if (a == "--script-out")
        return torussim::optionValue(argc, argv, i, o.scriptOut, error) ? ProgramOption::Taken : ProgramOption::Failed;
    if (a == "--scale") {
        long long n = 0;
        if (!torussim::numberValue(argc, argv, i, 1, 16, "--scale takes a whole factor from 1 to 16", n, error))
            return ProgramOption::Failed;
        o.scale = static_cast<int>(n);
        return ProgramOption::Taken;
    }
    if (a == "--probe") {
        o.probe = true;
        return ProgramOption::Taken;
    }
    return ProgramOption::NotOurs;
}

bool checkWindowOptions(const WindowOptions& o, const std::string& headless, std::string& error)
{
    // A kind whose picture goes through a DRM card would run here as its framebuffer alone.
    const rt::FramebufferKindRow& kind = rt::framebufferKind(o.device);
    if (kind.monitor) {
        error = std::string("--fb ") + kind.name + " shows its picture through a simulated DRM card, which the window "
                "does not show: take " + torussim::framebufferKindNames(", ", " or ", false) +
                " here, or " + headless + " --fb " + kind.name;
        return false;
    }
    return true;
}

std::string windowOptionsUsage(const std::string& headless)
{
    return "  Click into the window to give it the mouse; Ctrl+Alt or leaving the window\n"
           "  gives the mouse back. Keys go to the program as the Linux console sends them.\n"
           "  Closing the window ends the program as a hang-up of its terminal would.\n"
           "  --scale N shows every pixel as N x N (default: the largest that fits the screen;\n"
           "  the window never opens larger than the screen).\n"
           "  --fb drm16 and drm32 show the device's whole 1920 x 1080 screen, on which the\n"
           "  run-time emulates the program's mode. The kinds with a DRM card (" +
           torussim::framebufferKindsWithCard() + ")\n  are " + headless +
           "'s: the window shows the framebuffer device only.\n"
           "  --script-out FILE writes the input the program was given as a script that\n  " +
           headless + " --script FILE replays.\n"
           "  --probe runs nothing: status 0 when a window can be opened here, else 1.\n";
}

namespace {

constexpr size_t MaxWaitingKeys = 256;   // type-ahead beyond this is lost, as in a full keyboard buffer
constexpr const char* ReleaseChord = "Ctrl+Alt";

int buttonBit(Uint8 button)
{
    return button == SDL_BUTTON_LEFT ? 1 : button == SDL_BUTTON_RIGHT ? 2 : button == SDL_BUTTON_MIDDLE ? 4 : 0;
}

std::string buttonLetters(int buttons)
{
    std::string s;
    if (buttons & 1)
        s += 'L';
    if (buttons & 2)
        s += 'R';
    if (buttons & 4)
        s += 'M';
    return s;
}

class LiveRun {
public:
    LiveRun(const WindowOptions& o, const WindowRun& what, Display& display)
        : o_(o), what_(what), display_(display),
          fb_(std::make_shared<rt::SimFramebuffer>(rt::framebufferKind(o.device).config)),
          mouse_(std::make_shared<rt::SimFrameMouse>(sim_)), keyboard_(std::make_shared<rt::SimEventKeyboard>()),
          watch_(sim_, what.rule), os_(watch_, sim_)
    {
    }

    int execute(const fs::path& home, const fs::path& workDir);
    // The display has gone: the program ends as on a hang-up, without the window.
    void displayLost();

private:
    void frameStarts();
    void presentingPoint();
    void present();
    void pumpEvents();
    void handle(const SDL_Event& e);
    void capture();
    void release();
    void enqueue(const std::string& bytes);
    void deliverInput();
    void waitForKey();
    void forwardConsole();
    void hangUp();
    void logFrame(const std::vector<std::string>& lines);
    void updateTitle();
    bool consoleRestored() const;

    const WindowOptions& o_;
    const WindowRun& what_;
    Display& display_;
    rt::SimOs sim_;
    std::shared_ptr<rt::SimFramebuffer> fb_;
    std::shared_ptr<rt::SimFrameMouse> mouse_;
    std::shared_ptr<rt::SimEventKeyboard> keyboard_;
    torussim::FrameWatch watch_;
    PresentingOs os_;

    MouseFeed feed_;
    std::deque<std::string> keys_;
    bool captured_ = false;
    bool ending_ = false;           // the hang-up runs: its re-raise must not unwind
    bool hangingUp_ = false;        // the run-time's SIGHUP handler has been called
    int64_t refreshUs_ = 16667;
    std::chrono::steady_clock::time_point nextPresent_{};
    int64_t frames_ = 0;
    int64_t framesAtMark_ = 0;
    std::chrono::steady_clock::time_point mark_{};
    double fps_ = 0;
    std::ofstream script_;
    int64_t unloggedFrames_ = 0;    // frames started since the last input written to the script
    rt::lx::KernelTermios startTermios_{};
    fb_var_screeninfo startVar_{};
};

void LiveRun::logFrame(const std::vector<std::string>& lines)
{
    if (!script_.is_open())
        return;
    if (lines.empty()) {
        ++unloggedFrames_;
        return;
    }
    if (unloggedFrames_ > 0)
        script_ << "frames " << unloggedFrames_ << "\n";
    for (const std::string& l : lines)
        script_ << l << "\n";
    script_.flush();
    unloggedFrames_ = 1;
}

// Input reaches the program where a frame starts, as the headless runner's script gives it:
// the mouse packets made since the last frame, and one key when the terminal has none waiting.
void LiveRun::deliverInput()
{
    std::vector<std::string> lines;
    if (mouse_->waiting() < MouseFeed::MaxWaiting)
        for (const MouseStep& s : feed_.take()) {
            const auto p = torussim::mousePacket(s.dx, s.dy, s.buttons);
            mouse_->queuePacket(p[0], p[1], p[2]);
            lines.push_back("mouse " + std::to_string(s.dx) + " " + std::to_string(s.dy) +
                            (s.buttons ? " " + buttonLetters(s.buttons) : ""));
        }
    rt::SimTerminal& term = sim_.terminal();
    if (term.input.empty() && !keys_.empty()) {
        term.type(keys_.front());
        const std::string name = torussim::keyName(keys_.front());
        lines.push_back(name.empty() ? "# a key the script cannot name" : "key " + name);
        keys_.pop_front();
    }
    logFrame(lines);
}

void LiveRun::frameStarts()
{
    ++frames_;
    pumpEvents();
    deliverInput();
    forwardConsole();
}

// The program's console text goes to standard output as a reader sees it; the panel's
// cursor moves, which are most of it, read as nothing.
void LiveRun::forwardConsole()
{
    std::string& raw = sim_.terminal().output;
    if (raw.empty())
        return;
    const std::string text = torussim::readableConsole(raw);
    raw.clear();
    if (!text.empty())
        std::cout << text << std::flush;
}

void LiveRun::presentingPoint()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPresent_)
        return;
    nextPresent_ = now + std::chrono::microseconds(refreshUs_);
    pumpEvents();
    present();
}

void LiveRun::present()
{
    display_.show(screenshot::displayed(*fb_));
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - mark_).count();
    if (seconds >= 1.0) {
        fps_ = static_cast<double>(frames_ - framesAtMark_) / seconds;
        framesAtMark_ = frames_;
        mark_ = now;
        updateTitle();
    }
}

void LiveRun::updateTitle()
{
    std::string title = what_.runner + ": ";
    if (frames_ > framesAtMark_ || fps_ > 0)
        title += std::to_string(static_cast<long long>(fps_ + 0.5)) + " frames per second; ";
    title += captured_ ? std::string(ReleaseChord) + " releases the mouse" : "click to capture the mouse";
    display_.setTitle(title);
}

void LiveRun::pumpEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
}

void LiveRun::capture()
{
    if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
        return;   // the pointer cannot be taken now (a grab elsewhere): the next click tries again
    captured_ = true;
    updateTitle();
}

// The mouse goes back to the desktop; buttons still held are let go, so the program does not
// go on panning or turning the light.
void LiveRun::release()
{
    if (!captured_)
        return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    captured_ = false;
    feed_.setButtons(0);
    updateTitle();
}

void LiveRun::enqueue(const std::string& bytes)
{
    if (!bytes.empty() && keys_.size() < MaxWaitingKeys)
        keys_.push_back(bytes);
}

void LiveRun::handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        hangUp();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            hangUp();
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            release();
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)
            nextPresent_ = {};
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!captured_)
            capture();   // the click that captures is the window's, not the program's
        else
            feed_.setButtons(feed_.buttons() | buttonBit(e.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        if (captured_)
            feed_.setButtons(feed_.buttons() & ~buttonBit(e.button.button));
        break;
    case SDL_MOUSEMOTION:
        if (captured_)
            feed_.move(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = e.key.keysym.sym;
        const Uint16 mod = e.key.keysym.mod;
        if (int code = linuxKeyCode(e.key.keysym.scancode))
            keyboard_->press(code);
        const bool modifier = key == SDLK_LCTRL || key == SDLK_RCTRL || key == SDLK_LALT || key == SDLK_RALT;
        if (modifier && (mod & KMOD_CTRL) && (mod & KMOD_ALT)) {
            release();
            break;
        }
        enqueue(keyBytes(key, mod));
        break;
    }
    case SDL_KEYUP:
        if (int code = linuxKeyCode(e.key.keysym.scancode))
            keyboard_->release(code);
        break;
    case SDL_TEXTINPUT:
        enqueue(textBytes(e.text.text, SDL_GetModState()));
        break;
    default:
        break;
    }
}

// The program waits for a key outside its frame loop (a prompt before it ends): the window
// keeps showing the screen and taking events until one comes.
void LiveRun::waitForKey()
{
    rt::SimTerminal& term = sim_.terminal();
    while (term.input.empty()) {
        forwardConsole();
        if (!keys_.empty()) {
            term.type(keys_.front());
            keys_.pop_front();
            break;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(refreshUs_ / 1000) + 1))
            handle(e);
        pumpEvents();
        present();
    }
}

// A closed window is a hung-up terminal: the run-time's handler for SIGHUP (its restore)
// runs, and the signal's default action then ends the program.
void LiveRun::hangUp()
{
    // Closing the last window brings a close event and then a quit event; the restore's own
    // presenting points can take the second while the first is still putting the console back.
    if (hangingUp_)
        return;
    hangingUp_ = true;
    torussim::hangUpProgram(sim_);
    if (!ending_)
        throw torussim::ProgramEnded{SIGHUP};
}

void LiveRun::displayLost()
{
    ending_ = true;
    std::cout.flush();
    std::cerr << what_.runner << ": the display has gone away; the program ends as on a hang-up\n";
    hangUp();
    if (!consoleRestored())
        std::cerr << what_.runner << ": the program's console was not put back\n";
}

bool LiveRun::consoleRestored() const
{
    const rt::SimTerminal& term = const_cast<rt::SimOs&>(sim_).terminal();
    return std::memcmp(&term.termios, &startTermios_, sizeof startTermios_) == 0 &&
           std::memcmp(&fb_->var(), &startVar_, sizeof startVar_) == 0;
}

int LiveRun::execute(const fs::path& home, const fs::path& workDir)
{
    refreshUs_ = display_.refreshUs();
    mark_ = std::chrono::steady_clock::now();
    updateTitle();
    if (!o_.scriptOut.empty()) {
        script_.open(home / o_.scriptOut);
        if (!script_) {
            std::cerr << what_.runner << ": cannot write " << o_.scriptOut << "\n";
            return 2;
        }
        script_ << "# the input " << what_.runner << " gave the program, frame by frame\n";
    }
    sim_.addDevice(rt::FramebufferPath, fb_);
    sim_.addDevice(rt::MousePath, mouse_);
    sim_.addDevice(rt::EventKeyboardPath, keyboard_);
    watch_.onLook = [this](torussim::Look look) {
        if (look == torussim::Look::Mouse)
            presentingPoint();
    };
    watch_.onFrame = [this] { frameStarts(); };
    sim_.terminal().onStarved = [this] { waitForKey(); };
    os_.onPresentingPoint = [this] { presentingPoint(); };
    torussim::endProgramOnSignals(sim_, &ending_);
    startTermios_ = sim_.terminal().termios;
    startVar_ = fb_->var();

    int status = 0;
    int signal = 0;
    std::string why;
    try {
        status = torussim::runProgram(os_, home, workDir, what_.program, why);
    } catch (const torussim::ProgramEnded& e) {
        signal = e.signal;
        status = 128 + e.signal;
    }
    if (status < 0) {
        std::cerr << what_.runner << ": " << why << "\n";
        return 2;
    }
    forwardConsole();
    if (script_.is_open()) {
        if (unloggedFrames_ > 0)
            script_ << "frames " << unloggedFrames_ << "\n";
        script_.close();
    }
    if (signal == SIGHUP)
        std::cerr << what_.runner << ": the window was closed: the program ended by the hang-up signal (status " << status
                  << ")" << (consoleRestored() ? ", its console put back\n" : ", but its console was not put back\n");
    else if (signal != 0)
        std::cerr << what_.runner << ": the program ended by signal " << signal << " (status " << status << ")\n";
    return status;
}

LiveRun* running = nullptr;

void onDisplayLost()
{
    if (running)
        running->displayLost();
}

// The screen size the window is made for: 640 x 480 (mode 0x101's, the viewer's) on a device
// that takes the program's modes, the device's whole screen where the mode is emulated.
void pictureSize(const WindowOptions& o, int& w, int& h)
{
    const rt::SimFramebuffer::Config c = rt::framebufferKind(o.device).config;
    w = c.drm ? static_cast<int>(c.width) : 640;
    h = c.drm ? static_cast<int>(c.height) : 480;
}

// The video drivers worth trying: Wayland where it is named and can be found (its socket is
// in XDG_RUNTIME_DIR unless the name is a path), X11 where DISPLAY is set. Tried in that
// order; another driver is taken only when named in SDL_VIDEODRIVER. "" where none is.
std::string videoDrivers()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string drivers;
    if (wayland && *wayland && (wayland[0] == '/' || (runtime && *runtime)))
        drivers = "wayland";
    if (x11 && *x11)
        drivers += drivers.empty() ? "x11" : ",x11";
    return drivers;
}

// SDL's video on a display a person can see; false with the reason said.
bool openVideo(const std::string& runner)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string named = x11 && *x11 ? x11 : wayland ? wayland : "";
    // SIGINT and SIGTERM end the runner by themselves, its working folder removed, as any
    // other ending signal does; SDL would turn them into a quit event, a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!driver || !*driver) {
        const std::string drivers = videoDrivers();
        if (drivers.empty()) {
            std::cerr << runner << ": no display to open a window on ("
                      << (wayland && *wayland ? "DISPLAY is not set, and WAYLAND_DISPLAY names a socket without "
                                                "XDG_RUNTIME_DIR to find it in"
                                              : "DISPLAY and WAYLAND_DISPLAY are not set")
                      << ")\n";
            return false;
        }
        // Only those: SDL would try the others too, and their libraries say so on the way.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::cerr << runner << ": cannot open a window on the display " << named
                  << (driver && *driver ? std::string(": ") + SDL_GetError() : ": no X11 or Wayland server answers there")
                  << "\n";
        return false;
    }
    // Where no display answers, SDL falls back to drivers that show nothing to anybody; those
    // are taken only when asked for by name.
    const std::string used = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((used == "offscreen" || used == "dummy" || used == "evdev") && (!driver || used != driver)) {
        SDL_Quit();
        std::cerr << runner << ": cannot open a window on the display " << named
                  << ": no X11 or Wayland server answers there\n";
        return false;
    }
    return true;
}

} // namespace

int probeDisplay(const std::string& runner)
{
    if (!openVideo(runner))
        return 1;
    SDL_Window* w = SDL_CreateWindow(runner.c_str(), 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (!w)
        std::cerr << runner << ": cannot open a window on the display: " << SDL_GetError() << "\n";
    else
        SDL_DestroyWindow(w);
    SDL_Quit();
    return w ? 0 : 1;
}

int runWindow(const WindowOptions& o, const WindowRun& what)
{
    const std::string& runner = what.runner;
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    if (ec) {
        std::cerr << runner << ": cannot find the current folder (was it removed?): " << ec.message() << "\n";
        return 2;
    }
    std::vector<torussim::GivenFile> files;
    std::string why;
    if (what.files && !what.files(files, why)) {
        std::cerr << runner << ": " << why << "\n";
        return 2;
    }

    if (!openVideo(runner))
        return 1;
    watchDisplayLoss(runner, nullptr, {});
    int status = 1;
    {
        int pw = 0, ph = 0;
        pictureSize(o, pw, ph);
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
            usable = SDL_Rect{};
        const Size size = openingSize(pw, ph, o.scale, usable.w, usable.h);
        Display display;
        if (!display.open(runner, size.w, size.h, why)) {
            std::cerr << runner << ": cannot open a window on the display: " << why << "\n";
        } else {
            torussim::WorkFolder work(runner);
            if (!work.makeWith(files, why)) {
                std::cerr << runner << ": " << why << "\n";
                status = 2;
            } else {
                LiveRun live(o, what, display);
                running = &live;
                watchDisplayLoss(runner, onDisplayLost, work.path());
                status = live.execute(home, work.path());
                running = nullptr;
                watchDisplayLoss(runner, nullptr, {});
            }
        }
    }
    SDL_Quit();
    return status;
}

} // namespace toruswindow
