// Run-time core fields of dseg: start-up and exit, errors and traps, heap, integers and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/time.h>

#include "runtime/base/records.h"
#include "runtime/os/kernel_fb.h"

namespace rt {

// The program heap: one region of 64 MiB in the process image, used like a stack.
constexpr size_t heapsize = 0x4000000;
extern uint8_t heaplo[heapsize];


struct CoreState {
    // Start-up and exit.
    int32_t argc = 0;
    char** argv = nullptr;
    int32_t rerunf = 0;    // restart flag: 0 at the first start, -1 after operation 6
    int32_t kdfd = -1;     // keyboard event device
    fb_var_screeninfo vinfo2{};   // the screen information as nopage2 last read it

    // Errors and traps.
    int32_t errnum = 0;
    uint32_t traps = 0xFFFFFFFFu;

    // Program heap: the first free byte and the end. Both are set again at every (re)start.
    uint8_t* heaptop = heaplo;
    uint8_t* heaphi = heaplo + heapsize;

    // Integers, random numbers and time.
    int32_t remain = 0;      // remainder of the last signed division
    int32_t seed = 33049;    // random generator state
    timeval timet{};         // the clock reading of the last date-time request
    DateTime dtime{};
};

} // namespace rt
