/*
 * Integer arithmetic that sizes and centres a picture; openingSize builds on the other two
 * functions, so the window opens at a size placePicture can fill.
 */
#include "session/window/picture_layout.h"

#include <algorithm>

namespace toruswindow {

Placement placePicture(int pw, int ph, int ww, int wh)
{
    Placement p;
    if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0)
        return p;
    // 640 x 480 in 1920 x 1080 gives min(3, 2) = 2: 1280 x 960 at (320, 60).
    const int scale = std::min(ww / pw, wh / ph);
    if (scale >= 1) {
        p.w = pw * scale;
        p.h = ph * scale;
    } else {
        // Rounded up so both sides fit: 640 x 480 in 500 x 400 gives 2, hence 320 x 240.
        const int divisor = std::max((pw + ww - 1) / ww, (ph + wh - 1) / wh);
        p.w = std::max(1, pw / divisor);
        p.h = std::max(1, ph / divisor);
    }
    p.x = (ww - p.w) / 2;
    p.y = (wh - p.h) / 2;
    return p;
}

int fittingScale(int pw, int ph, int dw, int dh)
{
    if (pw <= 0 || ph <= 0)
        return 1;
    return std::max(1, std::min(dw / pw, dh / ph));
}

Size openingSize(int pw, int ph, int scale, int sw, int sh)
{
    if (scale <= 0)
        scale = fittingScale(pw, ph, sw, sh);
    // An unknown screen size (0) keeps the requested scale.
    if (sw <= 0 || sh <= 0 || (pw * scale <= sw && ph * scale <= sh))
        return {pw * scale, ph * scale};
    const Placement p = placePicture(pw, ph, sw, sh);
    return {p.w, p.h};
}

} // namespace toruswindow
