// Sound playback: a command-line player on a file, in the background. The operation is
// public (vtgfx/sound.h); the choice of the player is the run-time's own.
#pragma once

#include <string>
#include <vector>

#include <vtgfx/sound.h>

namespace rt {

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
