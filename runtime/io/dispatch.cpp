#include "runtime/io/dispatch.h"

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/io/console.h"
#include "runtime/io/files.h"
#include "runtime/io/keyboard.h"
#include "runtime/io/graphics_input.h"
#include "runtime/video/graphics_text.h"

namespace rt {

namespace {

// The device a dispatcher acts on, or -1 (after raising error 3) when it is out of range.
// `ignored` names the bits of the device number that the action does not look at.
int32_t deviceOf(uint32_t ignored)
{
    uint32_t d = static_cast<uint32_t>(dseg.nowdev) & ~ignored;
    if (d >= static_cast<uint32_t>(ndevices)) {
        ioerr();
        return -1;
    }
    return static_cast<int32_t>(d);
}

} // namespace

// The device rows: 2, 4, 5 and 7 are absent.
const DeviceRow devtbl[ndevices] = {
    /* 0 console lines */ {openi0, dumio, chin0, conout, dumio},
    /* 1 console keys  */ {openi1, dumio, chin1, conout, dumio},
    /* 2               */ {dumio, dumio, dumioin, dumio, dumio},
    /* 3 files         */ {openi3, openo3, chin3, chout3, close3},
    /* 4               */ {dumio, dumio, dumioin, dumio, dumio},
    /* 5               */ {dumio, dumio, dumioin, dumio, dumio},
    /* 6 graphics text */ {openi6, openo6, chin6, chout6, dumio},
    /* 7               */ {dumio, dumio, dumioin, dumio, dumio},
    /* 8 pseudo device */ {psopni, psopno, psin, psout, dumio},
};

void dumio() {}
void dumio(int32_t) {}
int32_t dumioin() { return EOF_CHAR; }

void openi()
{
    int32_t d = deviceOf(0);
    if (d >= 0)
        devtbl[d].openit();
}

void openo()
{
    int32_t d = deviceOf(~0xFFu);
    if (d >= 0)
        devtbl[d].openot();
}

int32_t chin()
{
    if (dseg.backfl != 0) {
        dseg.backfl = 0;
        return dseg.lastch;
    }
    int32_t d = deviceOf(0);
    if (d < 0)
        return EOF_CHAR;
    int32_t c = devtbl[d].chint();
    // Every byte a real device delivers, end of input included, is kept for operation 83;
    // recording it here covers devices 0, 1, 3, 6 and 8 in one place.
    if (devtbl[d].chint != dumioin)
        dseg.lastch = c;
    return c;
}

void chout(int32_t c)
{
    int32_t d = deviceOf(0x300u);
    if (d >= 0)
        devtbl[d].choutt(c);
}

void close()
{
    int32_t d = deviceOf(0);
    if (d >= 0)
        devtbl[d].closet();
}

int32_t intr7(int32_t device)
{
    dseg.nowdev = device;
    return chin();
}

void intr8(int32_t device, int32_t c)
{
    dseg.nowdev = device;
    chout(c);
}

void intr9(int32_t device)
{
    ConsoleRun run;
    dseg.nowdev = device;
    chout(0x0D);
    chout(0x0A);
}

void intr12(int32_t device, const uint8_t* text)
{
    ConsoleRun run;
    dseg.nowdev = device;
    // Bytes below 0x80 (a zero byte included) are written as they are; the first byte with
    // bit 7 set is the last character and is written without that bit.
    for (;; ++text) {
        uint8_t b = *text;
        if (b >= 0x80) {
            chout(b & 0x7F);
            return;
        }
        chout(b);
    }
}

void intr13(int32_t device)
{
    dseg.nowdev = device;
    openi();
}

void intr14(int32_t device)
{
    dseg.nowdev = device;
    openo();
}

void intr15(int32_t device)
{
    dseg.nowdev = device;
    close();
}

void intr83() { dseg.backfl = 1; }

void intr255(int32_t device, const uint8_t* text)
{
    dseg.nowdev = device;
    intr12b(text);
}

void intr12a(int32_t device, const uint8_t* text) { intr255(device, text); }

void intr12b(const uint8_t* text)
{
    ConsoleRun run;
    for (; *text != 0; ++text)
        chout(*text);
}

} // namespace rt
