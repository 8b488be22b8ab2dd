// Switching to another virtual console and back while the program's mode is up, on every
// framebuffer kind of the standard machine: the native mode drawn in the device's memory, the
// /dev/fb0 emulation and KMS.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "session/pictures/screenshot.h"
#include "runtime/base/dseg.h"
#include "runtime/io/keyboard.h"
#include "runtime/mouse/mouse.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/top/mode_switch.h"
#include "runtime/top/signal_restore.h"
#include "runtime/video/drawing.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/palette.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// What the display shows, every pixel as 0x00RRGGBB: the DRM card's buffer where ours is on
// the CRTC (as the next vertical blank shows it), else the framebuffer device's screen.
struct Shown {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.width << " x " << s.height << " pixels"; }

Shown shownNow(const StandardDevices& d)
{
    screenshot::Surface s;
    const SimDrm::Picture p = d.card ? d.card->picture(true) : SimDrm::Picture{};
    if (p.pixels) {
        s.pixels = p.pixels;
        s.width = p.width;
        s.height = p.height;
        s.stride = p.pitch;
        s.bitsPerPixel = p.bpp;
    } else {
        s = screenshot::displayed(*d.framebuffer);
    }
    Shown out{s.width, s.height, {}};
    out.rgb.reserve(size_t(s.width) * s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            out.rgb.push_back(screenshot::rgbAt(s, x, y));
    return out;
}

// The console's text on the whole display: every pixel the colour of the simulated text.
// (The machine is little-endian, as every target is, so the pixel's first bytes are its own.)
bool showsConsoleText(const StandardDevices& d)
{
    const Shown s = shownNow(d);
    if (s.rgb.empty() || (d.card && d.card->picture(true).pixels))
        return false;
    screenshot::Surface one = screenshot::displayed(*d.framebuffer);
    const uint32_t text = d.framebuffer->consoleTextPixel();
    one.pixels = reinterpret_cast<const uint8_t*>(&text);
    one.width = one.height = 1;
    const uint32_t want = screenshot::rgbAt(one, 0, 0);
    for (uint32_t v : s.rgb)
        if (v != want)
            return false;
    return true;
}

// The program: mode 0x101, a palette of its own, a picture over both pages (the panel's
// columns too), shown and presented.
void drawProgram()
{
    intr45(0x101);
    for (int i = 0; i < 256; ++i)
        intr90(i, i, 255 - i, (i * 7) & 0xFF);
    std::vector<uint8_t> rows(size_t(640) * 960);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i / 640 + i % 640 * 3);
    intr81(0, 0, 640, 960, rows.data(), 640);
    (void)intr98();
}

// What it does while another console has the display: it draws, changes a colour, shows
// its page, waits for the retrace and reads the mouse, as its loop does.
void drawMeanwhile()
{
    for (int x = 0; x < 40; ++x)
        intr41(100 + x, 200, 9);
    intr90(9, 250, 250, 0);
    (void)intr99(0);
    (void)intr98();
    (void)intr86();
    (void)intr87();
}

struct Outcome {
    Shown final;                // the display at the end
    int32_t micex = 0, micey = 0, mickdx = 0, mickdy = 0;
};

class ConsoleSwitch : public SimMachine {
protected:
    // Runs the program on a fresh standard machine of `kind`; with `away`, the user switches
    // to console 2 after the first picture and back after drawMeanwhile, moving the mouse on
    // console 2. `check` looks at the machine while console 2 is shown.
    Outcome run(FramebufferKind kind, bool away, void (*check)(SimOs&, const StandardDevices&) = nullptr)
    {
        SimOs machine;
        setOs(&machine);
        resetDseg();
        const StandardDevices d = buildStandardMachine(machine, {.framebuffer = kind});
        SimTerminal& term = machine.terminal();
        setfbp();
        (void)intr85();
        drawProgram();
        if (away) {
            const Shown before = shownNow(d);
            EXPECT_TRUE(term.switchTo(2));
            EXPECT_EQ(term.shown, 1) << "the switch waits for the program";
            EXPECT_EQ(shownNow(d), before);
            (void)intr33();   // the keyboard poll is a safe point
            EXPECT_EQ(term.shown, 2);
            EXPECT_TRUE(showsConsoleText(d)) << "console 2's text, none of the picture";
            d.mouse->queueMove(50, 30, 1);
        }
        drawMeanwhile();
        if (away) {
            EXPECT_TRUE(showsConsoleText(d)) << "nothing presented while away";
            if (check)
                check(machine, d);
            EXPECT_TRUE(term.switchTo(1));
            EXPECT_EQ(term.shown, 1);
            (void)intr33();
        }
        (void)intr98();
        Outcome o{shownNow(d), dseg.micex, dseg.micey, dseg.mickdx, dseg.mickdy};
        setOs(&sim());
        return o;
    }
};

