// A mouse paint program: the left button paints in the chosen colour, the right button in
// black, and a click on the strip at the top picks the colour. S saves the picture as the
// file paint.bmp through device 3 (the file device), L loads it back, C clears it, Esc ends.
#include <vtgfx/vtgfx.h>

namespace {

constexpr int32_t Width = 640, Height = 480;
constexpr int32_t Strip = 24;                // the strip of 16 colours, 40 pixels each
constexpr int32_t Files = 3;                 // the file device
const uint8_t* const Picture = rt::bytes("paint.bmp");

// A line at the bottom of the screen in the 8 x 8 font (device 6, font bits 0x100).
void say(const char* text)
{
    rt::intr69(0x000F);                      // white on black
    rt::intr43(0, Height - 8);
    rt::intr255(0x106, rt::bytes(text));
    // Spaces over the rest of an older, longer line, short of the last column: a character
    // there would take the pen to the next line, below the screen, and scroll it.
    for (int32_t column = rt::intr97()->penx / 8; column < Width / 8 - 1; ++column)
        rt::intr8(0x106, ' ');
}

void drawStrip()
{
    for (int32_t colour = 0; colour < 16; ++colour)
        for (int32_t y = 0; y < Strip; ++y) {
            rt::intr43(colour * 40, y);
            rt::intr42(colour * 40 + 39, y, colour);
        }
}

void put(uint32_t value, int32_t bytes)      // little-endian, as a BMP file holds its numbers
{
    for (int32_t i = 0; i < bytes; ++i)
        rt::intr8(Files, static_cast<int32_t>(value >> (8 * i)) & 0xFF);
}

uint32_t get(int32_t bytes)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(rt::intr7(Files) & 0xFF) << (8 * i);
    return value;
}

// The screen as an 8-bit BMP: the headers, the 256 colours of the palette, the rows bottom up.
void save()
{
    const int32_t file = rt::intr29(Picture, 1);
    rt::intr24(file, 'O');                   // device 3 writes to it, 1024 bytes a block
    rt::intr14(Files);
    put('B' | 'M' << 8, 2);
    put(14 + 40 + 1024 + Width * Height, 4);
    put(0, 4);
    put(14 + 40 + 1024, 4);                  // where the pixels start
    put(40, 4);
    put(Width, 4);
    put(Height, 4);
    put(1, 2);
    put(8, 2);                               // bits per pixel
    put(0, 4);                               // no compression
    put(Width * Height, 4);
    put(2835, 4);                            // 72 pixels an inch
    put(2835, 4);
    put(256, 4);
    put(0, 4);
    for (int32_t i = 0; i < 256; ++i)
        put(static_cast<uint32_t>(rt::intr80(i)), 4);   // 0xRRGGBB: blue, green, red, 0
    for (int32_t y = Height - 1; y >= 0; --y)
        for (int32_t x = 0; x < Width; ++x)
            rt::intr8(Files, rt::intr44(x, y));
    rt::intr15(Files);                       // writes what waits in the buffer
    rt::intr32(file);
}

// Reads the picture back, palette and pixels; false when there is none to read.
bool load()
{
    rt::intr17(0);                           // a file that does not open is no error
    const int32_t file = rt::intr29(Picture, 0);
    rt::intr17(-1);
    if (file < 0) {
        (void)rt::intr22();
        return false;
    }
    rt::intr24(file, 'I');
    rt::intr13(Files);
    for (int32_t i = 0; i < 54; ++i)         // the headers: this program wrote them
        (void)get(1);
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t bgr = get(4);
        rt::intr90(i, (bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
    }
    for (int32_t y = Height - 1; y >= 0; --y)
        for (int32_t x = 0; x < Width; ++x)
            rt::intr41(x, y, rt::intr7(Files));
    rt::intr32(file);
    return true;
}

} // namespace

int32_t progrm()
{
    if (rt::intr85() == 0) {
        rt::intr255(0, rt::bytes("paint needs a mouse\r\n"));
        return 1;
    }
    rt::intr45(0x101);
    drawStrip();
    say("paint: left button paints, right erases; S saves, L loads, C clears, Esc ends");
    int32_t colour = 15;                         // white, until one is picked
    int32_t lastX = -1, lastY = -1;              // where the stroke goes on from; -1: none
    int32_t shownX = -1, shownY = -1;            // where the pointer is shown; -1: not yet
    for (;;) {
        const rt::MouseState* m = rt::intr86();  // one read a pass: position and buttons
        const int32_t x = m->micex, y = m->micey, buttons = m->micebut;
        const int32_t key = rt::intr33() ? rt::intr89() : 0;   // a key, if one waits
        if (key == 27)
            break;
        if ((buttons & 1) && y < Strip)
            colour = x < Width ? x / 40 : 15;    // a colour picked from the strip
        const bool paints = (buttons & 3) && y >= Strip && y < Height - 8;
        if (!paints)
            lastX = -1;                          // the stroke has ended
        // A pass that draws or moves the pointer hides it first and shows it at the mouse
        // after; one that changes nothing leaves it alone, so that it does not flicker.
        const bool acts = key == 's' || key == 'S' || key == 'l' || key == 'L' || key == 'c' || key == 'C';
        if (paints || acts || x != shownX || y != shownY) {
            rt::intr77(0);
            if (paints) {
                rt::intr43(lastX < 0 ? x : lastX, lastX < 0 ? y : lastY);
                rt::intr42(x, y, buttons & 1 ? colour : 0);   // on from where the stroke was
                lastX = x;
                lastY = y;
            }
            if (key == 's' || key == 'S') {
                save();
                say("saved paint.bmp");
            } else if (key == 'l' || key == 'L') {
                if (!load())                     // the picture that comes back says it all
                    say("no paint.bmp to load: press S first");
            } else if (key == 'c' || key == 'C') {
                rt::intr40();
                drawStrip();
                say("cleared");
            }
            rt::intr77(1);
            shownX = x;
            shownY = y;
        }
        rt::intr98();                            // once a display refresh
    }
    rt::intr45(3);
    return 0;
}
