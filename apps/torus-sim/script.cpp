#include "apps/torus-sim/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace torussim {

namespace {

struct NamedKey {
    const char* name;
    const char* bytes;
};

// What the console sends: Enter is a carriage return (the raw mode does not translate it),
// the cursor keys and F1 are escape sequences.
constexpr NamedKey NamedKeys[] = {
    {"enter", "\r"},  {"esc", "\x1B"},      {"space", " "},       {"backspace", "\x7F"},
    {"tab", "\t"},    {"left", "\x1B[D"},   {"right", "\x1B[C"},  {"up", "\x1B[A"},
    {"down", "\x1B[B"}, {"f1", "\x1B[[A"},
};

// A packet carries each movement as a sign bit and eight more bits, -256 to 255. Stopping at -255
// keeps the range valid after mousePacket() negates dy.
constexpr int MaxMove = 255;
constexpr int64_t MaxFrames = 100000000;

bool parseInt(const std::string& word, int64_t lo, int64_t hi, int64_t& out)
{
    // strtoll would turn an empty word into 0 without complaint.
    if (word.empty())
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Builds the button bits as the packet's first byte holds them: "LR" gives 1 | 2 = 3. A repeated
// letter finds its bit already set and is refused; an empty word gives 0.
bool parseButtons(const std::string& word, int& out)
{
    out = 0;
    for (char c : word) {
        int bit = c == 'L' ? 1 : c == 'R' ? 2 : c == 'M' ? 4 : 0;
        if (bit == 0 || (out & bit))
            return false;
        out |= bit;
    }
    return true;
}

// A screenshot or recording name is a plain file name with its ending (".png", ".gif"): it
// cannot leave the output folder.
bool validOutputName(const std::string& name, const std::string& ending)
{
    // The name must be longer than its ending, so ".png" alone is refused, and a leading dot is
    // not allowed.
    if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0 ||
        name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// What each line reads: the words after the first into the command; "" or why the line is
// wrong.
using Words = std::vector<std::string>;

std::string readMouse(const Words& w, Command& c)
{
    int64_t dx, dy;
    if (w.size() < 3 || w.size() > 4)
        return "mouse takes DX DY [BUTTONS]";
    if (!parseInt(w[1], -MaxMove, MaxMove, dx) || !parseInt(w[2], -MaxMove, MaxMove, dy))
        return "mouse movement must be a whole number from -255 to 255";
    if (w.size() == 4 && !parseButtons(w[3], c.buttons))
        return "mouse buttons are any of L, R and M, each once: '" + w[3] + "'";
    c.kind = Command::Kind::Mouse;
    c.dx = static_cast<int>(dx);
    c.dy = static_cast<int>(dy);
    return "";
}

std::string readKey(const Words& w, Command& c)
{
    if (w.size() != 2)
        return "key takes one key";
    c.text = keyBytes(w[1]);
    if (c.text.empty())
        return "unknown key '" + w[1] + "'";
    c.kind = Command::Kind::Key;
    return "";
}

std::string readFrames(const Words& w, Command& c)
{
    if (w.size() != 2 || !parseInt(w[1], 1, MaxFrames, c.frames))
        return "frames takes a count from 1 to " + std::to_string(MaxFrames);
    c.kind = Command::Kind::Frames;
    return "";
}

std::string readShot(const Words& w, Command& c)
{
    if (w.size() != 2 || !validOutputName(w[1], ".png"))
        return "shot takes a file name ending in .png (letters, digits, - _ .)";
    c.text = w[1];
    c.kind = Command::Kind::Shot;
    return "";
}

std::string readRecord(const Words& w, Command& c)
{
    if (w.size() < 2 || !validOutputName(w[1], ".gif"))
        return "record takes a file name ending in .gif (letters, digits, - _ .) and a count of frames";
    if (w.size() != 3 || !parseInt(w[2], 1, MaxFrames, c.frames))
        return "record takes a count of frames from 1 to " + std::to_string(MaxFrames) + " after its file name";
    c.text = w[1];
    c.kind = Command::Kind::Record;
    return "";
}

std::string readConsole(const Words& w, Command& c)
{
    if (w.size() != 2 || !parseInt(w[1], 1, 63, c.frames))
        return "console takes a virtual console's number from 1 to 63";
    c.kind = Command::Kind::Console;
    return "";
}

struct LineKind {
    ScriptLine line;
    std::string (*read)(const Words&, Command&);
};

// Every line a script may hold; torus-sim --help lists them from here.
const LineKind LineKinds[] = {
    {{"mouse", "mouse DX DY [BUTTONS]", "one mouse packet: DX right, DY down, each -255..255; BUTTONS any of L R M"},
     readMouse},
    {{"key", "key K",
      "one key as typed: a printable character, or enter, esc, space, backspace, tab, left, right, up, down, f1"},
     readKey},
    {{"frames", "frames N", "run N frames of the interaction loop"}, readFrames},
    {{"shot", "shot NAME.png",
      "write the screen as it is now (and, while the run-time emulates the mode, NAME-device.png: what the display "
      "shows)"},
     readShot},
    {{"record", "record NAME.gif N",
      "write the screen of this frame and the next N - 1, each as a shot would take it, as one animated GIF"},
     readRecord},
    {{"console", "console N",
      "switch the display to virtual console N, as Ctrl+Alt+FN or chvt N does (the program's console is 1)"},
     readConsole},
};

// The files a script's lines write, each by one line only: a shot's picture and its device
// picture, a recording. The second line to name a file is wrong, whatever kind each is.
class OutputNames {
public:
    // "" or why the command's files clash with an earlier line's.
    std::string take(const Command& c)
    {
        if (c.kind != Command::Kind::Shot && c.kind != Command::Kind::Record)
            return "";
        const bool shot = c.kind == Command::Kind::Shot;
        const std::string device = shot ? c.text.substr(0, c.text.size() - 4) + "-device.png" : std::string();
        if (const Taker* t = find(c.text))
            return c.text + " is written by line " + std::to_string(t->line) + " already" +
                   (t->isDevice ? ", as the device picture of its shot" : "");
        if (const Taker* t = shot ? find(device) : nullptr)
            return c.text + "'s device picture " + device + " is written by line " + std::to_string(t->line) +
                   " already";
        taken_[c.text] = {c.line, false};
        if (shot)
            taken_[device] = {c.line, true};
        return "";
    }

private:
    struct Taker {
        int line;
        bool isDevice;
    };
    const Taker* find(const std::string& name) const
    {
        auto it = taken_.find(name);
        return it == taken_.end() ? nullptr : &it->second;
    }
    std::map<std::string, Taker> taken_;
};

// The frames the runner plays: at each frame's start it takes the script's lines up to the
// next `frames` (which counts that frame as its first) and types one waiting key; once the
// script is done and no key waits, it types Esc, and that frame is the program's last.
// Gives the frame each command is taken at, and returns the last frame.
int64_t playFrames(const std::vector<Command>& script, std::vector<int64_t>& takenAt)
{
    takenAt.assign(script.size(), 0);
    int64_t frame = 0, keys = 0, left = 0;
    size_t next = 0;
    for (;;) {
        ++frame;
        while (next < script.size()) {
            const Command& c = script[next];
            takenAt[next++] = frame;
            keys += c.kind == Command::Kind::Key ? 1 : 0;
            if (c.kind == Command::Kind::Frames) {
                left = c.frames - 1;
                break;
            }
        }
        if (keys > 0)
            --keys;
        else if (next == script.size() && left == 0)
            return frame;
        // The rest of the `frames` line at once: each of its frames types a key while keys
        // wait, and its last types Esc if the script ends with it and no key is left.
        if (left > 0) {
            if (next == script.size() && keys < left)
                return frame + left;
            keys = std::max<int64_t>(keys - left, 0);
            frame += left;
            left = 0;
        }
    }
}

// A recording starts in the frame a shot in its place would be taken in, and takes that frame
// and the following ones: it cannot ask for more frames than the runner plays from there.
ParseResult& checkRecordings(ParseResult& result)
{
    std::vector<int64_t> takenAt;
    const int64_t last = playFrames(result.commands, takenAt);
    for (size_t i = 0; i < result.commands.size(); ++i) {
        const Command& c = result.commands[i];
        const int64_t runs = last - takenAt[i] + 1;
        if (c.kind == Command::Kind::Record && c.frames > runs) {
            result.error = "line " + std::to_string(c.line) + ": record asks for " + std::to_string(c.frames) +
                           " frames, but the script runs only " + std::to_string(runs) + " from there";
            result.commands.clear();
            break;
        }
    }
    return result;
}

} // namespace

std::vector<ScriptLine> scriptLines()
{
    std::vector<ScriptLine> all;
    for (const LineKind& k : LineKinds)
        all.push_back(k.line);
    return all;
}

std::string keyBytes(const std::string& name)
{
    // Printable characters stand for themselves. Space and 0x7F are outside the range and are
    // reached by name, as "space" and "backspace". An empty result means an unknown key, which
    // parseScript() relies on.
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F)
        return name;
    for (const NamedKey& k : NamedKeys)
        if (name == k.name)
            return k.bytes;
    return "";
}

// The reverse of keyBytes(), using the same range and table, so a key accepted there gets its name
// back here; other bytes give an empty string.
std::string keyName(const std::string& bytes)
{
    if (bytes.size() == 1 && bytes[0] > 0x20 && bytes[0] < 0x7F)
        return bytes;
    for (const NamedKey& k : NamedKeys)
        if (bytes == k.bytes)
            return k.name;
    return "";
}

std::array<uint8_t, 3> mousePacket(int dx, int dy, int buttons)
{
    // Scripts count dy downwards and the packet counts upwards. With no buttons, dx 0 and dy 60
    // give up = -60, so the bytes are 0x28, 0x00 and 0xC4: the always-set bit 0x08 plus the sign
    // bit 0x20, then the low eight bits of each movement.
    int up = -dy;
    uint8_t b0 = static_cast<uint8_t>(0x08 | (buttons & 7) | (dx < 0 ? 0x10 : 0) | (up < 0 ? 0x20 : 0));
    return {b0, static_cast<uint8_t>(dx & 0xFF), static_cast<uint8_t>(up & 0xFF)};
}

ParseResult parseScript(const std::string& text)
{
    ParseResult result;
    OutputNames names;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        result.commands.clear();
        result.error = "line " + std::to_string(lineNo) + ": " + why;
        return result;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        std::istringstream words(raw);
        Words w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty() || w[0][0] == '#')
            continue;

