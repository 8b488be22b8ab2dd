// torus-sim: its script language, and whole runs of the program whose screenshots are
// checked against what the viewer must draw.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "session/viewer/default_texture.h"
#include "session/pictures/screenshot.h"
#include "session/run/script.h"
#include "apps/torus-sim/sim_runner.h"
#include "tests/apps/full_disk.h"
#include "tests/apps/sim_program.h"
#include "runtime/io/keyboard.h"
#include "runtime/mouse/mouse.h"
#include "runtime/video/fonts/builtin_fonts.h"
#include "tests/support/sim_machine.h"

namespace torussim {
namespace {

namespace fs = std::filesystem;
using Kind = Command::Kind;

TEST(Script, ReadsEveryCommandAndSkipsBlankAndCommentLines)
{
    ParseResult r = parseScript("# a comment\n\nmouse 10 -5 LR\r\nmouse -255 255\n  key left\nkey +\n"
                                "frames 3\nshot one-1.png\n   # indented comment\n");
    // ASSERT, not EXPECT, here and on the count: the checks below index the list up to 5 and would
    // read past its end if parsing had failed.
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.commands.size(), 6u);
    EXPECT_EQ(r.commands[0].kind, Kind::Mouse);
    EXPECT_EQ(r.commands[0].dx, 10);
    EXPECT_EQ(r.commands[0].dy, -5);
    // L and R together give 3, and a mouse line without letters gives 0.
    EXPECT_EQ(r.commands[0].buttons, 3);
    EXPECT_EQ(r.commands[0].line, 3);
    EXPECT_EQ(r.commands[1].buttons, 0);
    EXPECT_EQ(r.commands[1].dx, -255);
    EXPECT_EQ(r.commands[2].kind, Kind::Key);
    // A named key is already turned into terminal bytes by the parser, here ESC [ D for the left
    // arrow, while a single character such as + stands for itself.
    EXPECT_EQ(r.commands[2].text, "\x1B[D");
    EXPECT_EQ(r.commands[3].text, "+");
    EXPECT_EQ(r.commands[4].kind, Kind::Frames);
    EXPECT_EQ(r.commands[4].frames, 3);
    EXPECT_EQ(r.commands[5].kind, Kind::Shot);
    EXPECT_EQ(r.commands[5].text, "one-1.png");
    EXPECT_EQ(r.commands[5].line, 8);
}

TEST(Script, ReportsTheFirstWrongLineAndNothingElse)
{
    // Wrong lines and a piece of the message each must bring. The numeric ones sit just outside
    // the limits (256 and -256 where 255 is the last value allowed), and the button ones show that
    // a letter may not be repeated and must be a capital.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"moose 1 2", "unknown command 'moose'"},
        {"mouse 1", "mouse takes"},
        {"mouse 256 0", "-255 to 255"},
        {"mouse 0 -256", "-255 to 255"},
        {"mouse 1.5 2", "whole number"},
        {"mouse 1 2 X", "buttons"},
        {"mouse 1 2 LL", "buttons"},
        {"mouse 1 2 l", "buttons"},
        {"key", "key takes one key"},
        {"key sideways", "unknown key 'sideways'"},
        {"frames 0", "frames takes"},
        {"frames -2", "frames takes"},
        {"frames 3x", "frames takes"},
        {"frames", "frames takes"},
        {"shot picture.jpg", ".png"},
        {"shot ../up.png", ".png"},
        {"shot dir/x.png", ".png"},
        {"shot", ".png"},
    };
    for (const auto& c : cases) {
        ParseResult r = parseScript(std::string("frames 1\n# fine so far\n") + c.line + "\nmoose\n");
        EXPECT_FALSE(r.ok()) << c.line;
        EXPECT_TRUE(r.commands.empty());
        // rfind with position 0 can match only at the start of the string, which makes this a test
        // for a prefix.
        EXPECT_EQ(r.error.rfind("line 3: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.line << " -> " << r.error;
    }
    // The built-in demonstration goes through the same parser, so a change to the language that
    // breaks it shows up here.
    EXPECT_TRUE(parseScript(demoScript()).ok()) << parseScript(demoScript()).error;
}

class ScriptKeys : public rt::test::SimMachine {};

TEST_F(ScriptKeys, TypedKeysReachTheViewerAsItsKeyCodes)
{
    // What the run-time's key reader (operation 89) makes of the bytes the script types.
    const struct {
        const char* name;
        // Keys that have a character give its ASCII code, 13 for Enter or 27 for Esc; arrows and
        // function keys give a negative number, so the two groups cannot collide.
        int32_t code;
    } cases[] = {
        {"left", -75}, {"right", -77}, {"up", -72}, {"down", -80}, {"enter", 13}, {"esc", 27},
        {"f1", -59},  {"+", 43},      {"-", 45},    {"=", 61},     {"a", 97},     {"space", 32},
        {"backspace", 8}, {"tab", 9},
    };
    for (const auto& c : cases) {
        term().type(keyBytes(c.name));
        EXPECT_EQ(rt::intr89(), c.code) << c.name;
        // A single read must take the whole byte sequence of a key. Bytes left over would be read
        // as the start of the next key in the table.
        EXPECT_TRUE(term().input.empty()) << c.name;
    }
}

TEST(Script, MousePacketsDecodeToTheScriptsMovementAndButtons)
{
    // The values include pairs that share their low eight bits: 128 and -128 are both 0x80, 255
    // and -1 both 0xFF, 1 and -255 both 0x01. They come back apart only if the sign travels
    // separately from the low byte.
    for (int dx : {-255, -128, -1, 0, 1, 127, 128, 255})
        for (int dy : {-255, -2, 0, 3, 255})
            for (int buttons : {0, 1, 2, 3, 4, 7}) {
                auto p = mousePacket(dx, dy, buttons);
                // Bit 3 of the first byte has to be set whatever the movement and the buttons are.
                EXPECT_TRUE(p[0] & 0x08);
                rt::MousePacket d = rt::decodePacket(p.data());
                ASSERT_EQ(d.dx, dx);
                ASSERT_EQ(d.dy, dy);
                ASSERT_EQ(d.buttons, buttons);
            }
}

TEST(Console, ReadableOutputDropsEscapesAndCarriageReturns)
{
    // Cursor and screen sequences, the bell, the form feed and the carriage returns vanish, even
    // when doubled before a newline. Another control byte stays visible in caret form, \x01 as ^A.
    EXPECT_EQ(readableConsole("\x1B[2J\x1B[1;1H\x1B[?25lA mouse\r\r\n\x1B[6;19H\a\fok\x01\r\r\n"),
              "A mouse\nok^A\n");
}

using test::Ran;
using test::runSim;
using test::TempDir;
using test::FullDisk;
using test::slurp;

// The 640 x 480 screen of a screenshot, as palette indices.
struct Screen {
    screenshot::Image img;
    // Rows run from the top, 640 indices each. There is no range check here: callers keep x below
    // 640 and y below 480, and loadShot makes sure that the array has that many entries.
    uint8_t at(int x, int y) const { return img.indices[static_cast<size_t>(y) * 640 + x]; }
};

// Reads a screenshot and checks its format. The checks are EXPECTs because gtest's ASSERT macros
// can be used only in functions that return void.
Screen loadShot(const fs::path& p)
{
    Screen s;
    EXPECT_TRUE(screenshot::readPng(p.string(), s.img)) << p;
    EXPECT_TRUE(s.img.indexed);
    EXPECT_EQ(s.img.width, 640u);
    EXPECT_EQ(s.img.height, 480u);
    // After a failed or short read this fills up with zeros, so that at() stays inside the array
    // and the test fails on wrong pixels instead of reading out of bounds.
    s.img.indices.resize(640 * 480);
    return s;
}

// The text of a row of the panel: cells of the 8 x 16 font in colour 7 on colour 0.
std::string panelText(const Screen& s, int row, int len)
{
    std::string out;
    for (int c = 0; c < len; ++c) {
        // Stays '?' when no glyph fits, so a damaged cell shows up as a question mark in the
        // compared text.
        char found = '?';
        for (int g = 0; g < 256 && found == '?'; ++g) {
            // Codes 0 and 32 change places, so the space is tried first and an empty cell reads as
            // a space even if other glyphs are blank too.
            int glyph = g == 0 ? 32 : (g == 32 ? 0 : g);
            bool same = true;
            for (int r = 0; r < 16 && same; ++r)
                for (int i = 0; i < 8 && same; ++i)
                    same = s.at(c * 8 + i, row * 16 + r) == ((rt::font16[glyph * 16 + r] & (0x80 >> i)) ? 7 : 0);
            if (same)
                found = static_cast<char>(glyph);
        }
        out += found;
    }
    return out;
}

// The colour look-up table as the viewer must build it from the texture's palette: for each
// brightness level 3k + p the colour scaled by k/64 (red first, then green, then blue), and
// the lowest palette index nearest by the sum of channel differences.
struct Shades {
    uint8_t table[192][256];
    explicit Shades(const std::array<texture::Rgb, 256>& pal)
    {
        auto nearest = [&](int r, int g, int b) {
            int best = INT32_MAX, index = 0;
            for (int i = 0; i < 256; ++i) {
                // Channels are compared with six bits, 0 to 63, which is why the palette's
                // eight-bit values are shifted right by 2.
                int d = std::abs((pal[i].r >> 2) - r) + std::abs((pal[i].g >> 2) - g) + std::abs((pal[i].b >> 2) - b);
                // Strictly less: on a tie the earlier index stays, which gives the lowest index.
                if (d < best) {
                    best = d;
                    index = i;
                }
            }
            return static_cast<uint8_t>(index);
        };
        for (int t = 0; t < 256; ++t) {
            // r, g and b live outside the loop over k because two of the three steps mix the new k
            // with channels still at the previous one. For a white of 63, 63, 63 and k = 32, level
            // 96 looks up (31, 30, 30), level 97 (31, 31, 30) and level 98 (31, 31, 31).
            int R = pal[t].r >> 2, G = pal[t].g >> 2, B = pal[t].b >> 2, r = 0, g = 0, b = 0;
            for (int k = 0; k < 64; ++k) {
                r = R * k / 64;
                table[3 * k][t] = nearest(r, g, b);
                g = G * k / 64;
                table[3 * k + 1][t] = nearest(r, g, b);
                b = B * k / 64;
                table[3 * k + 2][t] = nearest(r, g, b);
            }
        }
    }
};

// Runs the program once and lets the tests of the suite share the result. They only read the
// output and the pictures, so their order does not matter; a test that changed a file in the
// folder would break that.
class WholeRun : public ::testing::Test {
protected:
    // One run for the suite: the start-up view, a pan of 10 right and 5 down, 21 presses of
    // "-", six of the left arrow and two of the up arrow. Ten frames a second.
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        // The order of the script matters to the tests: nothing but the pan happens between
        // start.png and panned.png, so these two can be compared pixel by pixel. The keys follow
        // after that.
        std::string script =
            "# whole-program run\n"
            "frames 30\n"
            "shot start.png\n"
            "mouse 10 5 R\n"
            "frames 1\n"
            "shot panned.png\n";
        for (int i = 0; i < 21; ++i)
            script += "key -\n";
        for (int i = 0; i < 6; ++i)
            script += "key left\n";
        // Forty frames are four seconds at this rate, long enough for the frame counter to be
        // renewed after the keys.
        script += "key up\nkey up\nframes 40\nshot keys.png\n";
        std::string scriptFile = dir->file("run.txt", script);
        out = new fs::path(dir->path / "shots");
        // A frame time of 100000 microseconds gives the ten frames a second on which the expected
        // counter rests. The heap option asks for the line about the heap top that the first test
        // looks for.
        ran = new Ran(runSim("--script '" + scriptFile + "' --out '" + out->string() + "' --frame-us 100000 --check-heap"));
    }
    static void TearDownTestSuite()
    {
        delete ran;
        delete out;
        delete dir;
    }

    // Null until SetUpTestSuite has run; owned by the suite and freed in TearDownTestSuite.
    static inline TempDir* dir = nullptr;
    static inline fs::path* out = nullptr;
    static inline Ran* ran = nullptr;
};

TEST_F(WholeRun, EndsNormallyAfterTheScriptAndNamesItsScreenshots)
{
    EXPECT_EQ(ran->status, 0) << ran->output;
    for (const char* name : {"start.png", "panned.png", "keys.png"})
        EXPECT_NE(ran->output.find("screenshot: " + (*out / name).string()), std::string::npos) << ran->output;
    EXPECT_NE(ran->output.find("exit status: 0"), std::string::npos);
    EXPECT_EQ(ran->output.find("RUN-TIME ERROR"), std::string::npos);
    EXPECT_NE(ran->output.find("heap top at every frame start: the same"), std::string::npos) << ran->output;
}

TEST_F(WholeRun, ThePanelShowsItsTextsAndTheLiveNumbers)
{
    Screen s = loadShot(*out / "start.png");
    // Twenty cells of 8 pixels make the panel 160 pixels wide, and sixteen rows of 16 make it 256
    // high. \x1B, \x1A, \x19 and \x18 are glyph numbers of the font here, the arrows on the key
    // labels, not control characters.
    const std::string rows[16] = {
        "Mouse rotates torus ", "Left button, light  ", "Right button pans   ", "Both buttons zoom   ",
        "                    ", " 13 Sectors  [\x1B] [\x1A]", "                    ", " 13 Sections [\x19] [\x18]",
        "                    ", " 41 Ambient  [-] [+]", "                    ",
        "  9 Frames/second   ",   // ten frames start each second: the count shown is 9
        "                    ", "    Reset    [Enter]", "                    ", "    Exit     [Esc]  ",
    };
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(panelText(s, r, 20), rows[r]) << "row " << r;
    // The rest of the 160-pixel column, under the sixteen text rows, has to stay colour 0, so
    // nothing drawn in the view may spill over to the left.
    for (int y = 256; y < 480; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(s.at(x, y), 0) << "left of the view below the panel: " << x << "," << y;

    Screen k = loadShot(*out / "keys.png");
    EXPECT_EQ(panelText(k, 5, 3), "  7");    // 13 sectors, six fewer
    EXPECT_EQ(panelText(k, 7, 3), " 15");    // 13 sections, two more
    EXPECT_EQ(panelText(k, 9, 3), " 20");    // 123 - 21 x 3 = 60, shown as 60 / 3
    EXPECT_EQ(panelText(k, 11, 3), "  9");
}

TEST_F(WholeRun, TheWallTileRepeatsEvery64PixelsWhereNeitherTorusNorShadowLies)
{
    Screen s = loadShot(*out / "start.png");
    texture::IndexedImage tex = texture::makeDefaultTexture();
    // The table takes 192 x 256 bytes, about 48 KB, and is kept on the heap instead of in the
    // test's stack frame.
    auto shades = std::make_unique<Shades>(tex.palette);
    // The initial light, (-0.3, -0.5, -2.5) normalised, lights the backdrop at level 187.
    auto wall = [&](int level, int x, int y) {
        // The tile is the 64 x 64 block of the texture that starts at column 0, row 378. View
        // pixel (70, 130) takes column 6 and row 380. Coordinates count from the view's left edge,
        // which is screen column 160.
        return shades->table[level][tex.pixels[(378 + y % 64) * 640 + x % 64]];
    };
    // The torus (outer radius 160) is centred on the view; its shadow falls along the light,
    // by -z * (0.12, 0.2) for z between -260 and -140 in view space.
    auto clear = [](int x, int y) {
        // The light's slopes are 0.3 / 2.5 = 0.12 and 0.5 / 2.5 = 0.2, so at the middle depth of
        // -200 the shadow is moved by (24, 40), to (264, 280). Between the nearest and farthest
        // depth the centre shifts about 14 pixels either way, hence 160 + 14, rounded up to 180.
        // The 163 leaves 3 pixels around the torus.
        return std::hypot(x - 240.0, y - 240.0) > 163.0 && std::hypot(x - 264.0, y - 280.0) > 180.0;
    };
    int checked = 0, repeats = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 480; ++x) {
            if (!clear(x, y))
                continue;
            ASSERT_EQ(s.at(160 + x, y), wall(187, x, y)) << "view pixel " << x << "," << y;
            ++checked;
            if (x + 64 < 480 && clear(x + 64, y)) {
                // Compares the screenshot with itself, so the repeat is proved without relying on
                // the shade table or the texture built above.
                ASSERT_EQ(s.at(160 + x, y), s.at(160 + x + 64, y));
                ++repeats;
            }
            if (y + 64 < 480 && clear(x, y + 64)) {
                ASSERT_EQ(s.at(160 + x, y), s.at(160 + x, y + 64));
            }
        }
    // Lower limits for the number of pixels compared. Without them the test would pass with
    // nothing checked if clear() ever turned down nearly the whole view.
    EXPECT_GT(checked, 40000);
    EXPECT_GT(repeats, 20000);

    // The shadow is there: wall pixels at the ambient level 123 that are not lit ones.
    int shadow = 0;
    // A pixel counts only if its ambient colour differs from its lit one, since the nearest
    // palette index can be the same at both levels. The distance limit keeps out torus pixels that
    // happen to have a wall colour.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 480; ++x)
            shadow += s.at(160 + x, y) == wall(123, x, y) && s.at(160 + x, y) != wall(187, x, y) &&
                      std::hypot(x - 240.0, y - 240.0) > 161.0;
    EXPECT_GT(shadow, 2000);
}

TEST_F(WholeRun, NoShadowMarkIsLeftOnTheScreen)
{
    for (const char* name : {"start.png", "panned.png", "keys.png"}) {
        Screen s = loadShot(*out / name);
        // Searches the full picture for index 255, panel included, and in the three shots, so that
        // the pan, the new shape and the lower ambient light are covered too.
        size_t marks = std::count(s.img.indices.begin(), s.img.indices.end(), uint8_t{255});
        EXPECT_EQ(marks, 0u) << name;
    }
}

TEST_F(WholeRun, TheTorusMovesByExactlyThePannedPixels)
{
    Screen a = loadShot(*out / "start.png"), b = loadShot(*out / "panned.png");
    texture::IndexedImage tex = texture::makeDefaultTexture();
    auto shades = std::make_unique<Shades>(tex.palette);
    auto wallAt = [&](int level, int x, int y) { return shades->table[level][tex.pixels[(378 + y % 64) * 640 + x % 64]]; };
    // Torus pixels: inside its outline and neither lit nor shadowed wall.
    int torus = 0;
    // The outline spans 80 to 400 in both directions, so this square holds the torus with some
    // room, and the moved position, at most 10 further right and 5 further down, is still inside
    // the view.
    for (int y = 60; y < 420; ++y)
        for (int x = 60; x < 420; ++x) {
            uint8_t p = a.at(160 + x, y);
            // The wall also shows through the hole and need not move with the torus, so pixels
            // that could be wall are left out. This drops torus pixels that share the wall's index
            // at that place, which only lowers the count.
            if (std::hypot(x - 240.0, y - 240.0) > 161.0 || p == wallAt(187, x, y) || p == wallAt(123, x, y))
                continue;
            // One mouse count is one pixel: the script's "mouse 10 5 R" puts the same colour 10
            // columns to the right and 5 rows down.
            ASSERT_EQ(b.at(160 + x + 10, y + 5), p) << "torus pixel " << x << "," << y;
            ++torus;
        }
    // Guards against a picture without a torus, where the loop would skip its pixels and compare
    // nothing.
    EXPECT_GT(torus, 30000);
}

TEST(SimRun, TheDemonstrationWritesItsScreenshotsAndSaysWhere)
{
    TempDir dir;
    std::string outDir = (dir.path / "demo").string();
    // Without --script the built-in demonstration is run. The output folder does not exist
    // beforehand, so the run has to make it.
    Ran r = runSim("--out '" + outDir + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("demonstration screenshots and demo.gif are in " + outDir), std::string::npos) << r.output;
    size_t shots = 0;
    // Counts by extension, so demo.gif in the same folder does not add to the eight pictures.
    for (const auto& e : fs::directory_iterator(outDir))
        shots += e.path().extension() == ".png";
    EXPECT_EQ(shots, 8u);
}

TEST(SimRun, FailurePathsShowTheirMessagesAndStatus)
{
    TempDir dir;
    // A real texture's header and colour table, and only 5000 of its pixels.
    std::vector<uint8_t> whole = texture::encodeBmp(texture::makeDefaultTexture());
    // 1078 bytes are the 14-byte file header, the 40-byte info header and 256 colours of 4 bytes.
    // The cut therefore falls inside the pixels: the file opens and its header reads well, and the
    // failure comes only later, while the pixels are read.
    std::string shortTexture = dir.file("short.bmp", std::string(whole.begin(), whole.begin() + 1078 + 5000));
    std::string script = dir.file("s.txt", "frames 2\n");
    const struct {
        const char* name;
        std::string args;
        // Expected both as the status of torus-sim itself and in its "exit status" line, because
        // here the status of the simulated program is passed on.
        int status;
        std::vector<std::string> shows;
    } cases[] = {
        {"no mouse", "--no-mouse", 1, {"| A mouse is required\n", "before the script did"}},
        {"no texture", "--no-texture", 16, {"| texture.bmp not found\n| Press any key to continue...\n"}},
        {"texture ends early", "--texture '" + shortTexture + "'", 3, {"| RUN-TIME ERROR 3: I/O\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ran r = runSim("--script '" + script + "' --out '" + (dir.path / "o").string() + "' " + c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find("exit status: " + std::to_string(c.status)), std::string::npos) << r.output;
        for (const std::string& text : c.shows)
            EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
        // Status 3 is the one case that ends in a run-time error. The other two must leave with
        // their own message and without that report.
        if (c.status != 3) {
            EXPECT_EQ(r.output.find("RUN-TIME ERROR"), std::string::npos) << r.output;
        }
    }
}

TEST(SimRun, EveryScreenshotNotTakenIsNamedAndFailsTheRun)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string script;
        std::string options;
        // The simulated program's own status, printed in the output. It differs from that of
        // torus-sim, which is 2 whenever a screenshot is missing, even if the program itself ended
        // with 0.
        int programStatus;
        std::vector<std::string> taken;
        std::string missing;   // standard error: the screenshots not taken, in script order
    } cases[] = {
        {"after Esc", "frames 2\nshot a.png\nkey esc\nframes 5\nshot b.png\nframes 1\nshot c.png\n", "", 0, {"a.png"},
         "torus-sim: line 5: b.png not written: the program ended before it\n"
         "torus-sim: line 7: c.png not written: the program ended before it\n"},
        {"no frame ever runs", "shot a.png\nframes 2\nshot b.png\n", "--no-mouse", 1, {},
         "torus-sim: line 1: a.png not written: the program ended before it\n"
         "torus-sim: line 3: b.png not written: the program ended before it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so pictures from one case cannot satisfy the checks of another.
        const fs::path out = dir.path / c.name;
        // The tests that compare r.errors pass true here; those that leave it out look for the
        // error lines in r.output.
        Ran r = runSim("--script '" + dir.file("s.txt", c.script) + "' --out '" + out.string() + "' " + c.options, true);
        EXPECT_EQ(r.status, 2) << r.output;
        // An exact comparison: a.png of the first case was taken before Esc and so must not be
        // named, and nothing else may appear on standard error.
        EXPECT_EQ(r.errors, c.missing);
        EXPECT_NE(r.output.find("exit status: " + std::to_string(c.programStatus)), std::string::npos) << r.output;
        for (const std::string& name : c.taken)
            EXPECT_TRUE(fs::exists(out / name)) << name;
    }
}

TEST(SimRun, AScriptErrorIsReportedWithItsLineAndNothingRuns)
{
    TempDir dir;
    std::string outDir = (dir.path / "o").string();
    std::string bad = dir.file("bad.txt", "frames 2\nshot a.png\nmouse 300 0\n");
    Ran r = runSim("--script '" + bad + "' --out '" + outDir + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("line 3:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("exit status"), std::string::npos) << "nothing runs";
    EXPECT_FALSE(fs::exists(outDir));

    // An output folder that cannot be made: a plain file stands where it should be.
    std::string blocker = dir.file("blocker", "x");
    std::string good = dir.file("good.txt", "frames 2\n\nshot a.png\n");
    Ran w = runSim("--script '" + good + "' --out '" + blocker + "/shots'");
    EXPECT_EQ(w.status, 2);
    EXPECT_NE(w.output.find("line 3:"), std::string::npos) << w.output;
    EXPECT_EQ(w.output.find("exit status"), std::string::npos);
}

// A shot that cannot be written says why, in the words of the system, and leaves what was
// there: the user's file as it was, or nothing. Errors come in the order of their lines,
// whenever the run finds them.
TEST(SimRun, AShotThatCannotBeWrittenSaysWhyAndLeavesWhatWasThere)
{
    FullDisk disk(40 * 1024);   // a shot takes about 60 KB
    TempDir dir;
    // 10 KB of the 40 KB are taken by the user's old picture, so neither shot of about 60 KB fits,
    // whether or not the old file's space is freed first.
    const std::vector<char> old(10 * 1024, 'u');
    std::ofstream(disk.path() / "a.png", std::ios::binary).write(old.data(), static_cast<std::streamsize>(old.size()));
    Ran r = runSim("--script '" + dir.file("s.txt", "frames 3\nshot a.png\nframes 1\nshot b.png\n") + "' --out '" +
                       disk.path().string() + "'",
                   true, disk.before());
    EXPECT_EQ(r.status, 2) << r.output << r.errors;
    const std::string why = ": " + disk.reason() + "\n";
    EXPECT_EQ(r.errors, "torus-sim: line 2: cannot write " + (disk.path() / "a.png").string() + why +
                            "torus-sim: line 4: cannot write " + (disk.path() / "b.png").string() + why);
    EXPECT_EQ(r.output.find("screenshot:"), std::string::npos) << r.output;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(disk.path()))
        left.push_back(e.path().filename().string());
    // Only the old file may remain: no partial b.png and no temporary file beside it.
    EXPECT_EQ(left, std::vector<std::string>{"a.png"});
    EXPECT_EQ(slurp(disk.path() / "a.png"), std::string(old.begin(), old.end()));

    // A recording cut short (reported at the end) before a shot that fails at once (a folder
    // stands where the file should go): the line of each, in the script's order.
    const fs::path out = dir.path / "out";
    // Makes a folder named b.png, so that writing a file of that name fails at once.
    fs::create_directories(out / "b.png");
    Ran mixed = runSim("--script '" + dir.file("m.txt", "frames 1\nrecord r.gif 10\nframes 1\nshot b.png\nkey esc\nframes 20\n") +
                           "' --out '" + out.string() + "'",
                       true);
    EXPECT_EQ(mixed.status, 2);
    EXPECT_EQ(mixed.errors, "torus-sim: line 2: r.gif holds 2 of 10 frames: the program ended before the rest\n"
                            "torus-sim: line 4: cannot write " + (out / "b.png").string() + ": Is a directory\n");
}

} // namespace
} // namespace torussim
