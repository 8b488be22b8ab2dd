// The numbered devices and their dispatch tables, the current device, the re-read of the
// last character, and the character and text operations every device shares.
#pragma once

#include <cstdint>

#include <vtgfx/devices.h>

#include "runtime/io/pseudo_device.h"

namespace rt {

constexpr int32_t ndevices = 9;   // devices 0..8

using OpenRoutine = void (*)();          // open for input, open for output, close
using ReadRoutine = int32_t (*)();       // read one character
using WriteRoutine = void (*)(int32_t);  // write one character

// A device's routines for the five actions.
struct DeviceRow {
    OpenRoutine openit;    // open for input
    OpenRoutine openot;    // open for output
    ReadRoutine chint;     // read one character
    WriteRoutine choutt;   // write one character
    OpenRoutine closet;    // close
};
// One row per device, indexed by device number.
extern const DeviceRow devtbl[ndevices];

// The routines of an absent device: they do nothing, and a read delivers end of input.
void dumio();
void dumio(int32_t c);
int32_t dumioin();

// The dispatchers act on the current device, dseg.nowdev. A device number out of range
// raises error 3; with its trap off the action is skipped.
void openi();
void openo();            // only the low 8 bits of the device number count
int32_t chin();          // delivers lastch instead when backfl is set; 0x1A after error 3
void chout(int32_t c);   // bits 8 and 9 of the device number are ignored
void close();

void intr12a(int32_t device, const uint8_t* text);  // operation 255 under its second name
void intr12b(const uint8_t* text);                  // zero-terminated text, current device

} // namespace rt