        const LineKind* kind = nullptr;
        for (const LineKind& k : LineKinds)
            if (w[0] == k.line.word)
                kind = &k;
        if (!kind)
            return fail("unknown command '" + w[0] + "'");
        Command c{};
        c.line = lineNo;
        std::string why = kind->read(w, c);
        if (why.empty())
            why = names.take(c);
        if (!why.empty())
            return fail(why);
        result.commands.push_back(c);
    }
    return checkRecordings(result);
}

namespace {

const char* const DemoSteps = R"(# torus-sim demonstration
# The start-up view.
frames 3
shot 01-start.png

# Rotate: the mouse moves right, then down (no button).
mouse 60 0
mouse 60 0
mouse 60 0
mouse 0 60
mouse 0 60
mouse 0 60
frames 4
shot 02-rotated.png

# Turn the light with the left button, one packet a frame: the torus stays put and the
# shadow swings to the lower right.
mouse -150 0 L
frames 1
mouse -150 0 L
frames 1
mouse 0 -150 L
frames 1
mouse 0 -150 L
frames 1
shot 03-light.png

# Pan with the right button: 60 right and 40 down.
mouse 30 20 R
mouse 30 20 R
frames 2
shot 04-panned.png

# Zoom with both buttons: 300 counts down, Zoom 1.3.
mouse 0 100 LR
mouse 0 100 LR
mouse 0 100 LR
frames 2
shot 05-zoomed.png

# Fewer sectors, fewer sections: a coarse mesh of 7 x 5.
key left
key left
key left
key left
key left
key left
key down
key down
key down
key down
key down
key down
key down
key down
frames 15
shot 06-mesh.png

# Less ambient light: from 41 to 11 on the panel.
key -
key -
key -
key -
key -
key -
key -
key -
key -
key -
frames 11
shot 07-ambient.png

# Enter puts everything back; two seconds of frames show a whole second's frame rate.
key enter
frames 130
shot 08-reset.png

# Two seconds recorded as demo.gif: the torus turns, then the light swings round. One mouse
# packet a frame.
record demo.gif 120
)";

// The recorded part's moves: so many frames, each with one packet.
struct DemoMove {
    int frames, dx, dy;
    const char* buttons;
};
// The 60 + 60 frames here are the 120 that the record line at the end of DemoSteps asks for.
// Shortening the moves by more than the one closing frame would make checkRecordings() reject the
// script.
constexpr DemoMove DemoMoves[] = {{60, 6, 2, ""}, {60, -12, -4, "L"}};

std::string makeDemoScript()
{
    std::string text = DemoSteps;
    // Each move is followed by "frames 1", which gives every recorded frame its own packet. An
    // empty button field leaves a trailing space, which the word splitting ignores.
    for (const DemoMove& m : DemoMoves)
        for (int i = 0; i < m.frames; ++i)
            text += "mouse " + std::to_string(m.dx) + " " + std::to_string(m.dy) + " " + m.buttons + "\nframes 1\n";
    return text;
}

} // namespace

const std::string& demoScript()
{
    // Built on the first call and kept until the process exits, so the returned reference stays
    // valid.
    static const std::string text = makeDemoScript();
    return text;
}

} // namespace torussim
