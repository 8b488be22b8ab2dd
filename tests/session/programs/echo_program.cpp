// A program of one's own for the runners' command-line tests: writes the words of its command
// line, then the file echo.txt from its working folder, on the console, and ends with 3.
#include <vtgfx/vtgfx.h>

int32_t progrm()
{
    rt::intr13(8);
    for (int32_t c = rt::intr7(8); c != '\r' && c != rt::EOF_CHAR; c = rt::intr7(8))
        rt::intr8(0, c);
    rt::intr9(0);
    rt::intr17(0);   // no file is no error
    const int32_t file = rt::intr29(rt::bytes("echo.txt"), 0);
    if (file >= 0) {
        rt::intr24(file, 'I');
        rt::intr13(3);
        for (int32_t c = rt::intr7(3); c != rt::EOF_CHAR; c = rt::intr7(3))
            rt::intr8(0, c);
        rt::intr32(file);
    }
    return 3;
}
