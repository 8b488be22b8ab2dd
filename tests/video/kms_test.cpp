// Emulated modes shown through KMS, on the simulated DRM card beside a DRM framebuffer device.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/pictures/screenshot.h"
#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/os/kernel_drm.h"
#include "runtime/os/sim/sim_drm.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/top/mode_switch.h"
#include "runtime/top/signal_restore.h"
#include "runtime/top/startup.h"
#include "runtime/video/drawing.h"
#include "runtime/video/emulation.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/palette.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// The tests compare whole sequences of requests as text, so this turns an ioctl number into the
// short name used in the expected strings.
std::string nameOf(unsigned long r)
{
    static const std::map<unsigned long, const char*> names = {
        {DRM_IOCTL_GET_CAP, "GET_CAP"},
        {DRM_IOCTL_SET_MASTER, "SET_MASTER"},
        {DRM_IOCTL_DROP_MASTER, "DROP_MASTER"},
        {DRM_IOCTL_MODE_GETRESOURCES, "GETRESOURCES"},
        {DRM_IOCTL_MODE_GETCONNECTOR, "GETCONNECTOR"},
        {DRM_IOCTL_MODE_GETENCODER, "GETENCODER"},
        {DRM_IOCTL_MODE_GETCRTC, "GETCRTC"},
        {DRM_IOCTL_MODE_SETCRTC, "SETCRTC"},
        {DRM_IOCTL_MODE_CREATE_DUMB, "CREATE_DUMB"},
        {DRM_IOCTL_MODE_MAP_DUMB, "MAP_DUMB"},
        {DRM_IOCTL_MODE_DESTROY_DUMB, "DESTROY_DUMB"},
        {DRM_IOCTL_MODE_ADDFB, "ADDFB"},
        {DRM_IOCTL_MODE_RMFB, "RMFB"},
        {DRM_IOCTL_MODE_PAGE_FLIP, "PAGE_FLIP"},
        {DRM_IOCTL_WAIT_VBLANK, "WAIT_VBLANK"},
    };
    auto it = names.find(r);
    // A number outside the table comes out in decimal, so an unexpected request still appears in a
    // failed comparison instead of being dropped.
    return it == names.end() ? std::to_string(r) : it->second;
}

// A row of a table over card configurations: what it is, the card, what must come out.
struct CardCase {
    // `expected` is read differently by the tests that share this type: as request names joined by
    // spaces, or as a line on standard error.
    const char* what;
    SimDrm::Config config;
    const char* expected;
};

// Fixture for one simulated machine with both a framebuffer device and a DRM card. A test calls
// `boot`, switches modes with `intr45`, draws, and then compares the card's buffers and its record
// of requests with the program's own screen memory.
class Kms : public SimMachine {
public:
    std::shared_ptr<SimFramebuffer> fb;
    std::shared_ptr<SimDrm> card;
    uint32_t bootFb = 0;   // what the CRTC showed at start-up

    // Starts from fresh program state and new devices, so a test can call it once per table row
    // without carrying over buffers, counters or recorded requests from the row before.
    void boot(SimDrm::Config config = {}, uint32_t fbBits = 32)
    {
        resetDseg();
        fb = std::make_shared<SimFramebuffer>(
            SimFramebuffer::Config{.width = 1920, .height = 1080, .bpp = fbBits, .drm = true});
        sim().addDevice("/dev/fb0", fb);
        card = std::make_shared<SimDrm>(sim(), std::move(config));
        sim().addDevice("/dev/dri/card0", card);
        // Read before the program touches the display, so that a later comparison with `shownFb()`
        // can tell whether the boot picture is back.
        bootFb = card->shownFb();
        setfbp();
    }

    // The requests the card answered since `mark` (of its record), by name.
    std::string requestsFrom(uint64_t mark) const
    {
        std::string out;
        // `mark` is a position taken earlier with `requests.mark()`; 0 covers the card's whole
        // life. Names are joined by single spaces with none at the ends, because the expected
        // strings are compared exactly.
        for (const SimCall& r : card->requests.since(mark))
            out += (out.empty() ? "" : " ") + nameOf(r.request);
        return out;
    }

