// The files torus-sim reads before the program starts: the script and the texture. Either
// is read whole or not at all; a failure says which file and why.
#pragma once

#include <string>

namespace torussim {

// Reads the script at `path` into `text`; false with the reason in `why`.
bool readScript(const std::string& path, std::string& text, std::string& why);

// Reads the texture at `path` into `bytes`; false with the reason in `why`.
bool readTexture(const std::string& path, std::string& bytes, std::string& why);

} // namespace torussim
