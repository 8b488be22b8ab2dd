#include "runtime/io/console.h"

#include "runtime/base/dseg.h"
#include "runtime/base/int32.h"
#include "runtime/base/integers.h"
#include "runtime/io/number_text.h"
#include "runtime/os/os.h"

namespace rt {

namespace {

constexpr const char* clrmsg = "\x1b[2J\x1b[1;1H";   // clear the screen, cursor to the top left
constexpr const char* scmsg = "\x1b[?25";           // cursor visibility, followed by h or l
constexpr int32_t tickUs = 54925;                    // one tick of the PC timer the pause counts in

} // namespace

void putcharnow(int32_t c)
{
    uint8_t b = static_cast<uint8_t>(c);
    (void)os().write(1, &b, 1);   // console writes are not checked
}

void text(const char* s)
{
    while (*s)
        putcharnow(static_cast<uint8_t>(*s++));
}

void crlf()
{
    putcharnow(0x0D);
    putcharnow(0x0A);
}

void conout(int32_t c)
{
    uint8_t b = static_cast<uint8_t>(c);
    if (b == 0x0C) {
        text(clrmsg);
        dseg.penx = 0;
        dseg.peny = 0;
        return;
    }
    if (b == 0x07) {
        intr39(1, 2, 0x400);   // the bell makes no sound, only its pause
        return;
    }
    putcharnow(b);
    // Keep the graphics pen in step with the console cursor: 8 pixels a column, 16 a line.
    switch (b) {
    case 0x0A:
        dseg.peny = wadd(dseg.peny, 16);
        dseg.penx = 0;
        break;
    case 0x0D:
        dseg.penx = 0;
        break;
    case 0x09:
        dseg.penx = wadd(dseg.penx & ~63, 64);
        break;
    case 0x08:
        dseg.penx = wsub(dseg.penx, 8);
        break;
    default:
        dseg.penx = wadd(dseg.penx, 8);
        break;
    }
}

void intr23(int32_t column, int32_t row)
{
    putcharnow(0x1B);
    putcharnow('[');
    intr11(0, wadd(row, 1));   // the numbers go through device 0, which stays current
    putcharnow(';');
    intr11(0, wadd(column, 1));
    putcharnow('H');
    dseg.penx = wmul(column, 8);
    dseg.peny = wmul(row, dseg.fontheight);
}

void intr39(int32_t, int32_t duration, int32_t) { intr94(wmul(duration, tickUs)); }

void intr88(int32_t flag)
{
    text(scmsg);
    putcharnow(flag != 0 ? 'h' : 'l');
    dseg.changed.cursor = flag != 0 ? 0 : 1;   // the way out and a stop show it again
}

} // namespace rt
