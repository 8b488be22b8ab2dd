// The program's virtual console while a mode of the program's is on the screen: in graphics
// mode (KD_GRAPHICS), so that the kernel draws no text and no cursor over the picture, and
// with switching under the program's control (VT_PROCESS): a switch away sends ReleaseSignal
// and waits until the run-time lets it go on, the return sends AcquireSignal
// (video/console_switch.h acts on both). The console's own mode, every way out and a stop
// put back KD_TEXT and VT_AUTO. Where standard input is no virtual console (a pseudo
// terminal, a serial line) the kernel refuses the requests and nothing of this applies.
#pragma once

#include <csignal>

namespace rt {

// Signals the run-time has no other use for. While the console is held they ask for the
// display and give it back; otherwise they end the program as any other such signal does.
inline constexpr int ReleaseSignal = SIGUSR1;
inline constexpr int AcquireSignal = SIGUSR2;

// A mode of the program's comes on the screen: the console is taken, once. A program started
// on a console that is not shown holds its mode in memory until the console is shown.
void takeconsole();
// The console's own mode is back: KD_TEXT and VT_AUTO, and the two signals as they were.
void giveconsole();

// For the signal handlers (async-signal-safe). The restore at a signal that ends the
// process: KD_TEXT and VT_AUTO.
void consoletext();
// A stop: the console as the shell needs it, the display given back (KMS and the console's
// own mode); the pages of a mode drawn in the device's memory are kept aside first.
void consolestop();
// The continue: the console taken again; the display is taken anew at the next safe point.
void consolecontinue();

} // namespace rt
