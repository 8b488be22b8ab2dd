// key-wait: writes "ready" on the console, waits for one key and ends with its code.
#include "runtime/top/startup.h"
#include "runtime/io/dispatch.h"

namespace {

int32_t waitForKey()
{
    const uint8_t ready[] = "ready\r\n";
    rt::intr255(0, ready);
    return rt::intr7(1);
}

} // namespace

int main(int argc, char** argv) { return rt::rtmain(argc, argv, waitForKey); }
