// What torus-sim and torus-window share of their command lines: the program's texture and
// the simulated machine's framebuffer.
#pragma once

#include <string>

#include "runtime/os/sim/standard_machine.h"

namespace torussim {

struct ProgramChoice {
    std::string texturePath;         // "" writes the built-in texture
    bool noTexture = false;          // start without a texture.bmp
    rt::FramebufferKind device = rt::FramebufferKind::Legacy;   // --fb
};

enum class ProgramOption { NotOurs, Taken, Failed };
// Takes argv[i] (and its value, moving i past it) when it is --texture, --no-texture or --fb;
// Failed with a one-line message in `error`.
ProgramOption parseProgramOption(int argc, char** argv, int& i, ProgramChoice& choice, std::string& error);
// The options that exclude each other; false with the message.
bool checkProgramChoice(const ProgramChoice& choice, std::string& error);
// The value of the option at argv[i], moving i to it; false with the message.
bool optionValue(int argc, char** argv, int& i, std::string& into, std::string& error);

// The names of the standard machine's framebuffer kinds, in the table's order, joined by
// `separator` and `last` before the last ("legacy, drm16 or drm32"); with `withCard` false,
// only the kinds without a DRM card.
std::string framebufferKindNames(const char* separator, const char* last, bool withCard = true);

} // namespace torussim
