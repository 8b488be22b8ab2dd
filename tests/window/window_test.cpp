// torus-window as a person sees it: a real window on a private X server, real input events,
// and pictures read back from the window, each checked against torus-sim's picture for the
// same packets and keys (the ones the window wrote as a script), scaled by the window's
// factor. Only the frames-per-second figure may differ: it comes from the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "session/pictures/screenshot.h"
#include "runtime/os/sim/standard_machine.h"
#include "tests/apps/sim_program.h"
#include "tests/window/x_session.h"

namespace toruswindow::test {
namespace {

namespace fs = std::filesystem;
using torussim::test::TempDir;
using torussim::test::slurp;

// A rectangle of the picture not compared.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The panel's frames-per-second line: row 11 of the 16-pixel text rows, left of the view.
constexpr Rect FpsLine{0, 176, 160, 16};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

bool readPicture(const std::string& path, Picture& p)
{
    screenshot::Image image;
    if (!screenshot::readPng(path, image))
        return false;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.clear();
    if (image.indexed)
        for (uint8_t i : image.indices)
            p.rgb.push_back(image.palette[i] & 0xFFFFFF);
    else
        p.rgb = image.rgb;
    return true;
}

// The window must show `p` scaled by `scale` with its top-left corner at (left, top), black
// around it; pixels of `skip` (picture coordinates) are not compared.
::testing::AssertionResult showsPicture(const Grab& g, const Picture& p, int scale, int left, int top, Rect skip)
{
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const int px = x - left, py = y - top;
            const bool inside = px >= 0 && py >= 0 && px < p.width * scale && py < p.height * scale;
            if (inside && skip.holds(px / scale, py / scale))
                continue;
            const uint32_t want = inside ? p.rgb[size_t(py / scale) * p.width + px / scale] : 0;
            if (g.at(x, y) != want && wrong++ == 0)
                first << "window pixel (" << x << ", " << y << ") is " << std::hex << g.at(x, y) << ", not " << want;
        }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ; " << first.str();
}

bool sameOutside(const Grab& a, const Grab& b, Rect skipWindow)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!skipWindow.holds(x, y) && a.at(x, y) != b.at(x, y))
                return false;
    return true;
}

// Totals of the script's mouse lines by buttons ("" for none), and its keys in order.
struct ScriptInput {
    std::map<std::string, std::pair<int, int>> moved;
    std::vector<std::string> keys;
};

ScriptInput readScript(const std::string& text)
{
    ScriptInput in;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream w(line);
        std::string cmd, a, b, c;
        w >> cmd >> a >> b >> c;
        if (cmd == "mouse") {
            auto& m = in.moved[c];
            m.first += std::stoi(a);
            m.second += std::stoi(b);
        } else if (cmd == "key") {
            in.keys.push_back(a);
        }
    }
    return in;
}

