// The window's mapping of keys, mouse and picture, without a display: tables of cases.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include "session/run/script.h"
#include "session/window/key_map.h"
#include "session/window/mouse_feed.h"
#include "session/window/picture_layout.h"

namespace toruswindow {
namespace {

TEST(KeyMap, KeysSendWhatTheLinuxConsoleSends)
{
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        std::string bytes;
    };
    // A control key sends the low five bits of its character: c is 0x63 and gives 0x03, z is 0x7A
    // and gives 0x1A, and [ is 0x5B and gives 0x1B, the same byte as Escape. Ctrl+Space must give
    // one zero byte, so the expected string is built with a length; a plain "\0" literal would
    // make an empty string, which here means that nothing is sent. Shift+F1 and Shift+F8 send the
    // sequences of F13 and F20, while Shift+F9 keeps the plain F9 sequence.
    const Case cases[] = {
        {SDLK_RETURN, 0, "\r"},           {SDLK_KP_ENTER, 0, "\r"},       {SDLK_BACKSPACE, 0, "\x7F"},
        {SDLK_TAB, 0, "\t"},              {SDLK_ESCAPE, 0, "\x1B"},       {SDLK_UP, 0, "\x1B[A"},
        {SDLK_DOWN, 0, "\x1B[B"},         {SDLK_RIGHT, 0, "\x1B[C"},      {SDLK_LEFT, 0, "\x1B[D"},
        {SDLK_F1, 0, "\x1B[[A"},          {SDLK_F5, 0, "\x1B[[E"},        {SDLK_F6, 0, "\x1B[17~"},
        {SDLK_F10, 0, "\x1B[21~"},        {SDLK_F11, 0, "\x1B[23~"},      {SDLK_F12, 0, "\x1B[24~"},
        {SDLK_F1, KMOD_LSHIFT, "\x1B[25~"}, {SDLK_F8, KMOD_RSHIFT, "\x1B[34~"}, {SDLK_F9, KMOD_LSHIFT, "\x1B[20~"},
        {SDLK_HOME, 0, "\x1B[1~"},        {SDLK_DELETE, 0, "\x1B[3~"},    {SDLK_PAGEDOWN, 0, "\x1B[6~"},
        {SDLK_c, KMOD_LCTRL, "\x03"},     {SDLK_a, KMOD_RCTRL, "\x01"},   {SDLK_z, KMOD_LCTRL, "\x1A"},
        {SDLK_LEFTBRACKET, KMOD_LCTRL, "\x1B"}, {SDLK_SPACE, KMOD_LCTRL, std::string(1, '\0')},
        // Printable keys come as text, modifiers send nothing.
        {SDLK_a, 0, ""},                  {SDLK_PLUS, KMOD_LSHIFT, ""},   {SDLK_LCTRL, KMOD_LCTRL, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyBytes(c.key, c.mod), c.bytes) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

// Text and key presses share the work so that a press is sent once: plain a gives no bytes from
// keyBytes and arrives as text, while Ctrl+C gives 0x03 from keyBytes and must give nothing here.
TEST(KeyMap, TextIsSentAsTypedWithAltAsEscape)
{
    EXPECT_EQ(textBytes("+", KMOD_LSHIFT), "+");
    EXPECT_EQ(textBytes("\xC3\xA9", 0), "\xC3\xA9");   // UTF-8, as the console's Unicode mode sends it
    EXPECT_EQ(textBytes("x", KMOD_LALT), "\x1Bx");
    EXPECT_EQ(textBytes("@", KMOD_RALT), "@");           // AltGr types, it does not escape
    EXPECT_EQ(textBytes("c", KMOD_LCTRL), "");           // the control byte is the key's
    EXPECT_EQ(textBytes("", 0), "");
}

TEST(KeyMap, HeldKeysUseLinuxKeyCodes)
{
    // The lookup goes by scancode, the key's position, not by the character that the layout puts
    // on it. A key without a mapping gives 0.
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_ESCAPE, KEY_ESC}, {SDL_SCANCODE_W, KEY_W},       {SDL_SCANCODE_A, KEY_A},
        {SDL_SCANCODE_S, KEY_S},        {SDL_SCANCODE_D, KEY_D},       {SDL_SCANCODE_I, KEY_I},
        {SDL_SCANCODE_J, KEY_J},        {SDL_SCANCODE_K, KEY_K},       {SDL_SCANCODE_L, KEY_L},
        {SDL_SCANCODE_UP, KEY_UP},      {SDL_SCANCODE_LEFT, KEY_LEFT}, {SDL_SCANCODE_DOWN, KEY_DOWN},
        {SDL_SCANCODE_RIGHT, KEY_RIGHT}, {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT}, {SDL_SCANCODE_F12, KEY_F12},
        {SDL_SCANCODE_APPLICATION, 0},
    };
    for (const auto& [scancode, code] : cases)
        EXPECT_EQ(linuxKeyCode(scancode), code) << SDL_GetScancodeName(scancode);
}

TEST(MouseFeed, MovementIsAddedUpAndSplitAt255)
{
    struct Case {
        std::vector<std::pair<int, int>> moves;
        std::vector<MouseStep> steps;
    };
    // Each axis is cut to 255 on its own, so a step carries as much of both as fits: (600, -10)
    // sends all of -10 with the first 255, then 255 and 90 with no vertical part. Movements that
    // cancel out before take() leave no step.
    const Case cases[] = {
        {{}, {}},
        {{{3, -4}, {5, 6}}, {{8, 2, 0}}},
        {{{255, -255}}, {{255, -255, 0}}},
        {{{600, -10}}, {{255, -10, 0}, {255, 0, 0}, {90, 0, 0}}},
        {{{-256, 300}}, {{-255, 255, 0}, {-1, 45, 0}}},
        {{{5, 0}, {-5, 0}}, {}},
    };
    for (const Case& c : cases) {
        MouseFeed feed;
        for (auto [dx, dy] : c.moves)
            feed.move(dx, dy);
        EXPECT_EQ(feed.take(), c.steps);
        // take() hands the steps over and empties the feed, so no movement is sent twice.
        EXPECT_TRUE(feed.take().empty());
    }
}

TEST(MouseFeed, ButtonChangesKeepTheirPlaceAmongMovements)
{
    MouseFeed feed;
    feed.move(10, 0);
    feed.setButtons(2);       // right down: the movement before it goes out with no button
    feed.move(0, 7);
    feed.move(0, 3);
    feed.setButtons(2);       // no change: nothing
    feed.setButtons(0);
    feed.move(1, 1);
    // A button change closes the movement gathered so far and adds a step of its own with no
    // movement. The 7 and 3 made with the right button down join into one step of 10, and the last
    // (1, 1) is still waiting until take() collects it.
    const std::vector<MouseStep> want = {{10, 0, 0}, {0, 0, 2}, {0, 10, 2}, {0, 0, 0}, {1, 1, 0}};
    EXPECT_EQ(feed.take(), want);
}

// A packet as the kernel's mouse device sends it: Y up is positive.
TEST(MouseFeed, StepsBecomePs2PacketsWithTheYAxisUp)
{
    // In the first byte, bit 3 is set in every packet, bits 0 to 2 are the buttons, and bits 4 and
    // 5 are the signs of X and Y. Here 0x08 + 0x01 + 0x10 + 0x20 = 0x39, and 3 down becomes -3, or
    // 0xFD.
    EXPECT_EQ(torussim::mousePacket(-2, 3, 1), (std::array<uint8_t, 3>{0x39, 0xFE, 0xFD}));
    EXPECT_EQ(torussim::mousePacket(16, -16, 2), (std::array<uint8_t, 3>{0x0A, 0x10, 0x10}));
    // -255 does not fit in a signed byte: the low byte 0x01 counts as 1 - 256 only together with
    // the Y sign bit in 0x2C.
    EXPECT_EQ(torussim::mousePacket(255, 255, 4), (std::array<uint8_t, 3>{0x2C, 0xFF, 0x01}));
}

TEST(MouseFeed, AFloodStaysBoundedAndKeepsItsMovement)
{
    MouseFeed feed;
    // The button changes on every pass but the first, so keeping each change and movement apart
    // would take 4999 + 5000 steps.
    for (int i = 0; i < 5000; ++i) {
        feed.setButtons(i & 1);
        feed.move(1, -1);
    }
    const std::vector<MouseStep> steps = feed.take();
    EXPECT_LE(steps.size(), MouseFeed::MaxWaiting + 2);
    int dx = 0, dy = 0;
    for (const MouseStep& s : steps) {
        dx += s.dx;
        dy += s.dy;
    }
    EXPECT_EQ(dx, 5000);
    EXPECT_EQ(dy, -5000);
    // The last pass has i = 4999, which is odd: the final button state must survive even where
    // steps are merged.
    EXPECT_EQ(steps.back().buttons, 1);
}

TEST(PictureLayout, WholeFactorsCentredOrReducedToFit)
{
    struct Case {
        int ww, wh;
        Placement want;
    };
    // An odd margin rounds down: 1919 - 1280 = 639 puts the picture at 319. At 639 wide the
    // picture is one pixel too large for factor 1, so it is halved, not squeezed. A window without
    // area gets an empty placement.
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},   {1280, 960, {0, 0, 1280, 960}},  {1300, 1000, {10, 20, 1280, 960}},
        {700, 500, {30, 10, 640, 480}}, {1919, 960, {319, 0, 1280, 960}}, {639, 480, {159, 120, 320, 240}},
        {1, 1, {0, 0, 1, 1}},           {0, 480, {0, 0, 0, 0}},            {-5, -5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Placement p = placePicture(640, 480, c.ww, c.wh);
        EXPECT_EQ(std::tie(p.x, p.y, p.w, p.h), std::tie(c.want.x, c.want.y, c.want.w, c.want.h))
            << c.ww << " x " << c.wh;
    }
    // The tighter side decides: 1920 / 640 is 3, but 1050 / 480 is only 2 whole times. The factor
    // never falls below 1 here, even for a picture wider than the screen.
    EXPECT_EQ(fittingScale(640, 480, 1920, 1050), 2);
    EXPECT_EQ(fittingScale(1920, 1080, 1600, 1200), 1);
    EXPECT_EQ(fittingScale(640, 480, 3840, 2160), 4);
}

