#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/io/files.h"
#include "runtime/io/sound.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// Stand-in players in a folder of their own, which is the whole search path: each run writes,
// into a file of its own, the name it was run by, where its standard output and error go, how
// many of its descriptors lead to the file the run-time holds open, and its arguments, one a
// line.
class SoundTest : public SimMachine {
protected:
    void SetUp() override
    {
        SimMachine::SetUp();
        played = tempDir() + "/played";
        std::filesystem::create_directory(played);
        oldPath = saved("PATH");
        oldPlayer = saved("TORUS_PLAYER");
        unsetenv("TORUS_PLAYER");
        usePlayers({"omxplayer"});
    }
    void TearDown() override
    {
        restore("PATH", oldPath);
        restore("TORUS_PLAYER", oldPlayer);
        SimMachine::TearDown();
    }

    static std::optional<std::string> saved(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& v)
    {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }

    // A fresh folder holding stand-ins of these names becomes the search path.
    std::string usePlayers(const std::vector<std::string>& names)
    {
        const std::string dir = tempDir() + "/bin" + std::to_string(folders++);
        std::filesystem::create_directory(dir);
        for (const std::string& name : names)
            standIn(dir + "/" + name);
        setenv("PATH", dir.c_str(), 1);
        return dir;
    }

    void standIn(const std::string& path)
    {
        std::ofstream(path) << "#!/bin/sh\n"
                               "PATH=/usr/bin:/bin\n"
                               "out=" + played + "/$$\n"
                               "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
                               "h=$(ls -l /proc/$$/fd | grep -c held)\n"
                               "{ basename \"$0\"; printf '%s\\n%s\\n%s\\n' \"$o\" \"$e\" \"$h\";\n"
                               "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    void play(const std::string& name) { intr103(reinterpret_cast<const uint8_t*>(name.c_str())); }

    // What a stand-in run by `name` with these arguments records.
    static std::string run(const std::string& name, const std::vector<std::string>& args)
    {
        std::string r = name + "\n/dev/null\n/dev/null\n0\n";
        for (const std::string& a : args)
            r += a + "\n";
        return r;
    }

    // Waits for the players that were started and collects them, as the SIGCHLD handler does.
    std::set<std::string> collect(size_t players)
    {
        std::set<std::string> runs;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            runs.clear();
            for (const auto& e : std::filesystem::directory_iterator(played))
                if (e.path().extension() != ".tmp")
                    runs.insert(readFile("played/" + e.path().filename().string()));
            if (runs.size() >= players)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reap();
        for (const auto& e : std::filesystem::directory_iterator(played))
            std::filesystem::remove(e.path());
        return runs;
    }

    void reap()
    {
        for (const auto& c : sim().calls) {
            if (c.kind != SimCallKind::Spawn || c.result <= 0 || reaped.count(c.result))
                continue;
            int status = -1;
            EXPECT_EQ(waitpid(static_cast<pid_t>(c.result), &status, 0), c.result);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            reaped.insert(c.result);
        }
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left";
        EXPECT_EQ(errno, ECHILD);
    }

    size_t spawns()
    {
        size_t n = 0;
        for (const auto& c : sim().calls)
            n += c.kind == SimCallKind::Spawn;
        return n;
    }

    std::string played;
    std::optional<std::string> oldPath, oldPlayer;
    int folders = 0;
    std::set<long> reaped;
};

TEST_F(SoundTest, PlayerGetsTheNameAsItsOnlyArgumentAndNoneOfTheRunTimesDescriptors)
{
    writeFile("held", "data");
    const char held[] = "held";
    int32_t fd = intr29(reinterpret_cast<const uint8_t*>(held), 0);
    ASSERT_GE(fd, 0);
    const std::string name = "my song; $(touch pwned) 'a\"b' *.wav";
    play(name);
    EXPECT_EQ(collect(1), (std::set<std::string>{run("omxplayer", {name})}));
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/pwned"));
}

TEST_F(SoundTest, TwoCallsStartTwoPlayersAndAHighBitEndsTheName)
{
    const uint8_t first[] = {'a', '.', 'm', 'p', '3' | 0x80, 'x', 'y', 0};
    const uint8_t second[] = "b.ogg";
    intr103(first);
    intr103(second);
    EXPECT_EQ(collect(2), (std::set<std::string>{run("omxplayer", {"a.mp3"}), run("omxplayer", {"b.ogg"})}));
}

// Where omxplayer is not on the search path, the first found of the players that Debian and
// Pi OS ship plays, with the options that keep it off the terminal and end it after the file.
TEST_F(SoundTest, TheFirstPlayerFoundOnTheSearchPathPlays)
{
    struct Case {
        std::vector<std::string> installed;
        std::string player;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {{"aplay", "mpv", "omxplayer"}, "omxplayer", {"s.wav"}},
        {{"aplay", "ffplay", "mpv", "cvlc"}, "mpv", {"--no-video", "--no-terminal", "s.wav"}},
        {{"aplay", "cvlc", "ffplay"}, "cvlc", {"--play-and-exit", "s.wav"}},
        {{"aplay", "paplay", "ffplay"}, "ffplay", {"-nodisp", "-autoexit", "s.wav"}},
        {{"aplay", "paplay", "pw-play"}, "pw-play", {"s.wav"}},
        {{"aplay", "paplay"}, "paplay", {"s.wav"}},
        {{"aplay"}, "aplay", {"-q", "s.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        usePlayers(c.installed);
        play("s.wav");
        EXPECT_EQ(collect(1), (std::set<std::string>{run(c.player, c.args)}));
    }

    // A file of a player's name that cannot be run is passed over.
    const std::string dir = usePlayers({"aplay"});
    std::ofstream(dir + "/mpv") << "#!/bin/sh\n";
    play("s.wav");
    EXPECT_EQ(collect(1), (std::set<std::string>{run("aplay", {"-q", "s.wav"})}));

    // No player at all: nothing is started and nothing is said.
    usePlayers({});
    const size_t before = spawns();
    play("s.wav");
    EXPECT_EQ(spawns(), before);
    EXPECT_EQ(term().takeOutput(), "");
}

TEST_F(SoundTest, TorusPlayerNamesThePlayer)
{
    struct Case {
        const char* setting;
        std::string player;
        std::vector<std::string> args;
    };
    const std::string dir = usePlayers({"mpv", "aplay", "mine"});
    const Case cases[] = {
        {"aplay", "aplay", {"-q", "s.wav"}},                  // a player of the list brings its options
        {"  mine  --loud\t-x ", "mine", {"--loud", "-x", "s.wav"}},   // other words are the command
        {"aplay -D null", "aplay", {"-D", "null", "s.wav"}},
        {"", "mpv", {"--no-video", "--no-terminal", "s.wav"}},   // blank: the list
        {" ", "mpv", {"--no-video", "--no-terminal", "s.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("TORUS_PLAYER", c.setting, 1);
        play("s.wav");
        EXPECT_EQ(collect(1), (std::set<std::string>{run(c.player, c.args)}));
    }
    // A path is run as it is, even off the search path.
    const std::string elsewhere = tempDir() + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    standIn(elsewhere + "/theirs");
    setenv("TORUS_PLAYER", (elsewhere + "/theirs").c_str(), 1);
    play("s.wav");
    EXPECT_EQ(collect(1), (std::set<std::string>{run("theirs", {"s.wav"})}));

    // A named player that is not there plays nothing; the list is not tried instead.
    setenv("TORUS_PLAYER", "absent", 1);
    const size_t before = spawns();
    play("s.wav");
    EXPECT_EQ(spawns(), before);
}

// A name that a player would take for an option or an address reaches it as a path to the
// same file.
TEST_F(SoundTest, ANameThatLooksLikeAnOptionOrAnAddressIsGivenAsAPath)
{
    const std::pair<std::string, std::string> cases[] = {
        {"-loop.wav", "./-loop.wav"},
        {"--help", "./--help"},
        {"-", "./-"},
        {"http://host/a.mp3", "./http://host/a.mp3"},
        {"concat:a.wav|b.wav", "./concat:a.wav|b.wav"},
        {"vlc://quit", "./vlc://quit"},
        {"sounds/a:b.wav", "sounds/a:b.wav"},
        {"/tmp/x:y.wav", "/tmp/x:y.wav"},
        {"a-b.wav", "a-b.wav"},
        {"", ""},
    };
    for (const auto& [name, given] : cases)
        EXPECT_EQ(soundargument(name), given) << name;
    play("-x.wav");
    EXPECT_EQ(collect(1), (std::set<std::string>{run("omxplayer", {"./-x.wav"})}));
}

// A real player from the list: Debian's aplay (alsa-utils), the only one on the search path,
// plays a WAV file into ALSA's file sink, and what it wrote is the file's samples.
TEST_F(SoundTest, ARealWavPlaysThroughAplay)
{
    if (access("/usr/bin/aplay", X_OK) != 0)
        GTEST_SKIP() << "aplay is not installed (Debian's alsa-utils)";
    const std::string dir = usePlayers({});
    std::filesystem::create_symlink("/usr/bin/aplay", dir + "/aplay");
    const std::string sink = tempDir() + "/sink.raw";
    const std::string config = tempDir() + "/config";
    std::filesystem::create_directories(config + "/alsa");
    std::ofstream(config + "/alsa/asoundrc")
        << "pcm.!default { type file slave.pcm null file \"" << sink << "\" format raw }\n";
    const std::optional<std::string> oldConfig = saved("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // 0.1 s of 16-bit mono at 8000 Hz: a rising ramp.
    std::string samples;
    for (int i = 0; i < 800; ++i) {
        const int16_t v = static_cast<int16_t>(i * 40 - 16000);
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    writeFile("ramp.wav", "RIFF" + le32(36 + uint32_t(samples.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                              le32(8000) + le32(16000) + le16(2) + le16(16) + "data" +
                              le32(uint32_t(samples.size())) + samples);
    play("ramp.wav");
    for (const auto& c : sim().calls)
        if (c.kind == SimCallKind::Spawn && c.result > 0 && !reaped.count(c.result)) {
            int status = -1;
            EXPECT_EQ(waitpid(static_cast<pid_t>(c.result), &status, 0), c.result);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            reaped.insert(c.result);
        }
    restore("XDG_CONFIG_HOME", oldConfig);

    const std::string out = readFile("sink.raw");
    ASSERT_GE(out.size(), samples.size());
    EXPECT_TRUE(out.compare(0, samples.size(), samples) == 0) << "the samples came out changed";
    // The device's last period is filled up with silence.
    EXPECT_TRUE(std::all_of(out.begin() + long(samples.size()), out.end(), [](char b) { return b == 0; }));
}

} // namespace
} // namespace rt::test
