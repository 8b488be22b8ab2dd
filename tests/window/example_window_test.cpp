// A program of one's own in a window: the first example (examples/first-picture) through
// vtgfx::window on a private X server, with real input. Its window must show the example's
// stored start-up picture, and after the mouse has moved, the picture that its headless
// runner draws for the input the window wrote down.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "session/pictures/screenshot.h"
#include "tests/apps/sim_program.h"
#include "tests/window/x_session.h"

namespace toruswindow::test {
namespace {

namespace fs = std::filesystem;
using torussim::test::slurp;
using torussim::test::TempDir;

// Whether the window's pixels are the picture's, one for one.
::testing::AssertionResult shows(const Grab& g, const std::string& png)
{
    screenshot::Image image;
    if (!screenshot::readPng(png, image))
        return ::testing::AssertionFailure() << "cannot read " << png;
    if (g.width != int(image.width) || g.height != int(image.height))
        return ::testing::AssertionFailure() << "the window is " << g.width << " x " << g.height;
    int wrong = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const size_t i = size_t(y) * image.width + x;
            const uint32_t want = (image.indexed ? image.palette[image.indices[i]] : image.rgb[i]) & 0xFFFFFF;
            wrong += g.at(x, y) != want ? 1 : 0;
        }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ from " << png;
}

// The window's picture once it has not changed for three looks in a row.
Grab settled(const std::string& display, unsigned long window)
{
    Grab last, now;
    for (int same = 0, i = 0; i < 100 && same < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!grabWindow(display, window, now))
            continue;
        same = i > 0 && now.rgb == last.rgb ? same + 1 : 0;
        last = now;
    }
    return now;
}

TEST(ExampleWindow, TheFirstPictureShowsItsHeadlessPicturesAndEndsOnEsc)
{
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the window is not tested";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool (Debian package xdotool) is needed for the input";
    XServer server;
    std::string why;
    ASSERT_TRUE(server.start(1280, 1024, why)) << why;
    const std::string& display = server.display();
    TempDir dir;
    const std::string script = (dir.path / "input.script").string(), out = (dir.path / "out.txt").string(),
                      err = (dir.path / "err.txt").string();
    Program program;
    ASSERT_TRUE(program.start({FIRST_PICTURE_WINDOW, "--scale", "1", "--script-out", script}, display, out, err,
                              {"TMPDIR=" + dir.path.string()}));
    const unsigned long window = findWindow(display, program.pid(), 20);
    ASSERT_NE(window, 0u) << slurp(err);
    for (int i = 0; i < 600 && windowTitle(display, window).find("frames per second") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(windowTitle(display, window).rfind("first-picture-window: ", 0), 0u) << windowTitle(display, window);
    EXPECT_TRUE(shows(settled(display, window), EXAMPLES_DIR "/first-picture/reference/start.png"));

    // The mouse, captured with a click, moves the pointer; the headless runner, given what the
    // window wrote down, draws the same picture.
    for (int i = 0; i < 10 && windowTitle(display, window).find("releases the mouse") == std::string::npos; ++i) {
        xdotool(display, "mousemove --window " + std::to_string(window) + " 200 200 click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    xdotool(display, "mousemove_relative -- -90 60");
    const Grab moved = settled(display, window);
    const std::string replay = (dir.path / "replay.script").string(), shots = (dir.path / "shots").string();
    std::ofstream(replay) << slurp(script) << "frames 2\nshot moved.png\n";
    const torussim::test::Ran ran =
        torussim::test::runProgram(FIRST_PICTURE_HEADLESS, "--script '" + replay + "' --out '" + shots + "'");
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(slurp(script).find("mouse -"), std::string::npos) << "the movement was given: " << slurp(script);
    EXPECT_TRUE(shows(moved, shots + "/moved.png"));

    xdotool(display, "key Escape");
    EXPECT_EQ(program.wait(20), 0) << slurp(err);
}

} // namespace
} // namespace toruswindow::test