    // The program's shown page; its pixels as 0x00RRGGBB through screenshot::rgbAt.
    static screenshot::Surface shownPage()
    {
        screenshot::Surface page = screenshot::screen();
        // Pages lie one after another in the program's memory, so page 1 of a 480-row mode starts
        // 480 strides after page 0. Without this step, checks made after a page change would read
        // page 0.
        page.pixels += page.stride * page.height * size_t(dseg.emu.page);
        return page;
    }
    static uint32_t colourAt(int x, int y) { return screenshot::rgbAt(shownPage(), uint32_t(x), uint32_t(y)); }

    // The display shows the program's shown page, scaled and centred in `w` x `h`, black around.
    void expectDisplay(uint32_t w, uint32_t h, int scale, uint32_t bpp)
    {
        // The ASSERT lines here leave this helper but not the calling test, so a caller carries on
        // after a wrong size or depth.
        const SimDrm::Picture p = card->picture();
        ASSERT_NE(p.pixels, nullptr) << "a buffer of ours is shown";
        ASSERT_EQ(p.width, w);
        ASSERT_EQ(p.height, h);
        ASSERT_EQ(p.bpp, bpp);
        const int sw = dseg.scrwidth, sh = dseg.scrheight;
        // For 640 x 480 at scale 2 on 1920 x 1080, the picture is 1280 x 960, which gives left =
        // 320 and top = 60. For 320 x 200 at scale 5, it is 1600 x 1000, which gives 160 and 40.
        const int left = (int(w) - sw * scale) / 2, top = (int(h) - sh * scale) / 2;
        const screenshot::Surface page = shownPage();
        // Stops after five wrong pixels; a wholly wrong 1920 x 1080 picture would otherwise report
        // about two million failures.
        int wrong = 0;
        for (int y = 0; y < int(h) && wrong < 5; ++y)
            for (int x = 0; x < int(w) && wrong < 5; ++x) {
                const bool in = x >= left && x < left + sw * scale && y >= top && y < top + sh * scale;
                // The integer division maps each scale x scale block back to one source pixel:
                // with left = 320 and scale 2, columns 320 and 321 both read source column 0.
                // Pixels in the border must be 0.
                const uint32_t rgb = in ? screenshot::rgbAt(page, uint32_t((x - left) / scale), uint32_t((y - top) / scale)) : 0;
                // For a 16-bit buffer the expected value drops the low bits of each colour without
                // rounding: 5 bits of red, 6 of green and 5 of blue. 0x00FF00 becomes 0x07E0.
                const uint32_t want = bpp == 32 ? rgb
                                                : ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
                // Must start at 0, because a 16-bit buffer fills just two of the four bytes. The
                // comparison relies on a little-endian host, where those two are the low half.
                uint32_t got = 0;
                std::memcpy(&got, p.pixels + size_t(y) * p.pitch + size_t(x) * (bpp / 8), bpp / 8);
                if (got != want) {
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " != " << want;
                    ++wrong;
                }
            }
    }

    // A picture of many colours on page `page`.
    static void drawPicture(int page)
    {
        // Rows are counted through the stacked pages, so page 1 of a 480-row mode covers rows 480
        // to 959. The remainders keep the 200 steps within the page: with 200 rows, i = 199 gives
        // the page's row 0.
        const int h = dseg.scrheight, w = dseg.scrwidth;
        for (int i = 0; i < 200; ++i) {
            intr43(i % w, page * h);
            intr42(w - 1 - i, page * h + h - 1 - (i % h), i * 0x010305);
        }
        // The corner pixel is what sets the pages apart, 0x00FF00 on page 0 and 0x00FF01 on page
        // 1; the rest of the pattern is the same for both. It also marks the last pixel of the
        // page, which an error in size or scale would miss.
        intr41(w - 1, page * h + h - 1, 0x00FF00 + page);
    }

