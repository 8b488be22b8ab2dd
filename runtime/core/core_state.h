// Run-time core fields of dseg: start-up and exit, errors and traps, heap, integers and time.
#pragma once

#include <cstdint>

namespace rt {

struct CoreState {
    // Start-up and exit.
    int32_t argc = 0;
    char** argv = nullptr;
    int32_t rerunf = 0;    // restart flag: 0 at the first start, -1 after operation 6
    int32_t kdfd = -1;     // keyboard event device

    // Errors and traps.
    int32_t errnum = 0;
    uint32_t traps = 0xFFFFFFFFu;

    // Program heap.
    uint8_t* heaphi = nullptr;
};

} // namespace rt
