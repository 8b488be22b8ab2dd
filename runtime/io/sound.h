// Sound playback: a command-line player on a file, in the background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// Starts playing the named file and returns at once; nothing is reported back. The name
// ends at a zero byte or at its first byte with bit 7 set (that byte, bit 7 cleared, is
// its last character).
void intr103(const uint8_t* name);

// The player that plays: the program to run (empty when there is none) and the words before
// the file's name. `setting` is TORUS_PLAYER: blank or null, the first found of the players
// the run-time knows ("omxplayer" first); otherwise the player it names, alone.
struct PlayerCommand {
    std::string file;
    std::vector<std::string> argv;
};
PlayerCommand chooseplayer(const char* setting);

// The file's name as the player gets it: one that a player would read as an option or an
// address gets "./" in front, any other is passed as it is.
std::string soundargument(const std::string& name);

} // namespace rt
