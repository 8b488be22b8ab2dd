// torus-sim's recordings: animated GIFs whose every frame, read back with giflib, is the
// screenshot of that frame; their delays, their loop, and the script lines that ask for them.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "apps/screenshot/screenshot.h"
#include "apps/torus-sim/gif_recording.h"
#include "apps/torus-sim/script.h"
#include "tests/apps/gif_reader.h"
#include "tests/apps/sim_program.h"

namespace torussim::test {
namespace {

// A small 8-bit screen to record.
struct Picture {
    // One index per pixel, row after row without padding, all 0 at first.
    std::vector<uint8_t> pixels;
    std::array<uint32_t, 256> palette{};
    uint32_t width, height;
    Picture(uint32_t w, uint32_t h) : pixels(size_t{w} * h), width(w), height(h)
    {
        // A grey ramp: index 200 becomes 0xC8C8C8. No two indices share a colour until a test
        // changes the palette.
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = i * 0x010101;
    }
    // The surface points into this object's own pixel vector, so it is valid only while the
    // Picture lives and that vector keeps its storage.
    screenshot::Surface surface() const
    {
        screenshot::Surface s;
        s.pixels = pixels.data();
        s.width = width;
        s.height = height;
        s.stride = width;
        s.palette = palette;
        return s;
    }
};

// The fold starts from 0, so a GIF without frames gives 0. The sum shows whether rounding errors
// pile up, which single delays cannot.
int delaySum(const Gif& g)
{
    return std::accumulate(g.frames.begin(), g.frames.end(), 0, [](int s, const GifFrame& f) { return s + f.delayCs; });
}

TEST(GifRecording, EachFrameStoresWhatChangedAndAPaletteChangeCarriesItsOwnTable)
{
    TempDir dir;
    const std::string path = (dir.path / "t.gif").string();
    Picture p(6, 4);
    std::vector<Picture> shown;
    GifRecording rec;
    std::string why;
    ASSERT_TRUE(rec.open(path, why)) << why;
    // Frame times in microseconds, 60 frames a second: the delays must round to 2, 1, 2, 2, 1
    // centiseconds (8.33 in all), never 2 every time.
    const int64_t at[] = {1000000, 1016667, 1033334, 1050001, 1066668};
    // The copy in shown is taken before recording, because p goes on changing and each GIF frame
    // must be compared with the picture of its own moment. A failed assertion in here leaves only
    // the lambda, not the test.
    auto add = [&](int i) {
        shown.push_back(p);
        ASSERT_TRUE(rec.add(p.surface(), at[i], why)) << why;
    };
    p.pixels[7] = 200;
    add(0);
    p.pixels[2 * 6 + 4] = 9;   // one pixel at (4, 2)
    p.pixels[3 * 6 + 1] = 9;   // and one at (1, 3)
    // The smallest rectangle round (4, 2) and (1, 3) starts at (1, 2) and is 4 wide and 2 high:
    // the second expected row.
    add(1);
    // An unchanged picture still needs a frame to carry its delay; it is expected as a single
    // pixel at (0, 0).
    add(2);                   // nothing changes
    p.palette[9] = 0xFF0000;  // colour 9 turns red: the pixels showing it change
    // No index changed, yet the two pixels of colour 9 look different, so their rectangle is
    // stored again, now with a local colour table.
    add(3);
    p.pixels[0] = 1;          // the red palette stays: a local table again
    add(4);
    // The closing time ends the last frame: 1083335 - 1066668 leaves 16667 us, which the running
    // rounding turns into 1 centisecond.
    ASSERT_TRUE(rec.close(1083335, why)) << why;
    EXPECT_EQ(rec.frames(), 5);

    Gif g = readGif(path);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_TRUE(g.loopsForever);
    EXPECT_EQ(g.width, 6);
    EXPECT_EQ(g.height, 4);
    ASSERT_EQ(g.frames.size(), 5u);
    const struct {
        int left, top, width, height, delay;
        bool local;
    } expect[] = {
        {0, 0, 6, 4, 2, false}, {1, 2, 4, 2, 1, false}, {0, 0, 1, 1, 2, false},
        {1, 2, 4, 2, 2, true},  {0, 0, 1, 1, 1, true},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GifFrame& f = g.frames[i];
        // The whole 6 x 4 picture is compared even where the stored rectangle is one pixel:
        // indices holds the screen as built up so far, not just the stored part.
        EXPECT_EQ(f.indices, shown[i].pixels);
        EXPECT_EQ(f.colours, shown[i].palette);
        EXPECT_EQ(f.local, expect[i].local);
        EXPECT_EQ(f.left, expect[i].left);
        EXPECT_EQ(f.top, expect[i].top);
        EXPECT_EQ(f.width, expect[i].width);
        EXPECT_EQ(f.height, expect[i].height);
        EXPECT_EQ(f.delayCs, expect[i].delay);
        // Each picture must stay on the screen, since the next frame may bring only the rectangle
        // that changed.
        EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
    }
    EXPECT_EQ(delaySum(g), 8);
}

TEST(GifRecording, APixelThatChangesIndexButNotColourIsStored)
{
    // Indices 3 and 4 are the same colour: the shot shows the new index, so must the GIF.
    TempDir dir;
    const std::string path = (dir.path / "t.gif").string();
    Picture p(3, 3);
    // With equal colours, a comparison by colour alone would find nothing to store in the second
    // frame.
    p.palette[4] = p.palette[3];
    GifRecording rec;
    std::string why;
    ASSERT_TRUE(rec.open(path, why)) << why;
    ASSERT_TRUE(rec.add(p.surface(), 0, why));
    // Pixel 8 of a 3 x 3 picture lies at (2, 2), hence the left and top expected below.
    p.pixels[8] = 4;
    ASSERT_TRUE(rec.add(p.surface(), 20000, why));
    ASSERT_TRUE(rec.close(40000, why));
    Gif g = readGif(path);
    ASSERT_TRUE(g.ok) << g.error;
    ASSERT_EQ(g.frames.size(), 2u);
    EXPECT_EQ(g.frames[1].indices, p.pixels);
    EXPECT_EQ(g.frames[1].left, 2);
    EXPECT_EQ(g.frames[1].top, 2);
}

TEST(ScriptRecord, BadRecordLinesAreErrorsWithTheirLine)
{
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"record", "file name ending in .gif"},
        {"record clip.png 3", "file name ending in .gif"},
        {"record ../clip.gif 3", "file name ending in .gif"},
        {"record .gif 3", "file name ending in .gif"},
        {"record clip.gif", "count of frames from 1 to"},
        {"record clip.gif 0", "count of frames from 1 to"},
        {"record clip.gif -4", "count of frames from 1 to"},
        {"record clip.gif 2x", "count of frames from 1 to"},
        {"record clip.gif 2 3", "count of frames from 1 to"},
        {"record clip.gif 12", "record asks for 12 frames, but the script runs only 11 from there"},
    };
    for (const auto& c : cases) {
        // The bad line comes third, after a good command and a comment. The comment must count as
        // a line, and the good command must not survive in the result.
        ParseResult r = parseScript(std::string("frames 1\n# fine so far\n") + c.line + "\nframes 10\n");
        EXPECT_FALSE(r.ok()) << c.line;
        EXPECT_TRUE(r.commands.empty());
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(r.error.rfind("line 3: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.line << " -> " << r.error;
    }
    // A recording includes the frame at which its line is reached: ten more frames make 11 for
    // a.gif, and b.gif gets its single frame with no frames line after it.
    ParseResult ok = parseScript("record a.gif 11\nframes 10\nrecord b.gif 1\n");
    ASSERT_TRUE(ok.ok()) << ok.error;
    EXPECT_EQ(ok.commands[0].kind, Command::Kind::Record);
    EXPECT_EQ(ok.commands[0].text, "a.gif");
    EXPECT_EQ(ok.commands[0].frames, 11);
}

// A recording of seven frames with the screenshot of each, while the torus turns, pans and
// the mesh changes.
std::string recordedScript()
{
    std::string s = "frames 3\nrecord clip.gif 7\n";
    // Each entry is sent after the shot with the same number, so "key left" at index 3 can first
    // show in frame 4. An empty entry sends nothing.
    const char* moves[] = {"mouse 30 0", "mouse 0 25", "mouse 12 8 R", "key left", "", "mouse -40 10 L", ""};
    for (int i = 0; i < 7; ++i) {
        // The first shot follows the record line with no frames between them, so f0.png and the
        // first GIF frame show the same screen. One frame per turn keeps the later pairs in step.
        s += "shot f" + std::to_string(i) + ".png\n";
        if (*moves[i])
            s += std::string(moves[i]) + "\n";
        s += "frames 1\n";
    }
    return s + "frames 2\n";
}

// The parameter is the text that follows --fb on the command line.
class RecordRun : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordRun, EveryFrameIsTheShotOfThatFrameAndTheDelaysAddUp)
{
    TempDir dir;
    const fs::path out = dir.path / "out";
    Ran r = runSim("--script '" + dir.file("s.txt", recordedScript()) + "' --out '" + out.string() +
                       "' --frame-us 16667 --fb " + GetParam(),
                   true);
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    // Seven frames of 16667 us make 116669 us, printed as 0.12 s.
    EXPECT_NE(r.output.find("recording: " + (out / "clip.gif").string() + " (7 frames, 0.12 s)"), std::string::npos)
        << r.output;
    Gif g = readGif((out / "clip.gif").string());
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_TRUE(g.loopsForever);
    ASSERT_EQ(g.frames.size(), 7u);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        screenshot::Image shot;
        ASSERT_TRUE(screenshot::readPng((out / ("f" + std::to_string(i) + ".png")).string(), shot));
        ASSERT_TRUE(shot.indexed);
        // Fixes the length at 307200 entries, one for each pixel of the screen, to match a GIF
        // frame.
        shot.indices.resize(640 * 480);
        EXPECT_TRUE(g.frames[i].indices == shot.indices);
        // std::equal reads as many GIF colours as the shot's palette has entries, so that count is
        // pinned first.
        ASSERT_EQ(shot.palette.size(), 256u);
        EXPECT_TRUE(std::equal(shot.palette.begin(), shot.palette.end(), g.frames[i].colours.begin()));
        EXPECT_FALSE(g.frames[i].local) << "the palette does not change";
        // A frame lasts 1.67 centiseconds, so carrying the rounding from frame to frame gives
        // either 1 or 2.
        EXPECT_TRUE(g.frames[i].delayCs == 1 || g.frames[i].delayCs == 2) << g.frames[i].delayCs;
        // The first frame has no predecessor to differ from, so the size limit starts with the
        // second.
        if (i > 0) {
            EXPECT_LT(g.frames[i].width * g.frames[i].height, 640 * 480) << "the panel stays: only a part is stored";
        }
    }
    EXPECT_EQ(delaySum(g), 12) << "7 frames of 16667 us";
    // After "key left" the panel's count changes a frame before the torus does: that frame
    // stores only the few changed pixels of the panel (left of x = 160).
    EXPECT_LE(g.frames[4].left + g.frames[4].width, 160);
    EXPECT_LT(g.frames[4].width * g.frames[4].height, 200);
}

