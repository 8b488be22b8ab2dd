/*
 * Ends the process in an orderly way when Xlib reports a broken display connection.
 * watchDisplayLoss stores what the handler needs in the three variables below, and each call
 * replaces all three.
 */
#include "session/window/display_loss.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#ifdef TORUS_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace toruswindow {

namespace {

void (*endProgram)() = nullptr;
std::filesystem::path folder;
std::string name;

#ifdef TORUS_WINDOW_X11
// Xlib's handler of a broken connection must not return: the process ends here.
int connectionLost(Display*)
{
    if (endProgram) {
        endProgram();
    } else {
        std::cerr << name << ": the display has gone away before the program started\n";
        std::cerr.flush();
        _exit(1);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // _exit skips static destructors and stream flushing, so pending output is written out by hand
    // first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(HangUpStatus);
}
#endif

} // namespace

void watchDisplayLoss(const std::string& runner, void (*ended)(), const std::filesystem::path& workFolder)
{
    name = runner;
    endProgram = ended;
    folder = workFolder;
#ifdef TORUS_WINDOW_X11
    XSetIOErrorHandler(connectionLost);
#endif
}

} // namespace toruswindow
