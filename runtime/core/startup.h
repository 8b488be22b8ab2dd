// Process start-up, terminal set-up and exit.
#pragma once

#include <cstdint>

namespace rt {

using Program = int32_t (*)();

// The process entry: sets the machine up, runs `progrm` (again after each restart) and
// returns the exit status. An application's own main() is one line that calls it.
int rtmain(int argc, char** argv, Program progrm);

} // namespace rt
