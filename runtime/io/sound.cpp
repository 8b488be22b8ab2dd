#include "runtime/io/sound.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/os/os.h"

namespace rt {

namespace {

// The players tried in order, the first found on the search path playing: omxplayer where
// it is (older Raspberry Pi OS), then the command-line players that Debian and Pi OS ship,
// each with the options that make it play the one file without a window and without the
// terminal, and end when the file has played.
struct Player {
    const char* name;
    std::vector<const char*> options;
};
const Player players[] = {
    {"omxplayer", {}},
    {"mpv", {"--no-video", "--no-terminal"}},
    {"cvlc", {"--play-and-exit"}},
    {"ffplay", {"-nodisp", "-autoexit"}},
    {"pw-play", {}},
    {"paplay", {}},
    {"aplay", {"-q"}},   // WAV only: the last resort
};

// The search path as execvp takes it: the system's default where PATH is unset, and an empty
// entry for the current folder.
std::string searched(const std::string& name)
{
    if (name.empty())
        return "";
    if (name.find('/') != std::string::npos)
        return os().access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/bin:/usr/bin";
    for (size_t at = 0;;) {
        const size_t end = dirs.find(':', at);
        const std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (os().access(file.c_str(), X_OK) == 0)
            return file;
        if (end == std::string::npos)
            return "";
        at = end + 1;
    }
}

std::vector<std::string> words(const char* s)
{
    std::vector<std::string> w;
    std::string word;
    for (;; ++s) {
        if (*s == ' ' || *s == '\t' || *s == 0) {
            if (!word.empty())
                w.push_back(word);
            word.clear();
            if (*s == 0)
                return w;
        } else {
            word += *s;
        }
    }
}

} // namespace

PlayerCommand chooseplayer(const char* setting)
{
    PlayerCommand c;
    const std::vector<std::string> named = setting ? words(setting) : std::vector<std::string>{};
    if (named.empty()) {
        for (const Player& p : players) {
            c.file = searched(p.name);
            if (!c.file.empty()) {
                c.argv.assign({p.name});
                c.argv.insert(c.argv.end(), p.options.begin(), p.options.end());
                return c;
            }
        }
        return c;
    }
    // The player the setting names, and no other: a name from the list alone brings its
    // options, any other words are the command as they stand.
    c.file = searched(named[0]);
    if (c.file.empty())
        return c;
    c.argv = named;
    if (named.size() == 1)
        for (const Player& p : players)
            if (named[0] == p.name)
                c.argv.insert(c.argv.end(), p.options.begin(), p.options.end());
    return c;
}

std::string soundargument(const std::string& name)
{
    // A player reads a word that begins with "-" as an option, and one with a scheme before
    // its first "/" (http:, file:) as an address; "./" in front makes either the file it names.
    const size_t colon = name.find(':');
    if (name.starts_with('-') || (colon != std::string::npos && colon < name.find('/')))
        return "./" + name;
    return name;
}

void intr103(const uint8_t* name)
{
    std::string file;
    for (const uint8_t* p = name; *p; ++p) {
        if (*p & 0x80) {
            file += static_cast<char>(*p & 0x7F);
            break;
        }
        file += static_cast<char>(*p);
    }
    PlayerCommand player = chooseplayer(std::getenv("TORUS_PLAYER"));
    if (player.file.empty())
        return;   // no player: nothing is reported
    player.argv.push_back(soundargument(file));
    // The player is run directly, without a shell, so the name reaches it as one argument
    // whatever it holds. The child is collected by the SIGCHLD handler when it ends; a
    // failed start is not reported.
    std::vector<char*> argv;
    for (std::string& a : player.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    (void)os().spawn(player.file.c_str(), argv.data());
}

} // namespace rt
