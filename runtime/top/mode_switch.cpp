#include "runtime/top/mode_switch.h"

#include "runtime/base/dseg.h"
#include "runtime/io/console.h"
#include "runtime/mouse/mouse.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/graphics_text.h"

namespace rt {

void intr45(int32_t mode)
{
    const ModeRow& row = findMode(mode);
    intr69(7);
    conout(0x0C);
    if (row.mode == 3) {
        intr84(dseg.scrwidth0, dseg.scrheight0, dseg.scrdepth0);
        dseg.changed.mode = 0;   // the console's own mode is back
    } else {
        intr84(row.width, row.height, row.depth);
    }
    if (static_cast<uint32_t>(mode) < 4)
        intr88(1);
}

void intr84(int32_t width, int32_t height, int32_t depth)
{
    const int32_t code = enterModeGeometry(width, height, depth);
    // Marked first, so that a way out taken from here on puts the console back.
    dseg.changed.mode = 1;
    intr88(0);
    dseg.mouseptron = 0;

    // Every switch opens and maps the device anew.
    const ScreenHandover old = leaveScreen();
    const ModeOutcome outcome = negotiateMode(width, height, code);
    for (const char* line : outcome.lines)
        say(line);
    adoptMode(outcome, old, width, height, code);
    (void)intr85();
}

} // namespace rt