// After the return the display shows exactly what it shows where nobody switched: the whole
// picture with what was drawn while away, through the program's palette; the movement made
// on console 2 did nothing.
TEST_F(ConsoleSwitch, TheWholePictureComesBackAndTheMouseOfTheOtherConsoleIsIgnored)
{
    for (const FramebufferKindRow& kind : framebufferKinds()) {
        SCOPED_TRACE(kind.name);
        const Outcome plain = run(kind.kind, false);
        const Outcome switched = run(kind.kind, true);
        EXPECT_EQ(switched.final.width, plain.final.width);
        EXPECT_TRUE(switched.final == plain.final) << "the picture after the return";
        EXPECT_EQ(switched.micex, plain.micex);
        EXPECT_EQ(switched.micey, plain.micey);
        EXPECT_EQ(switched.mickdx, 0);
        EXPECT_EQ(switched.mickdy, 0);
    }
}

// While away the display is given back: the device in the console's own mode, the card's
// CRTC and master given back, the program's colours kept off the device.
TEST_F(ConsoleSwitch, WhileAwayTheDisplayIsTheOtherConsoles)
{
    for (const FramebufferKindRow& kind : framebufferKinds()) {
        SCOPED_TRACE(kind.name);
        (void)run(kind.kind, true, [](SimOs&, const StandardDevices& d) {
            if (d.card) {
                EXPECT_TRUE(d.card->showsConsole());
                EXPECT_FALSE(d.card->master());
                EXPECT_EQ(d.card->framebuffers(), 0u) << "the buffers went with the display";
            }
            const fb_var_screeninfo& v = d.framebuffer->var();
            EXPECT_EQ(v.yoffset, 0u);
            EXPECT_NE(v.yres_virtual, 960u) << "not the program's two pages";
            EXPECT_EQ(d.framebuffer->red[9], SimFramebuffer::ConsoleColours[9][0]) << "the console's colours";
            EXPECT_NE(dseg.emulated, 0) << "the mode is held in memory";
        });
    }
}

// On a machine of the test's own: the standard machine of `kind`, the program's mode up.
class ConsoleSwitchOn : public SimMachine {
protected:
    StandardDevices boot(FramebufferKind kind)
    {
        resetDseg();
        devices = buildStandardMachine(sim(), {.framebuffer = kind});
        setfbp();
        (void)intr85();
        return devices;
    }
    StandardDevices devices;
};

// A release signal with no switch waiting (a user's kill -USR1): the kernel refuses the
// answer, and the display is taken back at once with the whole picture.
TEST_F(ConsoleSwitchOn, AStrayReleaseSignalTakesTheDisplayBackAtOnce)
{
    for (FramebufferKind kind : {FramebufferKind::Legacy, FramebufferKind::Kms}) {
        boot(kind);
        drawProgram();
        const Shown before = shownNow(devices);
        sim().deliver(SIGUSR1);
        (void)intr33();
        EXPECT_EQ(term().shown, 1);
        EXPECT_EQ(term().switches, 0);
        EXPECT_EQ(dseg.vt.away, 0);
        (void)intr98();
        EXPECT_EQ(shownNow(devices), before);
    }
}

