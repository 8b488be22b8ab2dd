// Device dispatch, pseudo device and number-text fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

constexpr int32_t pssize = 256;   // bytes in the pseudo device's ring; it holds at most 255

struct DeviceState {
    int32_t nowdev = 0;      // current device
    int32_t lastch = 0;      // last character delivered by a read on devices 0, 1, 3, 6 or 8
    int32_t backfl = 0;      // not 0: the next read delivers lastch again

    // Pseudo device 8: a ring of pssize bytes and three indices 0..255.
    uint8_t pbuf[pssize] = {};
    int32_t pswrite = 0;     // next slot to write
    int32_t psstart = 0;     // oldest byte still held
    int32_t psread = 0;      // next byte to read

    // Number text.
    int32_t hexdigits = 8;   // minimum digits of hexadecimal output
    int32_t form1 = 5;       // real output: > 0 fixed point of that width, 0 exponent, < 0 engineering
    int32_t form2 = 5;       // real output: digits after the decimal point

    // The ring is reached through its address; computed, so that copying dseg (resetDseg)
    // never leaves it pointing into another record.
    uint8_t* psbuf() { return pbuf; }
};

} // namespace rt
