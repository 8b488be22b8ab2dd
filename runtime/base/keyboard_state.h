// Console and keyboard fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct KeyboardState {
    int32_t scancode = 0;     // scan code the next device-1 read delivers; 0 = none
    uint8_t kbbuf[128] = {};  // device-0 line buffer
    int32_t kbbufsiz = 0;     // bytes of the current line to deliver
    int32_t kbinx = 0;        // next byte of the line to deliver
    int32_t cinflag = 0;      // 0: control-C aborts; -1: control-C is captured
    int32_t ctcflag = 0;      // -1 after a captured control-C, until operation 76
    uint8_t keys[16] = {};    // held-key bitmap of the event device, key codes 0..127
    int32_t aheadch = -1;     // a byte read from the terminal ahead of its key (the ESC that
                              // began the next sequence); -1 = none

    // Console output gathered while a run is open (ConsoleRun), written in one call when the
    // outermost run closes, so that no escape sequence reaches the terminal in pieces.
    int32_t conrun = 0;       // runs open
    int32_t conlen = 0;       // bytes gathered
    uint8_t conbuf[512] = {};

    // The line buffer is reached through its address; computed, so that copying dseg
    // (resetDseg) never leaves it pointing into another record.
    uint8_t* kbbufptr() { return kbbuf; }
};

} // namespace rt
