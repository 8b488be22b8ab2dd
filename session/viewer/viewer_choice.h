// The viewer as torus-sim and torus-window run it: torus-viewer's main program, started in a
// working folder that holds its texture: the one given (--texture FILE, read only as far as
// the viewer's loader reads it), the built-in one, or none (--no-texture).
#pragma once

#include <string>
#include <vector>

#include "session/files/work_folder.h"
#include "session/run/program_choice.h"
#include "session/run/program_run.h"

namespace torussim {

struct ViewerChoice {
    std::string texturePath;   // "" writes the built-in texture
    bool noTexture = false;    // start without a texture.bmp
};

// Takes argv[i] (and its value, moving i past it) when it is --texture or --no-texture;
// Failed with a one-line message in `error`.
ProgramOption parseViewerOption(int argc, char** argv, int& i, ViewerChoice& choice, std::string& error);
// The options that exclude each other; false with the message.
bool checkViewerChoice(const ViewerChoice& choice, std::string& error);

// torus-viewer's main program, as the console starts it (no words).
Program viewerProgram();

// The files the viewer's working folder starts with; false with the reason in `why` (a
// texture that cannot be read or is too large).
bool viewerFiles(const ViewerChoice& choice, std::vector<GivenFile>& files, std::string& why);

} // namespace torussim
