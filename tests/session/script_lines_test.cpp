// The script lines that any program's runs need beside the viewer's: text typed key by key and
// time waited for, and the frames a wait counts for a recording.
#include <gtest/gtest.h>

#include "session/run/script.h"

namespace torussim {
namespace {

using Kind = Command::Kind;

TEST(ScriptLines, TypeAndWait)
{
    ParseResult r = parseScript("type Ada  Lovelace, 1815!\nwait 250ms\nwait 2s\nwait 1500us\n");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.commands.size(), 4u);
    EXPECT_EQ(r.commands[0].kind, Kind::Type);
    EXPECT_EQ(r.commands[0].text, "Ada Lovelace, 1815!") << "one space between the words";
    EXPECT_EQ(r.commands[1].kind, Kind::Wait);
    EXPECT_EQ(r.commands[1].frames, 250000);
    EXPECT_EQ(r.commands[2].frames, 2000000);
    EXPECT_EQ(r.commands[3].frames, 1500);
    const struct {
        const char* line;
        const char* says;
    } wrong[] = {
        {"type", "type takes the text to type"},
        {"type caf\xC3\xA9", "type takes printable characters only"},
        {"wait", "wait takes a time"},
        {"wait 5", "wait takes a time"},
        {"wait 0ms", "wait takes a time"},
        {"wait -1s", "wait takes a time"},
        {"wait 1.5s", "wait takes a time"},
        {"wait 2 s", "wait takes a time"},
        {"wait 1000001s", "wait takes a time"},
        {"wait 5min", "wait takes a time"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.line);
        const ParseResult bad = parseScript(std::string(w.line) + "\n");
        EXPECT_EQ(bad.error.rfind(std::string("line 1: ") + w.says, 0), 0u) << bad.error;
    }
}

// A wait takes the frames its time spans, the most it can take: a recording after it may ask
// for those and no more, and a `type` line's keys each take a frame as `key` lines do.
TEST(ScriptLines, ARecordingCountsAWaitsFramesAndTypedKeys)
{
    const struct {
        const char* script;
        int64_t frameUs;
        int most;   // the frames the recording may ask for
    } cases[] = {
        {"record a.gif N\nwait 100ms\n", 16667, 7},    // 6 frames span 100 ms, then the Esc's
        {"record a.gif N\nwait 100ms\n", 50000, 3},
        {"record a.gif N\nwait 1us\n", 16667, 2},
        {"record a.gif N\nwait 100ms\nframes 1\n", 16667, 7},
        {"record a.gif N\ntype abcd\n", 16667, 5},
        {"record a.gif N\nkey a\nkey b\nkey c\nkey d\n", 16667, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        for (int asked : {c.most, c.most + 1}) {
            std::string script = c.script;
            script.replace(script.find('N'), 1, std::to_string(asked));
            EXPECT_EQ(parseScript(script, c.frameUs).ok(), asked == c.most) << asked;
        }
    }
}

} // namespace
} // namespace torussim
