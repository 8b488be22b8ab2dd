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

// The device rows, one column per device:
//   0 console lines, 1 console keys, 3 files, 6 graphics text, 8 pseudo device;
//   2, 4, 5 and 7 are absent.
const OpenRoutine openit[ndevices] = {
    openi0, openi1, dumio, openi3, dumio, dumio, openi6, dumio, psopni,
};
const OpenRoutine openot[ndevices] = {
    dumio, dumio, dumio, openo3, dumio, dumio, openo6, dumio, psopno,
};
const ReadRoutine chint[ndevices] = {
    chin0, chin1, dumioin, chin3, dumioin, dumioin, chin6, dumioin, psin,
};
const WriteRoutine choutt[ndevices] = {
    conout, conout, dumio, chout3, dumio, dumio, chout6, dumio, psout,
};
const OpenRoutine closet[ndevices] = {
    dumio, dumio, dumio, close3, dumio, dumio, dumio, dumio, dumio,
};

void dumio() {}
void dumio(int32_t) {}
int32_t dumioin() { return EOF_CHAR; }

void openi()
{
    int32_t d = deviceOf(0);
    if (d >= 0)
        openit[d]();
}

void openo()
{
    int32_t d = deviceOf(~0xFFu);
    if (d >= 0)
        openot[d]();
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
    int32_t c = chint[d]();
    // Every byte a real device delivers, end of input included, is kept for operation 83;
    // recording it here covers devices 0, 1, 3, 6 and 8 in one place.
    if (chint[d] != dumioin)
        dseg.lastch = c;
    return c;
}

void chout(int32_t c)
{
    int32_t d = deviceOf(0x300u);
    if (d >= 0)
        choutt[d](c);
}

void close()
{
    int32_t d = deviceOf(0);
    if (d >= 0)
        closet[d]();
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
    dseg.nowdev = device;
    chout(0x0D);
    chout(0x0A);
}

void intr12(int32_t device, const uint8_t* text)
{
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
    for (; *text != 0; ++text)
        chout(*text);
}

} // namespace rt