    // Back with the framebuffer device's emulation, nothing left on the card.
    void expectFellBack()
    {
        // Expects a 640 x 480 mode on the 1920 x 1080, 32-bit device, and no earlier wait through
        // `intr98`, since the vsync count must be exactly 1 after the call below.
        EXPECT_EQ(dseg.emu.target, PresentKind::Fbdev);
        EXPECT_EQ(card->shownFb(), bootFb);
        EXPECT_FALSE(card->master());
        EXPECT_EQ(card->framebuffers(), 0u);
        EXPECT_EQ(card->dumbBuffers(), 0u);
        EXPECT_EQ(card->openCount(), 0);
        EXPECT_EQ(dseg.kms.fd, -1);
        drawPicture(0);
        EXPECT_EQ(intr98(), 0);
        EXPECT_EQ(emulationstats().scale, 2);
        EXPECT_EQ(fb->vsyncs, 1);
        const uint32_t* screen = reinterpret_cast<const uint32_t*>(fb->shown());
        // Program pixel (639, 479) at scale 2, inside borders of 320 and 60, lands at column 320 +
        // 1278 = 1598 and row 60 + 958 = 1018. This is the top left pixel of its 2 x 2 block.
        EXPECT_EQ(screen[(60 + 2 * 479) * 1920 + 320 + 2 * 639], colourAt(639, 479));
    }
};

// Pins the exact order of requests over a whole session: taking the display, showing pictures, and
// giving it back.
TEST_F(Kms, TheRequestsFromTheModeSwitchToMode3)
{
    boot();
    intr45(0x101);
    // DRM lists are usually read in two calls, first for the counts and then for the contents,
    // hence the doubled names. CREATE_DUMB, ADDFB and MAP_DUMB run once per buffer, and SETCRTC
    // comes last, when both buffers are ready.
    EXPECT_EQ(requestsFrom(0), "GET_CAP SET_MASTER GETRESOURCES GETRESOURCES GETCONNECTOR GETCONNECTOR GETENCODER "
                               "GETCRTC CREATE_DUMB ADDFB MAP_DUMB CREATE_DUMB ADDFB MAP_DUMB SETCRTC");
    EXPECT_EQ(dseg.emu.target, PresentKind::Kms);
    EXPECT_TRUE(card->master());
    EXPECT_EQ(card->shownMode().hdisplay, 640);
    EXPECT_EQ(card->shownMode().vrefresh, 60u) << "60 Hz over the 75 Hz listed first";
    EXPECT_EQ(fb->mappings.size(), 1u) << "the framebuffer device's screen is not mapped again";

    uint64_t mark = card->requests.mark();
    drawPicture(0);
    EXPECT_EQ(intr98(), 0);
    EXPECT_EQ(requestsFrom(mark), "PAGE_FLIP") << "the flip's event ends the wait";
    mark = card->requests.mark();
    EXPECT_EQ(intr98(), 0);
    EXPECT_EQ(requestsFrom(mark), "WAIT_VBLANK") << "nothing changed: no flip";

    mark = card->requests.mark();
    intr45(3);
    // The order matters: removing a framebuffer that a CRTC still shows switches that CRTC off, so
    // the saved picture goes back first. Master is dropped last because SETCRTC needs it.
    EXPECT_EQ(requestsFrom(mark), "SETCRTC RMFB DESTROY_DUMB RMFB DESTROY_DUMB DROP_MASTER");
    EXPECT_TRUE(card->showsConsole());
    EXPECT_EQ(card->shownMode().hdisplay, 1920);
    EXPECT_FALSE(card->master());
    EXPECT_EQ(card->openCount(), 0);
    EXPECT_EQ(dseg.emu.target, PresentKind::Fbdev) << "the console's own mode stays where the console is";
    EXPECT_EQ(card->opens, 1);
}

