// The runners' script: one command per line, blank lines and lines starting with # ignored.
// The lines (mouse, key, type, frames, wait, shot, record, console) are the table in
// script.cpp, which scriptLines() gives. Each file a script writes is named by one line only, a shot's device
// picture (NAME-device.png) included, and a recording asks for no more frames than the
// runner plays from its line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torussim {

struct Command {
    enum class Kind { Mouse, Key, Type, Frames, Wait, Shot, Record, Console };
    Kind kind;
    int line = 0;
    int dx = 0, dy = 0, buttons = 0;   // Mouse: buttons bit 0 left, 1 right, 2 middle
    std::string text;                  // Key: the bytes the key sends; Type: the characters, one key
                                       // each; Shot, Record: the file name
    int64_t frames = 0;                // Frames, Record; Console: the console's number; Wait: microseconds
};

struct ParseResult {
    std::vector<Command> commands;
    std::string error;   // "line N: ..." when the script is wrong; then commands is empty
    bool ok() const { return error.empty(); }
};

// `frameUs` is the time of a frame, by which a wait's frames are counted where a recording
// takes them.
ParseResult parseScript(const std::string& text, int64_t frameUs = 16667);

// One kind of line, as the help lists it.
struct ScriptLine {
    const char* word;   // its first word
    const char* form;   // "mouse DX DY [BUTTONS]"
    const char* does;
};
std::vector<ScriptLine> scriptLines();

// The bytes a named key sends on the Linux console (with the run-time's raw mode), or ""
// for a name that is not a key.
std::string keyBytes(const std::string& name);
// The other way: the script's word for a key that sends `bytes`, or "" when no word does.
std::string keyName(const std::string& bytes);

// The PS/2 packet the kernel's mouse device delivers for a movement (dy down the screen)
// with the buttons held: bit 3 always set, bits 4 and 5 the signs of dx and of the upward
// movement.
std::array<uint8_t, 3> mousePacket(int dx, int dy, int buttons);

} // namespace torussim
