// A first picture on the run-time: the 640 x 480 mode with 256 colours, a palette of its own,
// lines, a circle of points, text in both fonts and the mouse pointer. Esc ends it.
#include <vtgfx/vtgfx.h>

int32_t progrm()
{
    rt::intr45(0x101);                                     // 640 x 480, 256 colours, two pages
    for (int32_t i = 0; i < 64; ++i)                       // colours 32 to 95: blue to yellow
        rt::intr90(32 + i, i * 4, i * 4, 252 - i * 4);     // (the pointer is drawn in 0 and 31)
    for (int32_t x = 0; x < 640; x += 10) {                // lines fanning out from a corner
        rt::intr43(0, 479);                                // the pen to the lower left
        rt::intr42(x, 0, 32 + x / 10);                     // a line from the pen to (x, 0)
    }
    for (int32_t degree = 0; degree < 360; degree += 4) {  // a circle of points
        const double a = degree * 3.14159265358979 / 180;
        rt::intr41(rt::intr50(400 + 120 * rt::intr60(a)), rt::intr50(240 + 120 * rt::intr56(a)), 15);
    }
    rt::intr43(336, 224);                                  // text at the pen: the 8 x 16 font
    rt::intr255(6, rt::bytes("Hello, vtgfx"));
    rt::intr43(336, 244);                                  // device 0x106: the 8 x 8 font
    rt::intr255(0x106, rt::bytes("Esc ends"));
    rt::intr77(1);                                         // show the pointer
    for (;;) {
        rt::intr78();                                      // the pointer follows the mouse
        if (rt::intr33() && rt::intr89() == 27)            // a key waits, and it is Esc
            break;
        rt::intr98();                                      // once a display refresh
    }
    rt::intr45(3);                                         // the console's own mode
    return 0;
}