// Runs each card and mode through palette, drawing, scaling and a page change, and compares the
// full picture on the display each time.
TEST_F(Kms, TheDisplayShowsTheProgramsScreenThroughThePalette)
{
    struct Case {
        const char* what;
        SimDrm::Config config;
        int32_t mode;
        uint32_t w, h;
        int scale;
        uint32_t bpp;
    };
    // The expected scale is the largest whole number that fits both ways. On 1920 x 1080, 640 x
    // 480 fits 3 times across but 2 times down, giving 2; 320 x 200 fits 6 and 5 times, giving 5.
    const Case cases[] = {
        {"640 x 480 listed", {}, 0x101, 640, 480, 1, 32},
        {"no 640 x 480", {.connectors = {{true, SimDrm::withoutVga()}}}, 0x101, 1920, 1080, 2, 32},
        {"RGB565 only", {.xrgb8888 = false}, 0x101, 640, 480, 1, 16},
        {"true colour 640 x 480", {}, 0x112, 640, 480, 1, 32},
        {"RGB565 from 16-bit", {.xrgb8888 = false}, 0x111, 640, 480, 1, 16},
        {"800 x 600 listed", {}, 0x103, 800, 600, 1, 32},
        {"320 x 200 on the preferred mode", {}, 0x13, 1920, 1080, 5, 32},
        {"a second connector, disconnected first",
         {.connectors = {{false, SimDrm::withVga()}, {true, SimDrm::withoutVga()}}}, 0x101, 1920, 1080, 2, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot(c.config);
        intr45(c.mode);
        ASSERT_EQ(dseg.emu.target, PresentKind::Kms);
        // The palette is loaded after the mode switch, so the display has to follow later palette
        // changes. The 16 colours all differ: entry 1 is (247, 16, 1) and entry 15 is (135, 240,
        // 15).
        for (int i = 0; i < 16; ++i)
            intr90(i, 255 - i * 8, i * 16, i);
        drawPicture(0);
        EXPECT_EQ(intr98(), 0);
        EXPECT_EQ(emulationstats().scale, c.scale);
        expectDisplay(c.w, c.h, c.scale, c.bpp);
        // Page 1 is shown by the next flip.
        drawPicture(1);
        EXPECT_EQ(intr99(1), 0);
        EXPECT_EQ(intr98(), 0);
        expectDisplay(c.w, c.h, c.scale, c.bpp);
        // Gives the display back while this card still exists; the next round's `boot` replaces
        // it.
        intr45(3);
    }
}

TEST_F(Kms, TheShownBufferChangesOnlyAtFlips)
{
    boot();
    intr45(0x101);
    EXPECT_EQ(intr98(), 0);
    const uint32_t first = card->shownFb();
    const SimDrm::Picture shown = card->picture();
    // A copy of the pixels, while `shown.pixels` keeps pointing at the live buffer; comparing the
    // two later reveals any drawing into it.
    const std::vector<uint8_t> before(shown.pixels, shown.pixels + size_t(shown.pitch) * shown.height);

    drawPicture(0);
    // Queues the flip without waiting for it, unlike `intr98`, so the test can look at the card
    // while the flip is still pending.
    presentnow();
    EXPECT_TRUE(card->flipPending());
    EXPECT_EQ(card->shownFb(), first);
    EXPECT_EQ(0, std::memcmp(before.data(), shown.pixels, before.size())) << "the shown buffer is never drawn into";
    // A second present before the flip's vblank waits for it, and only then draws.
    intr41(5, 5, 77);
    const int64_t t0 = sim().clock();
    presentnow();
    EXPECT_GT(sim().clock(), t0) << "waited for the vertical blank";
    EXPECT_NE(card->shownFb(), first);
    EXPECT_TRUE(card->flipPending());
    EXPECT_EQ(intr98(), 0);
    // With two buffers the roles alternate: the first present flips to the other buffer, the
    // second draws into `first` again, and the wait completes that flip.
    EXPECT_EQ(card->shownFb(), first);
    expectDisplay(640, 480, 1, 32);
    // One flip from the opening `intr98` and one from each `presentnow`; the last `intr98` finds
    // nothing new to show and adds none.
    EXPECT_EQ(card->flips, 3);
    EXPECT_EQ(card->hungReads, 0);
}

TEST_F(Kms, Operation98WaitsForAVerticalBlank)
{
    const CardCase cases[] = {   // the requests of the wait
        {"vblank request", {}, "WAIT_VBLANK"},
        {"no vblank request: a flip to the shown buffer", {.vblank = false}, "WAIT_VBLANK PAGE_FLIP"},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.what);
        boot(c.config);
        intr45(0x101);
        EXPECT_EQ(intr98(), 0);   // the first picture's flip
        // Moves the clock 4 ms on from the last flip, so the wait under test starts partway
        // through a frame and has to last until the next blank.
        sim().advanceClock(4000);
        const uint64_t n = card->vblankCount();
        const uint64_t mark = card->requests.mark();
        EXPECT_EQ(intr98(), 0);
        EXPECT_EQ(requestsFrom(mark), c.expected);
        EXPECT_EQ(card->vblankCount(), n + 1);
        // One microsecond less than a full period: had the call returned even 1 us after the
        // blank, this step would reach the next one and the count would be n + 2.
        sim().advanceClock(card->vblankPeriodUs() - 1);
        EXPECT_EQ(card->vblankCount(), n + 1) << "woken at the start of the vblank";
        EXPECT_EQ(card->hungReads, 0);
    }
}

