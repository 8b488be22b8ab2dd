// torus-sim's console lines: the viewer's display given to virtual console 2 and taken back,
// on every framebuffer kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "session/pictures/screenshot.h"
#include "apps/torus-sim/sim_runner.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/os/sim/standard_machine.h"

namespace torussim {
namespace {

namespace fs = std::filesystem;

TEST(ConsoleScript, TakesAConsoleNumber)
{
    ParseResult r = parseScript("console 2\nconsole 63\n");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.commands.size(), 2u);
    EXPECT_EQ(r.commands[0].kind, Command::Kind::Console);
    EXPECT_EQ(r.commands[0].frames, 2);
    EXPECT_EQ(r.commands[1].frames, 63);
    for (const char* wrong : {"console\n", "console 0\n", "console 64\n", "console 1 2\n", "console two\n"}) {
        SCOPED_TRACE(wrong);
        EXPECT_NE(parseScript(wrong).error.find("line 1: console takes a virtual console's number from 1 to 63"),
                  std::string::npos);
    }
}

// The start-up view; console 2 and, once it is shown, a movement made there; back to console 1.
// The lines that start a frame take effect before its shot is taken, and the program serves a
// switch within the frame it comes in: so a frame stands between a shot or a movement and a
// switch. Ten frames a second.
const char* const Script =
    "frames 12\n"
    "shot start.png\n"
    "frames 1\n"
    "console 2\n"
    "frames 1\n"
    "mouse 60 -20 L\n"
    "frames 3\n"
    "shot away.png\n"
    "frames 1\n"
    "console 1\n"
    "frames 3\n"
    "shot back.png\n";

// The two pictures are the same but for the frames-per-second digits (the panel's row 11,
// columns 0 to 3), which count the virtual time gone by.
bool sameButFps(const screenshot::Image& a, const screenshot::Image& b)
{
    if (a.width != 640 || b.width != 640 || a.indices.size() != b.indices.size())
        return false;
    for (size_t i = 0; i < a.indices.size(); ++i) {
        const size_t x = i % 640, y = i / 640;
        if (a.indices[i] != b.indices[i] && !(x < 32 && y >= 176 && y < 192))
            return false;
    }
    return true;
}

// The same for two screenshots of the display, which shows the picture scaled by the largest
// whole factor and centred.
bool sameDisplayButFps(const screenshot::Image& a, const screenshot::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.width == 0)
        return false;
    const uint32_t scale = std::min(a.width / 640, a.height / 480);
    const uint32_t left = (a.width - 640 * scale) / 2, top = (a.height - 480 * scale) / 2;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const uint32_t x = uint32_t(i % a.width), y = uint32_t(i / a.width);
        const bool fps = x >= left && x < left + 32 * scale && y >= top + 176 * scale && y < top + 192 * scale;
        if (a.rgb[i] != b.rgb[i] && !fps)
            return false;
    }
    return true;
}

screenshot::Image load(const fs::path& p)
{
    screenshot::Image img;
    EXPECT_TRUE(screenshot::readPng(p.string(), img)) << p;
    return img;
}

// Every pixel of a screenshot of the display is the simulated console's text (its grey).
bool consoleText(const screenshot::Image& img)
{
    if (img.width == 0)
        return false;
    const uint32_t first = img.indexed ? img.palette[img.indices[0]] : img.rgb[0];
    const size_t n = size_t(img.width) * img.height;
    for (size_t i = 0; i < n; ++i)
        if ((img.indexed ? img.palette[img.indices[i]] : img.rgb[i]) != first)
            return false;
    return (first & 0xF0F0F0) == 0xA0A0A0;   // 0xAAAAAA, or RGB 565's 0xADAAAD
}

// While console 2 is shown the display shows its text and nothing of the picture, which the
// viewer goes on drawing in memory, the mouse ignored; back on console 1 the display shows
// the whole picture as it was, the panel too, in the viewer's colours.
TEST(ConsoleRun, TheDisplayGoesToConsole2AndComesBackWithTheWholePicture)
{
    std::string pattern = (fs::temp_directory_path() / "torus-sim-console-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    const fs::path script = dir / "script.txt";
    std::ofstream(script) << Script;
    for (const rt::FramebufferKindRow& kind : rt::framebufferKinds()) {
        SCOPED_TRACE(kind.name);
        Options o;
        o.scriptPath = script.string();
        o.outDir = (dir / kind.name).string();
        o.frameUs = 100000;
        o.device = kind.kind;
        std::ostringstream out, err;
        ASSERT_EQ(runSimulation(o, out, err), 0) << out.str() << err.str();
        const fs::path shots = o.outDir;
        const bool emulates = kind.kind != rt::FramebufferKind::Legacy;

        const screenshot::Image start = load(shots / "start.png"), away = load(shots / "away.png"),
                                back = load(shots / "back.png");
        EXPECT_TRUE(consoleText(load(shots / "away-device.png"))) << "the display shows console 2";
        EXPECT_TRUE(sameButFps(away, start)) << "the program's picture, unchanged by console 2's mouse";
        EXPECT_TRUE(sameButFps(back, start)) << "the whole picture back";
        EXPECT_EQ(back.palette, start.palette);
        EXPECT_EQ(fs::exists(shots / "back-device.png"), emulates);
        if (emulates) {
            const screenshot::Image shown = load(shots / "start-device.png"), again = load(shots / "back-device.png");
            EXPECT_TRUE(sameDisplayButFps(again, shown)) << "the display shows it as before";
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace torussim
