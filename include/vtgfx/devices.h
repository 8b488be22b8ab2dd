// The numbered devices: reading and writing characters and texts, opening and closing.
// Device 0 is the console with line input, 1 the console with single keys, 3 files, 6 text
// on the graphics screen, 8 the pseudo device; 2, 4, 5 and 7 read as end of input.
#pragma once

#include <cstdint>

namespace rt {

// End of input: what a read delivers on every device when nothing is left to read.
constexpr int32_t EOF_CHAR = 0x1A;

// A string literal as the bytes the text operations take: intr255(0, bytes("hello")).
inline const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

int32_t intr7(int32_t device);                      // read one character
void intr8(int32_t device, int32_t c);              // write one character
void intr9(int32_t device);                         // write carriage return, line feed
void intr12(int32_t device, const uint8_t* text);   // text ended by a byte with bit 7 set
void intr13(int32_t device);                        // open for input
void intr14(int32_t device);                        // open for output
void intr15(int32_t device);                        // close
void intr83();                                      // the next read repeats the last character
void intr255(int32_t device, const uint8_t* text);  // zero-terminated text
void intr71(int32_t device, const uint8_t* s);   // write a zero- or 0xA0-ended string

} // namespace rt
