#include "runtime/mouse/mouse.h"

#include <fcntl.h>

#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/os/os.h"
#include "runtime/video/console_switch.h"
#include "runtime/video/drawing.h"
#include "runtime/video/emulation.h"
#include "runtime/video/framebuffer.h"

namespace rt {

// The tip is at column 0 of row 0.
const char* const smptr[mouseheight] = {
    "#           ",
    "##          ",
    "#.#         ",
    "#..#        ",
    "#...#       ",
    "#....#      ",
    "#.....#     ",
    "#......#    ",
    "#.......#   ",
    "#........#  ",
    "#.........# ",
    "#......#####",
    "#...#..#    ",
    "#..##..#    ",
    "#.#  #..#   ",
    "##   #..#   ",
    "#     #..#  ",
    "      #..#  ",
    "       #..# ",
    "       #..# ",
    "        ##  ",
};

MousePacket decodePacket(const uint8_t packet[3])
{
    const uint8_t b0 = packet[0];
    const int32_t dx = packet[1] - ((b0 & 0x10) ? 256 : 0);
    const int32_t up = packet[2] - ((b0 & 0x20) ? 256 : 0);
    return MousePacket{b0 & 7, dx, -up};   // the device counts upward movement as positive
}

namespace {

// Reads at most one packet without waiting; a short or failed read is no movement. While
// another console has the display the packet is read and thrown away: the movement is that
// console's user's.
void readPacket()
{
    uint8_t* b = dseg.micemem();
    if (os().read(dseg.micefd, b, 3) < 3 || displayaway()) {
        dseg.micedx = dseg.micedy = 0;
        return;
    }
    const MousePacket p = decodePacket(b);
    dseg.micebut = p.buttons;
    dseg.micedx = p.dx;
    dseg.mickx = wadd(dseg.mickx, p.dx);
    dseg.micedy = p.dy;
    dseg.micky = wadd(dseg.micky, p.dy);
}

int32_t clampTo(int32_t v, int32_t limit) { return v < 0 ? 0 : v > limit ? limit : v; }

// Visits the pointer's pixels, rows 20 down to 0 and in each columns 11 down to 0, to draw
// it. The pen is left where it was: moving the pointer must not move where text and lines
// go next.
template <class F>
void eachPointerPixel(F&& f)
{
    const int32_t penx = dseg.penx, peny = dseg.peny;
    for (int32_t row = mouseheight - 1; row >= 0; --row)
        for (int32_t col = mousewidth - 1; col >= 0; --col)
            f(row, col, wadd(dseg.mousex, col), wadd(dseg.mousey, row));
    dseg.penx = penx;
    dseg.peny = peny;
}

// The background is saved and put back as one block; each pixel is visited once, so the order
// does not matter. It goes back as it was stored: the point step would combine it with the
// pointer by exclusive-or in depth code 0 and blend it, a shade darker, in depth code 32.
void saveBackground() { saveblock(dseg.mousex, dseg.mousey, mousewidth, mouseheight, dseg.mousebg); }
void restoreBackground() { restoreblock(dseg.mousex, dseg.mousey, mousewidth, mouseheight, dseg.mousebg); }

void drawPointer()
{
    const int32_t light = dseg.scrdepth <= 8 ? 0x1F : static_cast<int32_t>(0xFFFFFFFFu);
    eachPointerPixel([light](int32_t row, int32_t col, int32_t x, int32_t y) {
        const char c = smptr[row][col];
        if (c == '#')
            intr41(x, y, 0);
        else if (c == '.')
            intr41(x, y, light);
    });
}

} // namespace

int32_t intr85()
{
    const int32_t previous = dseg.micefd;
    dseg.micefd = os().open("/dev/input/mice", O_RDONLY | O_NONBLOCK);
    // The earlier descriptor is not read again; give it back.
    if (previous >= 0 && previous != dseg.micefd)
        (void)os().close(previous);
    if (dseg.micefd < 0)
        return 0;
    dseg.mickx = dseg.micky = dseg.mickx0 = dseg.micky0 = 0;
    dseg.micebut = 0;
    dseg.mouseptron = 0;
    dseg.micex = dseg.mousex = dseg.scrwidth >> 1;   // halves rounded down
    dseg.micey = dseg.mousey = dseg.scrheight >> 1;
    return -1;
}

MouseState* intr86()
{
    presentscreen();   // a mouse poll is a moment the user looks at the screen
    readPacket();
    dseg.micex = clampTo(wadd(dseg.micex, dseg.micedx), dseg.scrwidth);
    dseg.micey = clampTo(wadd(dseg.micey, dseg.micedy), dseg.scrheight);
    return static_cast<MouseState*>(&dseg);
}

MouseMove* intr87()
{
    presentscreen();
    readPacket();
    dseg.mickdx = wsub(dseg.mickx, dseg.mickx0);
    dseg.mickx0 = dseg.mickx;
    dseg.mickdy = wsub(dseg.micky, dseg.micky0);
    dseg.micky0 = dseg.micky;
    return static_cast<MouseMove*>(&dseg);
}

void intr77(int32_t flag)
{
    if (flag != 0) {
        if (dseg.mouseptron != 0)
            return;
        dseg.mouseptron = flag;
        dseg.mousex = dseg.micex;
        dseg.mousey = dseg.micey;
        saveBackground();
        drawPointer();
    } else if (dseg.mouseptron != 0) {
        dseg.mouseptron = 0;
        restoreBackground();
    }
}

void intr78()
{
    intr86();
    // A hidden pointer has no background to put back and is not drawn.
    if (dseg.mouseptron == 0)
        return;
    if (dseg.micex == dseg.mousex && dseg.micey == dseg.mousey)
        return;
    restoreBackground();
    dseg.mousex = dseg.micex;
    dseg.mousey = dseg.micey;
    saveBackground();
    drawPointer();
}

} // namespace rt
