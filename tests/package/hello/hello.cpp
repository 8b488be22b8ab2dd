// The smallest program on the run-time: it defines its main program, which writes one line on
// the console and ends with 7, the process's exit status.
#include <vtgfx/vtgfx.h>

int32_t progrm()
{
    rt::intr255(0, rt::bytes("hello from progrm\r\n"));
    return 7;
}
