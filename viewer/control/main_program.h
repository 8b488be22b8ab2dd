// The viewer's main program and its way out when it cannot run.
#pragma once

#include <cstdint>

#include "viewer/control/viewer_text.h"

namespace viewer {

inline constexpr auto MouseRequiredText = MakeText("A mouse is required");
inline constexpr auto LoadingText = MakeText("Loading texture image...\r\n");
inline constexpr auto MakingTableText = MakeText("Making color look-up table...\r\n");
inline constexpr auto PressAnyKeyText = MakeText("\r\nPress any key to continue...\r\n");

// Entered by the run-time once its start-up is done; returns to it from every exit. The
// result is the process's exit status: 0 after Esc, 1 without a mouse. A fatal error ends
// the program by an abort instead, whose status is the run-time's abort status (16).
int32_t progrm();

// Restores the text mode, shows Message and the prompt on the console, waits for one key and
// ends the program. Message is a text as MakeText makes them.
[[noreturn]] void FatalError(const uint8_t* Message);

} // namespace viewer