// Started on a console that is not shown: the program's mode waits in memory, the device is
// not asked for it, until the user comes to the program's console.
TEST_F(ConsoleSwitchOn, StartedOnAConsoleNotShownTheModeWaitsInMemory)
{
    boot(FramebufferKind::Legacy);
    term().shown = 2;
    const fb_var_screeninfo bootVar = devices.framebuffer->var();
    const int puts = devices.framebuffer->puts;
    drawProgram();
    EXPECT_EQ(devices.framebuffer->puts, puts) << "the device is the other console's";
    EXPECT_EQ(devices.framebuffer->var().bits_per_pixel, bootVar.bits_per_pixel);
    EXPECT_NE(dseg.emulated, 0);
    EXPECT_EQ(dseg.vt.away, 1);

    EXPECT_TRUE(term().switchTo(1));
    (void)intr33();
    EXPECT_EQ(dseg.emulated, 0) << "the device holds the mode now";
    EXPECT_EQ(devices.framebuffer->var().yres_virtual, 960u);
    EXPECT_EQ(screenshot::rgbAt(screenshot::displayed(*devices.framebuffer), 5, 3),
              screenshot::rgbAt(screenshot::screen(), 5, 3));
}

// The console's own mode selected while away is set up in memory, the device untouched, and
// the console switches by itself from then on.
TEST_F(ConsoleSwitchOn, Mode3WhileAwayGivesTheConsoleBackWithoutTouchingTheDevice)
{
    boot(FramebufferKind::Kms);
    drawProgram();
    EXPECT_TRUE(term().switchTo(2));
    (void)intr33();
    const int puts = devices.framebuffer->puts;
    const size_t cardRequests = devices.card->requests.size();
    intr45(3);
    EXPECT_EQ(devices.framebuffer->puts, puts);
    EXPECT_EQ(devices.card->requests.size(), cardRequests);
    EXPECT_EQ(term().kdMode, lx::KdText);
    EXPECT_EQ(term().vtMode.mode, lx::VtAuto);
    EXPECT_EQ(dseg.vt.away, 0);
    EXPECT_TRUE(term().switchTo(1));
    EXPECT_EQ(term().shown, 1) << "switched by the kernel alone";
}

// A stop gives the shell the console as it needs it (text mode, switching by itself, the
// display shown from the console's framebuffer) and the console writes its text over the
// device; the continue takes the console again and the next safe point shows the whole
// picture. Switched to another console while stopped, the program comes back to it away.
TEST_F(ConsoleSwitchOn, AStopGivesTheConsoleBackAndTheContinueShowsTheWholePictureAgain)
{
    for (FramebufferKind kind : {FramebufferKind::Legacy, FramebufferKind::Drm32, FramebufferKind::Kms})
    for (bool switchedMeanwhile : {false, true}) {
        SCOPED_TRACE(testing::Message() << framebufferKind(kind).name << (switchedMeanwhile ? ", switched" : ""));
        boot(kind);
        term().shown = 1;
        lx::KernelTermios cooked{};
        ASSERT_EQ(os().ioctl(0, lx::TcGets, &cooked), 0);
        armSignalRestore(&cooked);
        drawProgram();
        const Shown before = shownNow(devices);
        const int draws = devices.framebuffer->consoleDraws;
        bool textWhileStopped = false, consoleWhileStopped = false;
        sim().onRaise = [&](int) {
            textWhileStopped = term().kdMode == lx::KdText && term().vtMode.mode == lx::VtAuto;
            consoleWhileStopped = devices.framebuffer->consoleDraws > draws &&
                                  (!devices.card || (devices.card->showsConsole() && !devices.card->master()));
            if (switchedMeanwhile) {
                EXPECT_TRUE(term().switchTo(2));
            }
        };
        sim().handlers.at(SIGTSTP)(SIGTSTP);
        sim().onRaise = nullptr;
        EXPECT_TRUE(textWhileStopped);
        EXPECT_TRUE(consoleWhileStopped);
        EXPECT_EQ(term().kdMode, lx::KdGraphics);
        EXPECT_EQ(term().vtMode.mode, lx::VtProcess);
        (void)intr33();
        if (switchedMeanwhile) {
            EXPECT_EQ(dseg.vt.away, 1);
            EXPECT_TRUE(showsConsoleText(devices));
            EXPECT_TRUE(term().switchTo(1));
            (void)intr33();
        }
        (void)intr98();
        EXPECT_EQ(shownNow(devices), before);
    }
}

} // namespace
} // namespace rt::test
