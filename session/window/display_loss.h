// A display that goes away (the X server ends, its connection breaks) cannot be answered
// through the window any more: the program is ended as on a hang-up, the working folder
// removed, and the runner exits with a hang-up's status. Xlib would otherwise end the
// process at once from inside whatever call noticed it.
#pragma once

#include <filesystem>
#include <string>

namespace toruswindow {

// Status of a process ended by a hang-up, as a shell reports it.
inline constexpr int HangUpStatus = 129;

// From now on a lost display calls `ended` (which ends the program), removes `workFolder`
// and exits; with `ended` null (no program yet) it says so, as `runner`, and exits with
// status 1. Does nothing where the window system is not X11.
void watchDisplayLoss(const std::string& runner, void (*ended)(), const std::filesystem::path& workFolder);

} // namespace toruswindow
