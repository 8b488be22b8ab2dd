#include "runtime/io/console.h"

#include <cerrno>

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

// Console writes are not checked; a write that a signal cut short goes on with the rest.
void writeAll(const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t done = os().write(1, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        p += done;
        n -= static_cast<size_t>(done);
    }
}

} // namespace

void flushconsole()
{
    const int32_t n = dseg.conlen;
    dseg.conlen = 0;
    if (n > 0)
        writeAll(dseg.conbuf, static_cast<size_t>(n));
}

ConsoleRun::ConsoleRun() { ++dseg.conrun; }

ConsoleRun::~ConsoleRun()
{
    if (--dseg.conrun <= 0) {
        dseg.conrun = 0;
        flushconsole();
    }
}

void putcharnow(int32_t c)
{
    const uint8_t b = static_cast<uint8_t>(c);
    if (dseg.conrun <= 0) {
        writeAll(&b, 1);
        return;
    }
    if (dseg.conlen == static_cast<int32_t>(sizeof dseg.conbuf))
        flushconsole();
    dseg.conbuf[dseg.conlen++] = b;
}

void text(const char* s)
{
    ConsoleRun run;
    while (*s)
        putcharnow(static_cast<uint8_t>(*s++));
}

void crlf()
{
    ConsoleRun run;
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
        flushconsole();        // what came before is on the screen during the pause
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
    ConsoleRun run;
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
    ConsoleRun run;
    text(scmsg);
    putcharnow(flag != 0 ? 'h' : 'l');
    dseg.changed.cursor = flag != 0 ? 0 : 1;   // the way out and a stop show it again
}

} // namespace rt
