// key-wait: writes "ready" on the console, waits for one key and ends with its code.
#include <cstdio>
#include <cstring>

#include "apps/version/version.h"
#include <vtgfx/program.h>
#include <vtgfx/devices.h>

namespace {

// Printed as it stands by --help. The exit codes it lists describe what a run through waitForKey
// ends with, so the two must change together.
constexpr char usage[] =
    "Usage: key-wait [--help | --version]\n"
    "\n"
    "The smallest program on the run-time: it writes \"ready\" on the console, waits for one\n"
    "key and ends with that key's code as its exit status. The terminal is in the run-time's\n"
    "raw mode while it waits and is put back however the program ends.\n"
    "\n"
    "Exit status: the key's code (Esc 27, Enter 13, a letter its ASCII code); 0 for a cursor\n"
    "or function key; 26 at the end of the input; 16 after control-C.\n";

int32_t waitForKey()
{
    // Carries its own carriage return, since a terminal in raw mode may not add one to a line
    // feed.
    const uint8_t ready[] = "ready\r\n";
    rt::intr255(0, ready);
    return rt::intr7(1);
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before the run-time takes the terminal.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("key-wait %s\n", torus::kVersion);
        // Flushing here brings out a failed write, such as a full disk, while the exit status can
        // still report it as 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Any other first argument also ends up here, passed on unchanged.
    return rt::rtmain(argc, argv, waitForKey);
}
