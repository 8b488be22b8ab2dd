// Console output: the writer of devices 0 and 1, cursor position and visibility, the pause.
#pragma once

#include <cstdint>

namespace rt {

void putcharnow(int32_t c);   // one byte to standard output, one write call, no buffering
void text(const char* s);     // a zero-terminated text through putcharnow
void crlf();                  // carriage return and line feed
void conout(int32_t c);       // the write routine of devices 0 and 1

void intr23(int32_t column, int32_t row);                  // move the console cursor
void intr39(int32_t first, int32_t duration, int32_t third);   // timed pause, no sound
void intr88(int32_t flag);                                 // show or hide the console cursor

} // namespace rt
