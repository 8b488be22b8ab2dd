// Where the picture goes in the window: whole-factor scaled with nearest-neighbour pixels,
// centred, black around it. A window too small for one pixel per pixel shows it reduced by
// the smallest whole divisor that fits, down to a 1 x 1 window.
#pragma once

namespace toruswindow {

struct Placement {
    int x = 0, y = 0;   // top-left corner in the window
    int w = 0, h = 0;   // size in the window
};

// The picture of pw x ph pixels in a window of ww x wh (sizes of 0 or less give nothing).
Placement placePicture(int pw, int ph, int ww, int wh);

// The largest whole factor at which pw x ph fits into dw x dh, at least 1.
int fittingScale(int pw, int ph, int dw, int dh);

// The window's size at its opening, for a picture of pw x ph on a screen of sw x sh: every
// pixel a square of `scale` (0: the largest whole factor that fits), or where that is larger
// than the screen, the picture reduced by the smallest whole divisor that fits, so that the
// window opens whole on the screen.
struct Size {
    int w = 0, h = 0;
};
Size openingSize(int pw, int ph, int scale, int sw, int sh);

} // namespace toruswindow
