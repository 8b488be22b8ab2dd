/*
 * Checks the mouse code from raw packet bytes up to the pointer picture on the screen, with
 * simulated devices and no real hardware. Packets queued on the simulated mouse are taken one per
 * read by intr86, which moves the position, or by intr87, which reports movement; intr77 and
 * intr78 then draw, hide and move the pointer at that position. All of them share the global dseg,
 * so the fixtures set the screen size first and intr85 opens the mouse after that, because opening
 * centres the position on that size. The pointer tests draw into plain memory between guard bytes
 * that are checked when the test ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/mouse/mouse.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/os/sim/sim_mouse.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "runtime/video/drawing.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

// The first byte holds the buttons in bits 0 to 2 and the ninth, sign bits of x and y in bits 4
// and 5. The device counts up as positive, so dy is negated for the screen.
TEST(MousePacket, Decoding)
{
    struct Case {
        uint8_t b0, b1, b2;
        int32_t buttons, dx, dy;
    };
    // First row: 0x19 has bit 0 (left) and bit 4 (x sign), so dx is 0xFE - 256 = -2, while y is +3
    // upwards and becomes -3. Second row: 0x2A has bit 5, so y is 0xF0 - 256 = -16 and dy is 16.
    const Case cases[] = {
        {0x19, 0xFE, 0x03, 1, -2, -3},     // left button, moving left and up
        {0x2A, 0x10, 0xF0, 2, 16, 16},     // right button, moving right and down
        {0x08, 0x00, 0x00, 0, 0, 0},
        {0x0C, 0x7F, 0x7F, 4, 127, -127},  // middle button
        {0x3F, 0x00, 0x00, 7, -256, 256},  // sign bits alone
        {0xC8, 0x05, 0x05, 0, 5, -5},      // overflow bits are not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b0) << " " << int(c.b1) << " " << int(c.b2));
        const uint8_t p[3] = {c.b0, c.b1, c.b2};
        const MousePacket m = decodePacket(p);
        EXPECT_EQ(m.buttons, c.buttons);
        EXPECT_EQ(m.dx, c.dx);
        EXPECT_EQ(m.dy, c.dy);
    }
}

// Leaves the mouse closed: a test calls intr85 itself, after any change to the device or the
// screen size that the open should see.
class Mouse : public SimMachine {
protected:
    // Shared with the simulated machine, so a test can queue packets and read the device's
    // counters while the code under test has it open.
    std::shared_ptr<SimMouse> mouse = std::make_shared<SimMouse>();

    void SetUp() override
    {
        SimMachine::SetUp();
        sim().addDevice("/dev/input/mice", mouse);
        dseg.scrwidth = 640;
        dseg.scrheight = 480;
    }
};

// intr85 answers -1 for success. The stale movement and button values set first show that the open
// clears them.
TEST_F(Mouse, OpenCentresThePositionAndReadsWithoutWaiting)
{
    dseg.mickx = 7;
    dseg.micebut = 3;
    ASSERT_EQ(intr85(), -1);
    EXPECT_EQ(mouse->openFlags, O_RDONLY | O_NONBLOCK);
    EXPECT_GE(dseg.micefd, 0);
    // With no packet queued this read fails at once, and the state stays at the centre, 640 / 2
    // and 480 / 2. It is also the one read counted below, so the open itself reads nothing.
    const MouseState* s = intr86();
    EXPECT_EQ(s->micex, 320);
    EXPECT_EQ(s->micey, 240);
    EXPECT_EQ(s->micebut, 0);
    EXPECT_EQ(dseg.mickx, 0);
    EXPECT_EQ(dseg.mousex, 320);
    EXPECT_EQ(dseg.mousey, 240);
    EXPECT_EQ(mouse->blockingReads, 0u);
    EXPECT_EQ(sim().calls.count(SimCallKind::Read, "/dev/input/mice"), 1u);
    // The two records follow each other in dseg.
    EXPECT_EQ(static_cast<const void*>(s + 1), static_cast<const void*>(intr87()));
}

// The move and the button press take the state away from its centred values, so that the switch
// has something to reset.
TEST_F(Mouse, ModeSwitchReopensAndCentres)
{
    // The mode switch works on the framebuffer as well, so one is registered and set up before
    // intr45 is called.
    sim().addDevice("/dev/fb0", std::make_shared<SimFramebuffer>());
    setfbp();
    ASSERT_EQ(intr85(), -1);
    mouse->queueMove(3, 3, 1);
    intr86();
    dseg.mouseptron = 1;
    intr45(0x101);
    EXPECT_EQ(dseg.micex, 320);
    EXPECT_EQ(dseg.micey, 240);
    EXPECT_EQ(dseg.micebut, 0);
    EXPECT_EQ(dseg.mouseptron, 0);
    EXPECT_EQ(mouse->opens, 2u);
}

// A failed open answers 0 and leaves the position as it was instead of centring it. The two read
// calls still return their records, so callers need no check of their own.
TEST_F(Mouse, NoDevice)
{
    sim().removeDevice("/dev/input/mice");
    dseg.micex = 12;
    EXPECT_EQ(intr85(), 0);
    EXPECT_LT(dseg.micefd, 0);
    EXPECT_EQ(intr86()->micex, 12) << "a closed mouse never moves";
    EXPECT_EQ(intr87()->mickdx, 0);
}

// The screen size changes between the two opens, so the second centre, 160 and 100, can only come
// from the new size.
TEST_F(Mouse, ReopenStartsAfreshAndGivesBackTheOldDescriptor)
{
    ASSERT_EQ(intr85(), -1);
    const int32_t first = dseg.micefd;
    mouse->queueMove(30, 0, 1);
    intr86();
    ASSERT_EQ(dseg.micex, 350);
    dseg.scrwidth = 320;
    dseg.scrheight = 200;
    ASSERT_EQ(intr85(), -1);
    EXPECT_EQ(dseg.micex, 160);
    EXPECT_EQ(dseg.micey, 100);
    EXPECT_EQ(dseg.mickx, 0);
    EXPECT_EQ(dseg.micebut, 0);
    EXPECT_EQ(sim().calls.count(SimCallKind::Close, "/dev/input/mice"), 1u);
    // The 30 steps counted before the reopen are dropped; they must not turn up as movement, in
    // either direction, afterwards.
    EXPECT_EQ(intr87()->mickdx, 0);
    EXPECT_NE(dseg.micefd, first);
}

// From the centre (320, 240) the first packet gives (318, 237) and the second (334, 253).
TEST_F(Mouse, PositionFollowsOnePacketPerReadAndKeepsTheButtons)
{
    ASSERT_EQ(intr85(), -1);
    mouse->queuePacket(0x19, 0xFE, 0x03);   // left, (-2, -3)
    mouse->queuePacket(0x2A, 0x10, 0xF0);   // right, (16, 16)
    // The pointer leads to the live record, so the later intr86 calls are checked through it
    // without taking their results.
    const MouseState* s = intr86();
    EXPECT_EQ(s->micex, 318);
    EXPECT_EQ(s->micey, 237);
    EXPECT_EQ(s->micebut, 1);
    EXPECT_EQ(mouse->waiting(), 1u) << "a read takes one packet";
    intr86();
    EXPECT_EQ(s->micex, 334);
    EXPECT_EQ(s->micey, 253);
    EXPECT_EQ(s->micebut, 2);

    // Nothing waiting: the position and the last buttons stay.
    intr86();
    EXPECT_EQ(s->micex, 334);
    EXPECT_EQ(s->micebut, 2);
    EXPECT_EQ(dseg.micedx, 0);
}

// The upper limit is the width and the height themselves, one past the last pixel: 639 + 10 = 649
// becomes 640, not 639. Drawing code must therefore cope with a position just off the screen.
TEST_F(Mouse, PositionIsClampedToTheScreenInclusive)
{
    struct Case {
        int32_t x, y, dx, dy, wantX, wantY;
    };
    // No step exceeds 127, the most one queued packet carries. A larger move would be split, and
    // the single intr86 call would apply just its first part.
    const Case cases[] = {
        {5, 5, -20, -20, 0, 0},
        {639, 479, 10, 10, 640, 480},
        {640, 480, 0, 0, 640, 480},
        {0, 0, 127, 127, 127, 127},
    };
    ASSERT_EQ(intr85(), -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        dseg.micex = c.x;
        dseg.micey = c.y;
        mouse->queueMove(c.dx, c.dy, 0);
        intr86();
        EXPECT_EQ(dseg.micex, c.wantX);
        EXPECT_EQ(dseg.micey, c.wantY);
    }
}

// intr86 and intr87 take packets from the same queue. Both add to the running total in mickx, but
// intr86 alone moves the position, so a packet read by intr87 never reaches micex.
TEST_F(Mouse, MovementCoversEveryPacketSinceTheLastCall)
{
    ASSERT_EQ(intr85(), -1);
    EXPECT_EQ(intr87()->mickdx, 0);

    mouse->queueMove(5, -4, 0);
    mouse->queueMove(7, 9, 0);
    intr86();   // moves the position and counts for the movement
    const MouseMove* m = intr87();   // takes the second packet: counted, position unchanged
    // 5 from the packet intr86 took and 7 from the one intr87 took; likewise -4 + 9 = 5 downwards.
    EXPECT_EQ(m->mickdx, 12);
    EXPECT_EQ(m->mickdy, 5);
    EXPECT_EQ(dseg.micex, 325);
    EXPECT_EQ(dseg.micey, 236);

    mouse->queueMove(30, 0, 0);
    EXPECT_EQ(intr87()->mickdx, 30);
    EXPECT_EQ(dseg.micex, 325) << "a packet taken by the movement read leaves the position";
    EXPECT_EQ(intr87()->mickdx, 0);
    // The total is not reset by reporting: 5 + 7 + 30 = 42, while intr87 gave 12, then 30, then 0.
    EXPECT_EQ(dseg.mickx, 42);
}

// The pointer on a screen in plain memory, with guard bytes around it.
class Pointer : public Mouse {
protected:
    // Bytes on either side of the screen memory, filled with 0x5A. A write that strays past the
    // first or last pixel by up to this much changes them.
    static constexpr size_t guard = 128;
    std::vector<uint8_t> mem;

    // Points dseg at a fresh screen filled with one byte value. The mouse is opened last because
    // it centres on the size set here; tests that need another position set micex and micey
    // afterwards.
    void screen(int32_t w, int32_t h, int32_t depth, uint8_t fill)
    {
        const size_t bpp = static_cast<size_t>(bytesPerPixel(depth));
        const size_t bytes = size_t(w) * size_t(h) * bpp;
        mem.assign(bytes + 2 * guard, 0x5A);
        std::memset(mem.data() + guard, fill, bytes);
        dseg.framebuf = mem.data() + guard;
        dseg.fbbytes = bytes;
        dseg.scrwidth = w;
        dseg.scrheight = dseg.scrheight2 = h;
        dseg.scrdepth = depth;
        ASSERT_EQ(intr85(), -1);
    }

    void TearDown() override
    {
        // Walks inwards from both ends at once. A test that never set up a screen has no guards to
        // check.
        for (size_t i = 0; i < guard && !mem.empty(); ++i) {
            ASSERT_EQ(mem[i], 0x5A);
            ASSERT_EQ(mem[mem.size() - 1 - i], 0x5A);
        }
        Mouse::TearDown();
    }

    // A copy of the screen without the guards, for comparing the whole picture before and after.
    std::vector<uint8_t> pixels() const { return {mem.begin() + guard, mem.end() - guard}; }
    // Unsigned, so that a 32-bit pixel with its top bit set compares equal to the expected colour.
    uint32_t px(int32_t x, int32_t y) { return static_cast<uint32_t>(intr44(x, y)); }

    // The pointer at (x0, y0) over a screen of colour bg, by the picture.
    void expectPointerAt(int32_t x0, int32_t y0, uint32_t bg, uint32_t dark, uint32_t light)
    {
        for (int32_t r = 0; r < mouseheight; ++r)
            for (int32_t c = 0; c < mousewidth; ++c) {
                const char p = smptr[r][c];
                const uint32_t want = p == '#' ? dark : p == '.' ? light : bg;
                // Parts beyond the right and bottom edges are skipped. There is no test for the
                // left and top, since the positions passed in are never negative.
                if (x0 + c < dseg.scrwidth && y0 + r < dseg.scrheight) {
                    ASSERT_EQ(px(x0 + c, y0 + r), want) << "row " << r << " column " << c;
                }
            }
    }
};

// The background must be saved before the picture is drawn and put back on hiding, with the pen
// position untouched throughout.
TEST_F(Pointer, ShowDrawsThePictureAndHideRestoresTheScreen)
{
    screen(64, 48, 8, 0x33);
    intr41(10, 10, 0x44);   // something under the pointer
    const std::vector<uint8_t> before = pixels();
    dseg.penx = 3;
    dseg.peny = 4;
    dseg.micex = 9;
    dseg.micey = 8;
    intr77(1);
    EXPECT_EQ(dseg.mouseptron, 1);
    EXPECT_EQ(dseg.mousex, 9);
    EXPECT_EQ(dseg.mousey, 8);
    EXPECT_EQ(px(9, 8), 0u) << "the tip";
    EXPECT_EQ(px(10, 10), 0x1Fu) << "light inside";
    EXPECT_EQ(px(12, 8), 0x33u) << "spaces are not drawn";
    // Pixel (10, 10) is row 2, column 1 of a pointer at (9, 8), and the saved rows are 12 pixels
    // wide, so its old colour 0x44 sits at index 25.
    EXPECT_EQ(dseg.mousebg[12 * 2 + 1], 0x44);
    EXPECT_EQ(dseg.penx, 3) << "the pointer leaves the pen alone";
    EXPECT_EQ(dseg.peny, 4);

    // Showing it again saves nothing: the first background stays.
    intr77(1);
    intr77(0);
    EXPECT_EQ(dseg.mouseptron, 0);
    EXPECT_EQ(pixels(), before);
    intr77(0);   // hidden already: nothing happens
    EXPECT_EQ(pixels(), before);
}

// The fill 0x33 differs from both pointer colours, so a pixel wrongly drawn or wrongly left out
// shows up.
TEST_F(Pointer, PictureRowsAndColours)
{
    screen(64, 48, 8, 0x33);
    dseg.micex = 2;
    dseg.micey = 3;
    intr77(1);
    expectPointerAt(2, 3, 0x33, 0, 0x1F);
}

// intr78 reads the mouse itself: the queued (20, 6) takes the pointer from (4, 4) to (24, 10) with
// no call of intr86.
TEST_F(Pointer, FollowMovesAShownPointer)
{
    screen(64, 48, 8, 0x33);
    const std::vector<uint8_t> blank = pixels();
    dseg.micex = 4;
    dseg.micey = 4;
    intr78();
    EXPECT_EQ(pixels(), blank) << "a hidden pointer is not drawn";
    intr77(1);
    mouse->queueMove(20, 6, 0);
    intr78();
    EXPECT_EQ(dseg.mousex, 24);
    EXPECT_EQ(dseg.mousey, 10);
    EXPECT_EQ(px(4, 4), 0x33u) << "the old place is restored";
    expectPointerAt(24, 10, 0x33, 0, 0x1F);
    // The screen comes back blank only if the background saved at the new place held no remains of
    // the old picture.
    intr77(0);
    EXPECT_EQ(pixels(), blank);
}

TEST_F(Pointer, EdgesClipThePointer)
{
    screen(64, 48, 8, 0x33);
    const std::vector<uint8_t> blank = pixels();
    // (64, 48) is the clamping limit and shows nothing; (60, 40) leaves room for 4 columns and 8
    // rows, (63, 0) for one column and (0, 47) for one row.
    for (auto [x, y] : {std::pair{64, 48}, {60, 40}, {63, 0}, {0, 47}}) {
        dseg.micex = x;
        dseg.micey = y;
        intr77(1);
        expectPointerAt(x, y, 0x33, 0, 0x1F);
        intr77(0);
        EXPECT_EQ(pixels(), blank);
    }
}

// Blending loses the old pixel value, so hiding has to copy saved pixels back; drawing again could
// not undo it.
TEST_F(Pointer, DepthCode32)
{
    screen(32, 32, 32, 0x80);
    const std::vector<uint8_t> before = pixels();
    dseg.micex = 1;
    dseg.micey = 1;
    intr77(1);
    // '#' is colour 0, whose opacity 0 only lowers the pixel; '.' is opaque white.
    EXPECT_EQ(px(1, 1), blend(0, 0x80808080));
    EXPECT_EQ(px(2, 3), blend(0xFFFFFFFF, 0x80808080));
    intr77(0);
    EXPECT_EQ(pixels(), before) << "the background comes back exactly";
}

// The pointer is shown where the open centred it, (16, 16). Exclusive or with colour 0 would leave
// the fill value 5 there, so reading 0 proves a plain overwrite.
TEST_F(Pointer, DepthCode0RestoresWithoutExclusiveOr)
{
    screen(32, 32, 0, 0x05);
    const std::vector<uint8_t> before = pixels();
    intr77(1);
    EXPECT_EQ(px(16, 16), 0u);
    intr77(0);
    EXPECT_EQ(pixels(), before);
}

// Pins down the simulated device that the tests above rely on: how it splits moves, how reads
// consume packets, and what an empty queue answers.
TEST(SimMouseDevice, PacketsReadWithoutWaiting)
{
    SimMouse m;
    m.open(O_RDONLY | O_NONBLOCK);
    uint8_t b[6];
    errno = 0;
    EXPECT_EQ(m.read(b, 3), -1);
    EXPECT_EQ(errno, EAGAIN);

    // Split into steps of at most 127: -127, -127 and -46. The first packet carries the whole dy
    // of 2, so the second has 0.
    m.queueMove(-300, 2, 5);   // more than one packet can carry
    ASSERT_EQ(m.waiting(), 3u);
    EXPECT_EQ(m.read(b, 6), 3) << "one packet per read";
    EXPECT_EQ(decodePacket(b).dx, -127);
    EXPECT_EQ(decodePacket(b).dy, 2);
    EXPECT_EQ(decodePacket(b).buttons, 5);
    // Bit 3 is set in the first byte of a PS/2 packet.
    EXPECT_EQ(b[0] & 0x08, 0x08);
    EXPECT_EQ(m.read(b, 2), 2) << "a short read leaves the rest of the packet";
    // Only the last byte of the second packet is returned, though 3 were asked for: a read never
    // runs on into the next packet.
    EXPECT_EQ(m.read(b + 2, 3), 1);
    EXPECT_EQ(decodePacket(b).dx, -127);
    EXPECT_EQ(decodePacket(b).dy, 0);
    m.open(O_RDONLY);
    EXPECT_EQ(m.waiting(), 0u) << "a new reader sees only later movement";
    // Opened without O_NONBLOCK, a real read would wait here. The simulated one fails and counts
    // it, which is how other tests detect a blocking read.
    EXPECT_EQ(m.read(b, 3), -1);
    EXPECT_EQ(m.blockingReads, 1u);
}

} // namespace
} // namespace rt::test
