#include "runtime/video/console_switch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/os.h"
#include "runtime/video/default_palette.h"
#include "runtime/video/emulation.h"
#include "runtime/video/framebuffer.h"

namespace rt {

namespace {

// Whether the console on the display is the program's; a console that cannot say counts as
// shown, so that the program never waits for an acquire that will not come.
bool ownConsoleShown()
{
    lx::VtStat st{};
    return os().ioctl(0, lx::VtGetState, &st) != 0 || st.v_active == dseg.vt.number;
}

int vtreldisp(int answer) { return os().ioctl(0, lx::VtRelDisp, reinterpret_cast<void*>(intptr_t{answer})); }

// The program's two pages as they are: the surface of an emulated mode, the copy a stop kept
// of a mode in the device's memory, or that memory.
std::vector<uint8_t> currentPages()
{
    if (dseg.vt.keptvalid && !dseg.emulated) {
        dseg.vt.keptvalid = 0;
        return dseg.vt.kept;
    }
    if (!dseg.framebuf)
        return {};
    return std::vector<uint8_t>(dseg.framebuf, dseg.framebuf + dseg.fbbytes);
}

// The program's mode moved to a new screen, its picture and palette with it: on the display,
// negotiated with the device anew as a mode switch does, or held in memory alone, the device
// given the console's own mode.
void rehome(bool shown)
{
    const int32_t width = dseg.scrwidth, height = dseg.scrheight, code = dseg.scrdepth;
    const int32_t page = dseg.pan.yoff != 0 ? 1 : 0;
    const std::vector<uint8_t> pages = currentPages();
    const ScreenHandover old = leaveScreen();
    ModeOutcome outcome;
    if (shown) {
        outcome = negotiateMode(width, height, code);
    } else {
        consolescreen();
        outcome.hold = ModeHold::OffScreen;
    }
    // A screen that cannot be made now was reported when the mode was selected.
    (void)takeScreen(outcome, width, height, code);
    giveBackScreen(old);
    if (dseg.framebuf)
        std::memcpy(dseg.framebuf, pages.data(), std::min(dseg.fbbytes, pages.size()));
    putpalette();
    keeproom();
    (void)intr99(page);
    presentnow();
}

void releaseDisplay()
{
    if (!dseg.vt.away) {
        rehome(false);
        dseg.vt.away = 1;
        dseg.micebut = 0;   // buttons held at the switch are let go
    }
    // The kernel refuses the answer where no switch waits (a stray signal): the display is
    // then the program's again.
    if (vtreldisp(1) != 0 && ownConsoleShown())
        dseg.vt.acquire = 1;
}

void acquireDisplay()
{
    // A stray signal, or one from a switch that has already gone on elsewhere.
    if (!dseg.vt.away || !ownConsoleShown())
        return;
    (void)vtreldisp(lx::VtAckAcq);
    dseg.vt.away = 0;
    rehome(true);
}

// Continued after a stop, which gave the console and the display back: the display is
// taken again where the program's console is shown, and otherwise the mode waits in memory.
void resyncDisplay()
{
    const bool shown = ownConsoleShown();
    if (shown || !dseg.vt.away) {
        dseg.vt.away = shown ? 0 : 1;
        rehome(shown);
    }
}

} // namespace

void vtserve()
{
    if (dseg.vt.serving)
        return;
    dseg.vt.serving = true;
    while (dseg.vt.resync || dseg.vt.release || dseg.vt.acquire) {
        if (dseg.vt.resync) {
            dseg.vt.resync = 0;
            resyncDisplay();
        } else if (!dseg.vt.held) {
            dseg.vt.release = 0;   // the console switches by itself again
            dseg.vt.acquire = 0;
        } else if (dseg.vt.release) {
            dseg.vt.release = 0;
            releaseDisplay();
        } else {
            dseg.vt.acquire = 0;
            acquireDisplay();
        }
    }
    dseg.vt.serving = false;
}

bool displayaway() { return dseg.vt.away != 0; }

void keeproom()
{
    ConsoleSwitch& vt = dseg.vt;
    vt.keepready = 0;
    vt.keptvalid = 0;
    if (vt.held && !dseg.emulated && dseg.framebuf) {
        vt.kept.assign(dseg.fbbytes, 0);
        vt.keepready = 1;
    } else {
        vt.kept.clear();
    }
}

void keeppages()
{
    ConsoleSwitch& vt = dseg.vt;
    if (!vt.keepready || dseg.emulated || !dseg.framebuf || vt.kept.size() < dseg.fbbytes)
        return;
    std::memcpy(vt.kept.data(), dseg.framebuf, dseg.fbbytes);
    vt.keptvalid = 1;
}

} // namespace rt
