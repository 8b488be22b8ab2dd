#include "runtime/io/graphics_input.h"

#include "runtime/base/dseg.h"
#include "runtime/io/console.h"
#include "runtime/io/dispatch.h"
#include "runtime/io/keyboard.h"
#include "runtime/video/graphics_text.h"

namespace rt {

void openi6() { openi1(); }

int32_t chin6()
{
    int32_t c = readstd();
    if (c == 127)
        c = 8;
    // Set before the echo, because the return reads lastch again after chout6.
    dseg.lastch = c;
    chout6(c);
    return dseg.lastch;
}

void intr71(int32_t device, const uint8_t* s)
{
    ConsoleRun run;
    dseg.nowdev = device;
    if (!s)
        return;
    for (; *s != 0 && *s != 0xA0; ++s)
        chout(*s);
}

} // namespace rt