// Runs a whole program through `rtmain` for each kind of ending and checks that the console's
// picture, the master role and the descriptor are all given back.
TEST_F(Kms, TheDisplayIsGivenBackOnEveryWayOut)
{
    struct Case {
        const char* what;
        Program program;
    };
    // Static so that the lambdas below can set it without a capture; it is reset for each round.
    static int deliver = 0;
    const Case cases[] = {
        {"normal end", [] { intr45(0x101); return 0; }},
        {"abort", [] { intr45(0x101); ioerr(); return 0; }},
        {"signal", [] {
             intr45(0x101);
             auto& sim = static_cast<SimOs&>(os());
             // Calls the installed handler directly; `at` throws if the program installed none for
             // SIGTERM. Control then returns to the program, so the normal exit path runs after
             // the handler as well.
             sim.handlers.at(SIGTERM)(SIGTERM);
             deliver = 1;
             return 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot();
        term().input.clear();
        term().type("k");
        deliver = 0;
        char* argv[] = {const_cast<char*>("prog"), nullptr};
        std::vector<std::string> atSignal;   // the card's last two requests when the signal is raised again
        sim().onRaise = [&](int) {
            // The test for n < 2 keeps the unsigned subtraction from wrapping when the card has
            // had fewer than two requests.
            const size_t n = card->requests.size();
            for (size_t i = n < 2 ? 0 : n - 2; i < n; ++i)
                atSignal.push_back(nameOf(card->requests[i].request));
        };
        rtmain(1, argv, c.program);
        // The hook refers to `atSignal`, which ends with this round, so it must not stay
        // installed.
        sim().onRaise = nullptr;
        if (deliver) {
            // The handler: the saved CRTC and the master's drop, nothing else.
            EXPECT_EQ(atSignal, (std::vector<std::string>{"SETCRTC", "DROP_MASTER"}));
        }
        EXPECT_TRUE(card->showsConsole());
        EXPECT_EQ(card->shownMode().hdisplay, 1920);
        EXPECT_FALSE(card->master());
        EXPECT_EQ(card->openCount(), 0);
        // After the handler gave the display back, the exit path does not set it again.
        size_t sets = 0;
        for (const auto& r : card->requests)
            sets += r.request == DRM_IOCTL_MODE_SETCRTC;
        // One SETCRTC took the display and one gave it back. A third would mean that both the
        // handler and the exit path had restored it.
        EXPECT_EQ(sets, 2u);
    }
}

// Breaks the KMS setup at a different point in each row; whatever had been acquired by then must
// be released. In the memory row, 618,496 bytes hold one 16-bit buffer of 614,400 bytes, but
// neither two of those nor a single 32-bit one of 1,228,800.
TEST_F(Kms, EveryFailedStepFallsBackToTheFramebufferDevice)
{
    struct Case {
        const char* what;
        SimDrm::Config config;
        bool refuseMmap = false;
    };
    // Makes a card on which the one request `r` fails with errno `e`.
    auto failing = [](unsigned long r, int e) { return SimDrm::Config{.failing = {{r, e}}}; };
    const Case cases[] = {
        {"master held by a compositor", {.masterHeld = true}},
        {"no dumb buffers", {.dumb = false}},
        {"no connected connector", {.connectors = {{false, SimDrm::withVga()}}}},
        {"GET_CAP", failing(DRM_IOCTL_GET_CAP, EINVAL)},
        {"SET_MASTER", failing(DRM_IOCTL_SET_MASTER, EACCES)},
        {"GETRESOURCES", failing(DRM_IOCTL_MODE_GETRESOURCES, EOPNOTSUPP)},
        {"GETCONNECTOR", failing(DRM_IOCTL_MODE_GETCONNECTOR, ENOENT)},
        {"GETENCODER", failing(DRM_IOCTL_MODE_GETENCODER, ENOENT)},
        {"GETCRTC", failing(DRM_IOCTL_MODE_GETCRTC, ENOENT)},
        {"CREATE_DUMB", failing(DRM_IOCTL_MODE_CREATE_DUMB, ENOMEM)},
        {"ADDFB", failing(DRM_IOCTL_MODE_ADDFB, EINVAL)},
        {"MAP_DUMB", failing(DRM_IOCTL_MODE_MAP_DUMB, EINVAL)},
        {"SETCRTC", failing(DRM_IOCTL_MODE_SETCRTC, EINVAL)},
        {"mmap", {}, true},
        {"too little memory for two buffers", {.memory = 640 * 480 * 2 + 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot(c.config);
        // Belongs to the card and not to its configuration, so it is set after `boot` has made the
        // card and before the mode switch maps the buffers.
        card->refuseMmap = c.refuseMmap;
        intr45(0x101);
        expectFellBack();
    }
}

TEST_F(Kms, AFailedFlipSetsTheBufferInstead)
{
    boot({.failing = {{DRM_IOCTL_MODE_PAGE_FLIP, EINVAL}}});
    intr45(0x101);
    ASSERT_EQ(dseg.emu.target, PresentKind::Kms);
    drawPicture(0);
    EXPECT_EQ(intr99(0), 0);
    presentnow();
    // No wait stands between `presentnow` and this check: a buffer set with SETCRTC is on display
    // at once, whereas a flip would still be pending.
    expectDisplay(640, 480, 1, 32);
    EXPECT_EQ(card->hungReads, 0);
}

TEST_F(Kms, TurnedOffOrNotNeededTheCardIsNotOpened)
{
    setenv("TORUS_KMS", "off", 1);
    boot();
    intr45(0x101);
    unsetenv("TORUS_KMS");
    EXPECT_EQ(card->opens, 0);
    expectFellBack();

    // A device that holds the mode draws into its own memory.
    resetDseg();
    // This device is already 640 x 480 at 8 bits, so mode 0x101 needs no emulation and there is
    // nothing for KMS to show.
    auto legacy = std::make_shared<SimFramebuffer>(SimFramebuffer::Config{.width = 640, .height = 480, .bpp = 8});
    sim().addDevice("/dev/fb0", legacy);
    card = std::make_shared<SimDrm>(sim(), SimDrm::Config{});
    sim().addDevice("/dev/dri/card0", card);
    setfbp();
    intr45(0x101);
    EXPECT_EQ(dseg.emulated, 0);
    EXPECT_EQ(card->opens, 0);
}

} // namespace
} // namespace rt::test

namespace rt::test {
namespace {

// TORUS_KMS=report says on standard error which display shows the mode, and why not KMS; and
// that /dev/fb0 refused the two pages, which otherwise goes unsaid where the mode is shown.
TEST_F(Kms, TheReportSaysWhichDisplayShowsTheMode)
{
    const CardCase cases[] = {   // the line on standard error
        {"KMS", {}, "KMS: 640 x 480 on /dev/dri/card0, mode 640x480 at 60 Hz, XRGB8888, scale 1\n"},
        {"master held", {.masterHeld = true},
         "KMS not used (another program is the DRM master): 640 x 480 on /dev/fb0, 1920 x 1080, scale 2\n"},
        {"RGB565, no 640 x 480", {.connectors = {{true, SimDrm::withoutVga()}}, .xrgb8888 = false},
         "KMS: 640 x 480 on /dev/dri/card0, mode 1920x1080 at 60 Hz, RGB565, scale 2\n"},
    };
    setenv("TORUS_KMS", "report", 1);
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeFile("stderr", "");
        // Messages for standard error go to descriptor 2, so the file must get exactly that number
        // to catch them.
        ASSERT_EQ(os().open(path.c_str(), O_WRONLY | O_TRUNC), 2);   // standard error
        boot(c.config);
        intr45(0x101);
        intr45(3);
        // Closing also frees number 2 for the next round's file.
        ASSERT_EQ(os().close(2), 0);
        // Both mode switches report the refusal of two pages, but a display line follows just the
        // first, which makes three lines in this order.
        EXPECT_EQ(readFile("stderr"), "/dev/fb0 refused 640 x 480 at 8 bits in two pages: the mode is emulated\n" +
                                          std::string(c.expected) +
                                          "/dev/fb0 refused 1920 x 1080 at 32 bits in two pages: the mode is emulated\n")
            << "one display line: mode 3 is the console's own";
        // The refusal must stay off the program's own screen, even while it is reported on
        // standard error.
        EXPECT_EQ(screenText().find("Error setting variable information."), std::string::npos);
    }
    unsetenv("TORUS_KMS");
}

} // namespace
} // namespace rt::test
