// key-wait: writes "ready" on the console, waits for one key and ends with its code.
#include <cstdio>
#include <cstring>

#include "apps/version/version.h"
#include <vtgfx/program.h>
#include <vtgfx/devices.h>

namespace {

int32_t waitForKey()
{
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
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return rt::rtmain(argc, argv, waitForKey);
}