TEST(PictureLayout, TheWindowOpensWholeOnTheScreen)
{
    struct Case {
        int pw, ph, scale, sw, sh;
        Size want;
    };
    // A scale of 0 leaves the choice to the function. Factor 3 needs 1920 x 1440 and fits 2000 x
    // 1500; factor 4 would need 2560 x 1920, so it falls back to 2.
    const Case cases[] = {
        {640, 480, 0, 1920, 1050, {1280, 960}},   // the largest factor that fits
        {640, 480, 1, 1920, 1050, {640, 480}},
        {640, 480, 3, 2000, 1500, {1920, 1440}},  // the factor asked for, where it fits
        {640, 480, 4, 1920, 1050, {1280, 960}},   // and where it does not, the largest that does
        {640, 480, 0, 320, 240, {320, 240}},      // a screen smaller than the picture: reduced
        {640, 480, 0, 500, 400, {320, 240}},
        {1920, 1080, 0, 1600, 1200, {960, 540}},
        {640, 480, 0, 0, 0, {640, 480}},          // a screen that says nothing
    };
    for (const Case& c : cases) {
        const Size s = openingSize(c.pw, c.ph, c.scale, c.sw, c.sh);
        EXPECT_EQ(std::tie(s.w, s.h), std::tie(c.want.w, c.want.h))
            << c.pw << " x " << c.ph << " at " << c.scale << " on " << c.sw << " x " << c.sh;
    }
}

} // namespace
} // namespace toruswindow
