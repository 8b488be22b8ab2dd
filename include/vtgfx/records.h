// The records that operations hand to the application: their field order is an interface.
#pragma once

#include <cstdint>

namespace rt {

// The screen record: operation 97 returns its address, so the field order is an interface.
struct ScreenRecord {
    int32_t scrwidth = 0;
    int32_t scrheight = 0;
    int32_t scrdepth = 0;        // depth code 0, 8, 16, 24 or 32
    uint8_t* framebuf = nullptr; // first pixel of page 0
    int32_t penx = 0;            // graphics pen, shared with graphics text and console output
    int32_t peny = 0;
    int32_t scrwidth0 = 0;       // geometry found at start-up
    int32_t scrheight0 = 0;
    int32_t scrdepth0 = 0;
    int32_t scrheight2 = 0;      // drawable height (two pages after a mode switch)
    int32_t bytesPerLine = 0;
};

// What operation 86 returns: position and buttons. The movement of operation 87 follows it
// directly, so it can be read through the same address.
struct MouseState {
    int32_t micex = 0;     // x in pixels, 0 .. scrwidth inclusive
    int32_t micey = 0;     // y in pixels, 0 .. scrheight inclusive
    int32_t micebut = 0;   // buttons of the last packet: bit 0 left, 1 right, 2 middle
};

// What operation 87 returns: movement between its last two calls, in the mouse's counts.
struct MouseMove {
    int32_t mickdx = 0;
    int32_t mickdy = 0;    // positive = down
};

constexpr int32_t mousewidth = 12;    // the pointer picture, in pixels
constexpr int32_t mouseheight = 21;

// The date-time record of operation 95, one byte per field.
struct DateTime {
    uint8_t year;         // year - 1900, low 8 bits
    uint8_t month;        // 1..12
    uint8_t day;          // 1..31
    uint8_t hour;         // 0..23
    uint8_t minute;       // 0..59
    uint8_t second;       // 0..60
    uint8_t hundredths;   // 0..99
    uint8_t weekday;      // 0 = Sunday
};
static_assert(sizeof(DateTime) == 8);

} // namespace rt
