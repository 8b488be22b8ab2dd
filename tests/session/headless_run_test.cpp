// The headless runner with programs other than the viewer: their frames, keys typed and lines
// typed, time waited for, the words and files they are given, and the end of one that does not
// end on Esc.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <vtgfx/vtgfx.h>

#include "session/headless/headless_run.h"
#include "tests/apps/sim_program.h"

namespace torussim {
namespace {

using test::TempDir;

struct Ran {
    int status = -1;
    std::string report, errors;
};

Ran runOn(const std::string& script, rt::Program progrm, std::vector<std::string> words = {},
          std::vector<GivenFile> given = {})
{
    TempDir dir;
    HeadlessOptions o;
    o.scriptPath = dir.file("script.txt", script);
    o.outDir = (dir.path / "out").string();
    HeadlessRun what;
    what.runner = "test-headless";
    what.program = Program{"test", progrm, std::move(words)};
    what.files = [given](std::vector<GivenFile>& files, std::string&) {
        files = given;
        return true;
    };
    std::ostringstream out, err;
    Ran r;
    r.status = runHeadless(o, what, out, err);
    r.report = out.str();
    r.errors = err.str();
    return r;
}

// The keys a polling program read, and the program's clock when it read each.
std::vector<int32_t> keysRead, clockAtKey;

// Polls the keyboard alone, as many a program's loop does, and ends with 5 at Esc.
int32_t pollingProgram()
{
    for (;;)
        if (rt::intr33()) {
            const int32_t key = rt::intr89();
            if (key == 27)
                return 5;
            keysRead.push_back(key);
            clockAtKey.push_back(rt::intr82());
        }
}

// Keys come one a frame, a wait lets the program's clock run on by its time, and the runner's
// Esc ends the program once the script is done.
TEST(AnyProgram, KeysAreTypedOneAFrameAndAWaitRunsTheClockOn)
{
    keysRead.clear();
    clockAtKey.clear();
    const Ran r = runOn("type ab\nwait 100ms\nkey c\n", pollingProgram);
    EXPECT_EQ(r.status, 5) << r.report << r.errors;
    ASSERT_EQ(keysRead, (std::vector<int32_t>{'a', 'b', 'c'}));
    // 'a' comes in the wait's first frame, 'c' in the first frame that starts at its end:
    // 100 ms after the first, with frames 16667 us apart, the seventh.
    EXPECT_EQ(rt::wsub(clockAtKey[2], clockAtKey[0]) / 16667, 6);
    EXPECT_NE(r.report.find("frames run: 8\n"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("exit status: 5\n"), std::string::npos) << r.report;
}

// Polls in the 640 x 480 mode with 256 colours, which a recording takes.
int32_t pollingInMode()
{
    rt::intr45(0x101);
    return pollingProgram();
}

// The frames a script's parsing counts for a wait (the most it can take) are the frames the
// runner plays: a recording of all of them is whole.
TEST(AnyProgram, ARecordingOfAWaitsFramesIsWhole)
{
    const Ran r = runOn("record all.gif 7\nwait 100ms\n", pollingInMode);
    EXPECT_EQ(r.status, 5) << r.report << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.report.find("all.gif (7 frames, "), std::string::npos) << r.report;
}

// Reads lines on the console until the end of input, and ends with how many it read.
int32_t lineProgram()
{
    int32_t lines = 0;
    for (int32_t c = rt::intr7(0); c != rt::EOF_CHAR; c = rt::intr7(0))
        lines += c == '\r' ? 1 : 0;
    return lines;
}

// Each key a line waits for is a frame; once the script and the runner's Esc are done, the
// console's input ends.
TEST(AnyProgram, ALineIsTypedKeyByKeyAndTheInputEndsAfterTheScript)
{
    const Ran r = runOn("type hello\nkey enter\ntype to you\nkey enter\n", lineProgram);
    EXPECT_EQ(r.status, 2) << r.report << r.errors;
    EXPECT_NE(r.report.find("| hello\n| to you\n"), std::string::npos) << r.report;
}

// Writes the words of its command line and the file it was given on the console.
int32_t wordsAndFileProgram()
{
    rt::intr13(8);
    for (int32_t c = rt::intr7(8); c != '\r' && c != rt::EOF_CHAR; c = rt::intr7(8))
        rt::intr8(0, c);
    rt::intr9(0);
    const int32_t file = rt::intr29(rt::bytes("given.txt"), 0);
    rt::intr24(file, 'I');
    rt::intr13(3);
    for (int32_t c = rt::intr7(3); c != rt::EOF_CHAR; c = rt::intr7(3))
        rt::intr8(0, c);
    rt::intr32(file);
    return 0;
}

TEST(AnyProgram, GetsItsWordsOnDevice8AndItsFilesInItsFolder)
{
    const Ran r = runOn("", wordsAndFileProgram, {"one", "two words"}, {{"given.txt", "from the file\r\n"}});
    EXPECT_EQ(r.status, 0) << r.report << r.errors;
    EXPECT_NE(r.report.find("| one two words \n| from the file\n"), std::string::npos) << r.report;
}

// Never ends by itself: Esc, or any key, is nothing to it.
int32_t endlessProgram()
{
    for (;;)
        if (rt::intr33())
            (void)rt::intr89();
}

// A program that outlives the runner's Esc by FramesAfterEsc frames is ended as a closed
// terminal ends it: the run-time's hang-up handler puts the console back, and the status is
// the signal's.
TEST(AnyProgram, OneThatDoesNotEndOnEscIsEndedByAHangUp)
{
    const Ran r = runOn("frames 3\n", endlessProgram);
    EXPECT_EQ(r.status, 128 + SIGHUP) << r.report << r.errors;
    EXPECT_NE(r.report.find("it was ended as by a closed terminal"), std::string::npos) << r.report;
    EXPECT_NE(r.report.find("frames run: " + std::to_string(3 + FramesAfterEsc) + "\n"), std::string::npos)
        << r.report;
}

} // namespace
} // namespace torussim
