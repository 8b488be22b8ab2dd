#include <vtgfx/vtgfx.h>

int32_t progrm()
{
    rt::intr45(0x101);                          // 640 x 480 with 256 colours
    rt::intr43(0, 479);                         // the pen to the lower left corner
    rt::intr42(639, 0, 14);                     // a yellow line to the upper right one
    rt::intr43(280, 232);
    rt::intr255(6, rt::bytes("Hello, vtgfx"));  // text at the pen
    return 0;                                   // the picture stays until a key is pressed
}
