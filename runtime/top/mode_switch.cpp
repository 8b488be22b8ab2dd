#include "runtime/top/mode_switch.h"

#include "runtime/base/dseg.h"
#include "runtime/io/console.h"
#include "runtime/mouse/mouse.h"
#include "runtime/top/console_mode.h"
#include "runtime/video/console_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/graphics_text.h"

namespace rt {

namespace {

// The switch itself. A mode of the program's takes the console; the console's own (mode 3)
// leaves it as it is, and intr45 gives it back afterwards. While another console has the
// display the mode is set up in memory and the device is not asked.
void switchMode(int32_t width, int32_t height, int32_t depth, bool consoleMode)
{
    const int32_t code = enterModeGeometry(width, height, depth);
    // Marked first, so that a way out taken from here on puts the console back.
    dseg.changed.mode = 1;
    if (!consoleMode)
        takeconsole();
    intr88(0);
    dseg.mouseptron = 0;

    // Every switch opens and maps the device anew.
    const ScreenHandover old = leaveScreen();
    ModeOutcome outcome;
    if (displayaway())
        outcome.hold = ModeHold::OffScreen;
    else
        outcome = negotiateMode(width, height, code);
    for (const char* line : adoptMode(outcome, old, width, height, code))
        say(line);
    keeproom();
    (void)intr85();
}

} // namespace

void intr45(int32_t mode)
{
    const ModeRow& row = findMode(mode);
    intr69(7);
    conout(0x0C);
    if (row.mode == 3) {
        switchMode(dseg.scrwidth0, dseg.scrheight0, dseg.scrdepth0, true);
        dseg.changed.mode = 0;   // the console's own mode is back
        giveconsole();
    } else {
        switchMode(row.width, row.height, row.depth, false);
    }
    if (static_cast<uint32_t>(mode) < 4)
        intr88(1);
}

void intr84(int32_t width, int32_t height, int32_t depth) { switchMode(width, height, depth, false); }

} // namespace rt
