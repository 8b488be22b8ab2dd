#include "session/run/script.h"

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

constexpr int MaxMove = 255;
constexpr int64_t MaxFrames = 100000000;
constexpr int64_t MaxWaitUs = int64_t{1000000} * 1000000;   // a million seconds

bool parseInt(const std::string& word, int64_t lo, int64_t hi, int64_t& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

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

// The characters of the words after `type`, one space between them: printable ASCII only,
// each sent as its key.
std::string readType(const Words& w, Command& c)
{
    if (w.size() < 2)
        return "type takes the text to type";
    for (size_t i = 1; i < w.size(); ++i)
        c.text += (i > 1 ? " " : "") + w[i];
    for (char ch : c.text)
        if (ch < 0x20 || ch > 0x7E)
            return "type takes printable characters only; name other keys with key";
    c.kind = Command::Kind::Type;
    return "";
}

// A time as a whole number of microseconds, milliseconds or seconds: 1500us, 250ms, 2s.
std::string readWait(const Words& w, Command& c)
{
    const char* const form = "wait takes a time: a whole number with us, ms or s (250ms, 2s), at most 1000000s";
    if (w.size() != 2)
        return form;
    const std::string& t = w[1];
    const struct {
        const char* unit;
        int64_t us;
    } units[] = {{"us", 1}, {"ms", 1000}, {"s", 1000000}};
    for (const auto& u : units) {
        const size_t n = std::char_traits<char>::length(u.unit);
        int64_t count = 0;
        if (t.size() > n && t.compare(t.size() - n, n, u.unit) == 0 &&
            parseInt(t.substr(0, t.size() - n), 1, MaxWaitUs / u.us, count)) {
            c.frames = count * u.us;
            c.kind = Command::Kind::Wait;
            return "";
        }
    }
    return form;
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

// Every line a script may hold; the runners' --help lists them from here.
const LineKind LineKinds[] = {
    {{"mouse", "mouse DX DY [BUTTONS]", "one mouse packet: DX right, DY down, each -255..255; BUTTONS any of L R M"},
     readMouse},
    {{"key", "key K",
      "one key as typed: a printable character, or enter, esc, space, backspace, tab, left, right, up, down, f1"},
     readKey},
    {{"type", "type TEXT",
      "type the words of TEXT, one space between them, one character a frame as the keys would"},
     readType},
    {{"frames", "frames N", "run N frames of the program's loop"}, readFrames},
    {{"wait", "wait TIME",
      "run frames until TIME has passed on the program's clock (250ms, 2s, 1500us; virtual time unless --realtime)"},
     readWait},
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
// A wait is counted as the frames that its time spans, the most it can take: the program's
// own use of the clock can only make it shorter.
int64_t playFrames(const std::vector<Command>& script, int64_t frameUs, std::vector<int64_t>& takenAt)
{
    takenAt.assign(script.size(), 0);
    int64_t frame = 0, keys = 0, left = 0;
    size_t next = 0;
    for (;;) {
        ++frame;
        while (next < script.size()) {
            const Command& c = script[next];
            takenAt[next++] = frame;
            keys += c.kind == Command::Kind::Key ? 1 : c.kind == Command::Kind::Type ? int64_t(c.text.size()) : 0;
            if (c.kind == Command::Kind::Frames) {
                left = c.frames - 1;
                break;
            }
            // The lines after a wait are taken in the first frame that starts after it, as
            // after `frames`; where none follow, the runner types its Esc in that frame.
            if (c.kind == Command::Kind::Wait) {
                left = (c.frames + frameUs - 1) / frameUs - (next == script.size() ? 0 : 1);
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
ParseResult& checkRecordings(ParseResult& result, int64_t frameUs)
{
    std::vector<int64_t> takenAt;
    const int64_t last = playFrames(result.commands, frameUs, takenAt);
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
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F)
        return name;
    for (const NamedKey& k : NamedKeys)
        if (name == k.name)
            return k.bytes;
    return "";
}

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
    int up = -dy;
    uint8_t b0 = static_cast<uint8_t>(0x08 | (buttons & 7) | (dx < 0 ? 0x10 : 0) | (up < 0 ? 0x20 : 0));
    return {b0, static_cast<uint8_t>(dx & 0xFF), static_cast<uint8_t>(up & 0xFF)};
}

ParseResult parseScript(const std::string& text, int64_t frameUs)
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
    return checkRecordings(result, frameUs);
}

} // namespace torussim
