// Keyboard input: devices 0 (lines) and 1 (single keys) and the key operations.
#pragma once

#include <cstdint>

#include <vtgfx/keyboard.h>

namespace rt {

int32_t readstd();    // one blocking read of one byte from standard input; 0 if none came
int32_t getscan();    // the bytes waiting after an ESC as a scan code; 0 if not in scntbl

// The scan code whose sequence after ESC, packed most significant byte first, is `word`;
// 0 when no entry holds it.
int32_t scanCodeFor(uint32_t word);

void openi0();
int32_t chin0();      // read one character of a line (device 0)
void openi1();
int32_t chin1();      // read one key (device 1)

} // namespace rt
