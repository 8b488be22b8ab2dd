// Virtual-console fields of dseg: whether the program holds its console in graphics mode with
// switching under its control, what the kernel asked of it, and whether another console has
// the display.
#pragma once

#include <csignal>
#include <cstdint>
#include <vector>

namespace rt {

struct ConsoleSwitch {
    // KD_GRAPHICS and VT_PROCESS are set on standard input's console by the run-time, and
    // the way out puts back KD_TEXT and VT_AUTO. Read by the signal handlers.
    volatile sig_atomic_t held = 0;
    volatile sig_atomic_t refused = 0;   // standard input is no virtual console of ours: never tried again
    int32_t number = 0;                  // the console's number, N of /dev/ttyN

    // Set by the release and acquire signals; acted on at the run-time's next safe point.
    volatile sig_atomic_t release = 0;
    volatile sig_atomic_t acquire = 0;
    bool serving = false;                // a safe point is acting on them (taking the display back presents)
    // Continued after a stop, which gave the console back: the display is taken anew.
    volatile sig_atomic_t resync = 0;
    volatile sig_atomic_t stopped = 0;   // a stop gave the console back; the continue takes it

    // Another console has the display: the program's mode is held in memory, nothing is
    // presented and the mouse is read and not acted on.
    volatile sig_atomic_t away = 0;

    // A copy of the program's pages made when a stop gives the console back while the
    // program draws in the device's memory, where the console then writes its text. Sized
    // when such a mode is adopted, so that the stop handler only copies.
    std::vector<uint8_t> kept;
    volatile sig_atomic_t keepready = 0;   // kept has the size of the pages
    volatile sig_atomic_t keptvalid = 0;   // kept holds the pages as the stop found them

    // The actions of the two signals before the console was taken, put back when it is given.
    struct sigaction oldrelease {};
    struct sigaction oldacquire {};
};

struct ConsoleState {
    ConsoleSwitch vt;
};

} // namespace rt