INSTANTIATE_TEST_SUITE_P(Devices, RecordRun, ::testing::Values("legacy", "drm16", "drm32"));

// The parameterised tests register under "Devices/RecordRun", so this plain test with the same
// suite name does not mix with them.
TEST(RecordRun, ARecordingCutShortIsAWholeGifOfTheFramesThatRanAndFailsTheRun)
{
    TempDir dir;
    const fs::path out = dir.path / "out";
    // From the record line the script has 1 + 2 + 20 = 23 frames, enough for the 10 asked, so the
    // script is accepted and the shortage appears only when Esc ends the program.
    Ran r = runSim("--script '" + dir.file("s.txt", "frames 2\nrecord cut.gif 10\nframes 2\nkey esc\nframes 20\n") +
                       "' --out '" + out.string() + "'",
                   true);
    // Two statuses are at play: the viewer itself ended normally with 0, while the run as a whole
    // reports 2 for the incomplete recording.
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("exit status: 0"), std::string::npos) << r.output;
    Gif g = readGif((out / "cut.gif").string());
    ASSERT_TRUE(g.ok) << g.error;
    ASSERT_GE(g.frames.size(), 2u);
    // The test leaves open how many frames still run after Esc; the messages below are checked
    // against the number actually found in the file.
    ASSERT_LT(g.frames.size(), 10u);
    EXPECT_EQ(r.errors, "torus-sim: line 2: cut.gif holds " + std::to_string(g.frames.size()) +
                            " of 10 frames: the program ended before the rest\n");
    EXPECT_NE(r.output.find("recording: " + (out / "cut.gif").string() + " (" + std::to_string(g.frames.size()) +
                            " frames"),
              std::string::npos)
        << r.output;

    // A recording the program never reaches is not written at all.
    Ran never = runSim("--script '" + dir.file("n.txt", "key esc\nframes 5\nrecord never.gif 2\nframes 3\n") + "' --out '" +
                           out.string() + "'",
                       true);
    EXPECT_EQ(never.status, 2);
    EXPECT_EQ(never.errors, "torus-sim: line 3: never.gif not written: the program ended before it\n");
    EXPECT_FALSE(fs::exists(out / "never.gif"));
}

TEST(RecordRun, TheDemonstrationLeavesItsRecording)
{
    TempDir dir;
    const fs::path out = dir.path / "demo";
    Ran r = runSim("--out '" + out.string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("recording: " + (out / "demo.gif").string() + " (120 frames, 2.00 s)"), std::string::npos)
        << r.output;
    Gif g = readGif((out / "demo.gif").string());
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.frames.size(), 120u);
    // 120 frames of 1.67 centiseconds make 200. Rounding each one up to 2 would give 240.
    EXPECT_EQ(delaySum(g), 200);
}

} // namespace
} // namespace torussim::test