XServer* server = nullptr;
std::string serverError;

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!onPath("Xvfb"))
            return;
        server = new XServer;
        if (!server->start(1920, 1200, serverError)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!onPath("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window is not tested";
        ASSERT_NE(server, nullptr) << serverError;
        ASSERT_TRUE(onPath("xdotool")) << "xdotool (Debian package xdotool) is needed for the input";
        display_ = server->display();
    }

    // Starts torus-window with `args` and waits for its window. Its folder for temporary
    // files is the test's own, tmp().
    void launch(std::vector<std::string> args, const std::string& display = "")
    {
        std::vector<std::string> argv = {TORUS_WINDOW_PROGRAM, "--script-out", script()};
        argv.insert(argv.end(), args.begin(), args.end());
        fs::create_directories(tmp());
        ASSERT_TRUE(program_.start(argv, display.empty() ? display_ : display, out(), err(), {"TMPDIR=" + tmp()}));
        window_ = findWindow(display.empty() ? display_ : display, program_.pid(), 20);
        ASSERT_NE(window_, 0u) << "no window showed; " << slurp(err());
        // The program has started when the title gives its frames per second (slow builds,
        // the sanitizers', take seconds to get there).
        const std::string& on = display.empty() ? display_ : display;
        for (int i = 0; i < 600 && windowTitle(on, window_).find("frames per second") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(windowTitle(on, window_).find("frames per second"), std::string::npos) << slurp(err());
    }

    std::string script() const { return (fs::path(dir_.path) / "input.script").string(); }
    std::string tmp() const { return (fs::path(dir_.path) / "tmp").string(); }
    std::string out() const { return (fs::path(dir_.path) / "out.txt").string(); }
    std::string err() const { return (fs::path(dir_.path) / "err.txt").string(); }
    void x(const std::string& args) { xdotool(display_, args); }

    // The window's picture once the program has taken all input: no input given for three
    // grabs in a row, and the three agree (but for the frames-per-second line, `skip`).
    Grab settled(Rect skip)
    {
        Grab last, now;
        int same = 0;
        std::string given = slurp(script());
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string givenNow = slurp(script());
            if (!grabWindow(display_, window_, now))
                continue;
            same = i > 0 && givenNow == given && sameOutside(last, now, skip) ? same + 1 : 0;
            if (same == 2)
                return now;
            last = now;
            given = givenNow;
        }
        int differ = 0, fx = -1, fy = -1;
        for (int y = 0; y < std::min(last.height, now.height); ++y)
            for (int x = 0; x < std::min(last.width, now.width); ++x)
                if (!skip.holds(x, y) && last.at(x, y) != now.at(x, y) && differ++ == 0) {
                    fx = x;
                    fy = y;
                }
        ADD_FAILURE() << "the window's picture did not settle: " << last.width << " x " << last.height << " then "
                      << now.width << " x " << now.height << ", " << differ << " pixels changed, the first at (" << fx
                      << ", " << fy << "); " << xdotool(display_, "getwindowgeometry " + std::to_string(window_));
        return now;
    }

    // torus-sim's picture after the input the window has given so far.
    Picture replay(const std::string& simArgs, const std::string& shot)
    {
        const std::string text = slurp(script()) + "frames 30\nshot a.png\n";
        const std::string file = (fs::path(dir_.path) / "replay.script").string();
        std::ofstream(file) << text;
        const std::string outDir = (fs::path(dir_.path) / "sim").string();
        const torussim::test::Ran ran = torussim::test::runSim("--script '" + file + "' --out '" + outDir + "' " + simArgs);
        EXPECT_EQ(ran.status, 0) << ran.output;
        Picture p;
        EXPECT_TRUE(readPicture((fs::path(outDir) / shot).string(), p)) << ran.output;
        return p;
    }

    void waitTitle(const std::string& part)
    {
        for (int i = 0; i < 100 && windowTitle(display_, window_).find(part) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_NE(windowTitle(display_, window_).find(part), std::string::npos) << windowTitle(display_, window_);
    }

    // A click into the window captures the mouse (a window just mapped may not take the
    // pointer yet: the click is made again then).
    void capture()
    {
        for (int i = 0; i < 10; ++i) {
            x("mousemove --window " + std::to_string(window_) + " 200 200 click 1");
            for (int j = 0; j < 10; ++j) {
                if (windowTitle(display_, window_).find("Ctrl+Alt releases the mouse") != std::string::npos)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ADD_FAILURE() << "the click did not capture the mouse: " << windowTitle(display_, window_);
    }

    // Esc ends the program, which ends torus-window with the program's status 0.
    void escape()
    {
        x("key Escape");
        EXPECT_EQ(program_.wait(20), 0) << slurp(err());
    }

    TempDir dir_;
    std::string display_;
    Program program_;
    unsigned long window_ = 0;
};

// The tests' clients come and go: xdotool for every look and every input, the program itself.
// An X server that regenerates when its last client leaves refuses whoever connects
// meanwhile, so the server must keep going.
TEST_F(WindowTest, TheServerTakesEveryClientAfterTheLastOneLeft)
{
    int refused = 0;
    for (int i = 0; i < 200; ++i)
        refused += connectAndLeave(display_, 2) ? 0 : 1;
    EXPECT_EQ(refused, 0) << "of 200 pairs of clients";
}

const Rect FpsAtScale2{FpsLine.x * 2, FpsLine.y * 2, FpsLine.w * 2, FpsLine.h * 2};

TEST_F(WindowTest, MouseAndKeysGiveTorusSimsPictureScaled)
{
    launch({"--scale", "2"});
    const Grab start = settled(FpsAtScale2);
    ASSERT_EQ(start.width, 1280);
    ASSERT_EQ(start.height, 960);
    EXPECT_TRUE(showsPicture(start, replay("", "a.png"), 2, 0, 0, FpsLine));

    // The program runs frame after frame without input: its figure is real.
    const std::string title = windowTitle(display_, window_);
    EXPECT_GE(std::atoi(title.c_str() + title.find(':') + 1), 2) << title;
    EXPECT_NE(title.find("click to capture"), std::string::npos) << title;

    capture();
    x("mousemove_relative -- 40 -25");
    x("mousedown 3 mousemove_relative 30 20 mouseup 3");
    x("key Right Up plus");
    const Grab moved = settled(FpsAtScale2);
    EXPECT_TRUE(showsPicture(moved, replay("", "a.png"), 2, 0, 0, FpsLine));
    EXPECT_FALSE(sameOutside(start, moved, FpsAtScale2));
    // What the program was given is what was done: the Y axis as a mouse reports it (the
    // script's DY is down the screen), the button, the console's keys.
    const ScriptInput given = readScript(slurp(script()));
    EXPECT_EQ(given.moved.at(""), std::make_pair(40, -25));
    EXPECT_EQ(given.moved.at("R"), std::make_pair(30, 20));
    EXPECT_EQ(given.keys, (std::vector<std::string>{"right", "up", "+"}));

    // Enter resets the view: the start-up picture again.
    x("key Return");
    const Grab reset = settled(FpsAtScale2);
    EXPECT_TRUE(showsPicture(reset, replay("", "a.png"), 2, 0, 0, FpsLine));
    EXPECT_TRUE(sameOutside(start, reset, FpsAtScale2));
    escape();
}

TEST_F(WindowTest, ChordReleasesTheMouseAndTheWindowThenIgnoresIt)
{
    launch({"--scale", "1"});
    capture();
    x("key ctrl+alt");
    waitTitle("click to capture the mouse");
    x("mousemove_relative -- 60 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(readScript(slurp(script())).moved.empty()) << slurp(script());
    escape();
}

TEST_F(WindowTest, ClosingTheWindowIsAHangUpWithTheConsolePutBack)
{
    launch({"--scale", "1"});
    settled(FpsLine);
    ASSERT_TRUE(askToClose(display_, window_));
    EXPECT_EQ(program_.wait(20), 129);
    EXPECT_NE(slurp(err()).find("hang-up signal (status 129), its console put back"), std::string::npos) << slurp(err());
}

// A window resized to 1 x 1 keeps the program running; a larger one letterboxes the picture
// at the largest whole factor.
TEST_F(WindowTest, ResizedWindowLetterboxes)
{
    launch({"--scale", "1"});
    const std::string w = std::to_string(window_);
    x("windowmove " + w + " 0 0 windowsize " + w + " 1 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(program_.running()) << slurp(err());
    x("windowsize " + w + " 700 500");
    const Grab g = settled(Rect{30, 10 + FpsLine.y, FpsLine.w, FpsLine.h});
    ASSERT_EQ(g.width, 700);
    EXPECT_TRUE(showsPicture(g, replay("", "a.png"), 1, 30, 10, FpsLine));
    x("windowsize " + w + " 1300 1000");
    const Grab g2 = settled(Rect{10, 20 + 2 * FpsLine.y, 2 * FpsLine.w, 2 * FpsLine.h});
    EXPECT_TRUE(showsPicture(g2, replay("", "a.png"), 2, 10, 20, FpsLine));
    escape();
}

// A window made larger than the screen (32767 x 32767 would need 4 GiB of pixels, and the X
// library aborts on its request) is given the screen's size back, and shows the picture
// there.
TEST_F(WindowTest, AWindowMadeHugeIsGivenTheScreensSizeBack)
{
    launch({"--scale", "1"});
    const std::string w = std::to_string(window_);
    x("windowmove " + w + " 0 0 windowsize " + w + " 32767 32767");   // at 0, 0: a grab needs it all on the screen
    Geometry g;
    for (int i = 0; i < 100 && (!windowGeometry(display_, window_, g) || g.width > 1920 || g.height > 1200); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(program_.running()) << slurp(err());
    EXPECT_EQ(g.width, 1920);
    EXPECT_EQ(g.height, 1200);
    const Grab shown = settled(Rect{320 + 2 * FpsLine.x, 120 + 2 * FpsLine.y, 2 * FpsLine.w, 2 * FpsLine.h});
    EXPECT_TRUE(showsPicture(shown, replay("", "a.png"), 2, 320, 120, FpsLine));
    escape();
    EXPECT_TRUE(fs::is_empty(tmp())) << "the working folder is left behind";
}

// Every signal whose default action ends the process ends torus-window by that signal, and
// its working folder goes with it.
class WindowSignal : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(WindowSignal, ASignalRemovesTheWorkingFolderAndEndsTorusWindowByIt)
{
    launch({"--scale", "1"});
    ASSERT_FALSE(fs::is_empty(tmp())) << "no working folder";
    kill(program_.pid(), GetParam());
    EXPECT_EQ(program_.wait(20), 128 + GetParam()) << slurp(err());
    EXPECT_TRUE(fs::is_empty(tmp())) << "the working folder is left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGABRT));

// Thousands of events between two frames: none of the movement is lost, and the program
// goes on answering. (The steps alternate: SDL drops a raw motion that repeats the one
// before it at the same instant, as a second device reporting the same motion.)
TEST_F(WindowTest, FloodOfEventsIsTakenWhole)
{
    launch({"--scale", "1"});
    capture();
    std::string moves, clicks;
    for (int i = 0; i < 1000; ++i)
        moves += "mousemove_relative 3 0 mousemove_relative 4 0 ";
    for (int i = 0; i < 300; ++i)
        clicks += "mousedown 2 mouseup 2 ";
    x(moves + clicks + moves);
    settled(FpsLine);
    int dx = 0;
    for (const auto& [buttons, moved] : readScript(slurp(script())).moved)
        dx += moved.first;
    EXPECT_EQ(dx, 14000);
    escape();
}

// An emulated mode: the window shows the device's whole screen.
TEST_F(WindowTest, EmulatedModeShowsTheDeviceScreen)
{
    launch({"--fb", "drm32", "--scale", "1"});
    // The program's 640 x 480 sits at twice its size in the middle of 1920 x 1080.
    const Rect fps{320 + 2 * FpsLine.x, 60 + 2 * FpsLine.y, 2 * FpsLine.w, 2 * FpsLine.h};
    const Grab g = settled(fps);
    ASSERT_EQ(g.width, 1920);
    ASSERT_EQ(g.height, 1080);
    EXPECT_TRUE(showsPicture(g, replay("--fb drm32", "a-device.png"), 1, 0, 0, fps));
    escape();
}

TEST_F(WindowTest, DisplayGoingAwayEndsTheProgramAsAHangUp)
{
    XServer own;
    std::string why;
    ASSERT_TRUE(own.start(800, 600, why)) << why;
    launch({"--scale", "1"}, own.display());
    own.stop();
    EXPECT_EQ(program_.wait(20), 129) << slurp(err()) << slurp(out());
    EXPECT_NE(slurp(err()).find("the display has gone away"), std::string::npos) << slurp(err());
}

// No window to be had: one clear line and status 1, whether or not Xvfb is here, and
// nothing said on the way by the libraries of displays that are not there.
TEST(WindowWithoutDisplay, SaysSoInOneLineWithStatusOne)
{
    struct Case {
        const char* display;
        std::vector<std::string> environment;
        std::string says;
    };
    const Case cases[] = {
        {"", {"XDG_RUNTIME_DIR"}, "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {":4242", {"XDG_RUNTIME_DIR"}, "cannot open a window on the display :4242: no X11 or Wayland server answers there"},
        {"", {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY=wayland-9"},
         "no display to open a window on (DISPLAY is not set, and WAYLAND_DISPLAY names a socket without "
         "XDG_RUNTIME_DIR to find it in)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        TempDir dir;
        Program p;
        const std::string out = (dir.path / "out.txt").string(), err = (dir.path / "err.txt").string();
        ASSERT_TRUE(p.start({TORUS_WINDOW_PROGRAM}, c.display, out, err, c.environment));
        EXPECT_EQ(p.wait(20), 1) << c.display;
        EXPECT_EQ(slurp(err), "torus-window: " + c.says + "\n");
    }
}

// The framebuffer kinds the window shows are those of the standard machine's table without a
// DRM card; one with a card is refused, as a wrong command line, before anything starts.
TEST(WindowOptions, TheKindsWithADrmCardAreRefusedAndTheHelpListsTheOthers)
{
    std::string shown;
    for (const rt::FramebufferKindRow& row : rt::framebufferKinds()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        Program p;
        const std::string out = (dir.path / "out.txt").string(), err = (dir.path / "err.txt").string();
        ASSERT_TRUE(p.start({TORUS_WINDOW_PROGRAM, "--fb", row.name}, "", out, err, {"XDG_RUNTIME_DIR"}));
        if (row.monitor) {
            EXPECT_EQ(p.wait(20), 2);
            EXPECT_EQ(slurp(err), std::string("torus-window: --fb ") + row.name +
                                      " shows its picture through a simulated DRM card, which the window does not "
                                      "show: take legacy, drm16 or drm32 here, or torus-sim --fb " + row.name +
                                      "; see torus-window --help\n");
        } else {
            EXPECT_EQ(p.wait(20), 1) << "taken, and then no display";
            shown += (shown.empty() ? "" : "|") + std::string(row.name);
        }
    }
    TempDir dir;
    Program help;
    const std::string out = (dir.path / "out.txt").string(), err = (dir.path / "err.txt").string();
    ASSERT_TRUE(help.start({TORUS_WINDOW_PROGRAM, "--help"}, "", out, err));
    EXPECT_EQ(help.wait(20), 0);
    EXPECT_NE(slurp(out).find("[--fb " + shown + "]"), std::string::npos) << slurp(out);
}

// On a screen smaller than the picture the window opens whole on it, the picture reduced.
TEST(WindowOnASmallScreen, OpensWholeOnTheScreen)
{
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window is not tested";
    XServer small;
    std::string why;
    ASSERT_TRUE(small.start(320, 240, why)) << why;
    TempDir dir;
    Program p;
    const std::string out = (dir.path / "out.txt").string(), err = (dir.path / "err.txt").string();
    ASSERT_TRUE(p.start({TORUS_WINDOW_PROGRAM}, small.display(), out, err));
    const unsigned long window = findWindow(small.display(), p.pid(), 20);
    ASSERT_NE(window, 0u) << slurp(err);
    Geometry g;
    ASSERT_TRUE(windowGeometry(small.display(), window, g));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 240);
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait(20), 128 + SIGTERM);
}

} // namespace
} // namespace toruswindow::test
