// Console output: the writer of devices 0 and 1, cursor position and visibility, the pause.
#pragma once

#include <cstdint>

#include <vtgfx/console.h>

namespace rt {

void putcharnow(int32_t c);   // one byte to standard output, one write call, no buffering
void text(const char* s);     // a zero-terminated text through putcharnow
void crlf();                  // carriage return and line feed
void conout(int32_t c);       // the write routine of devices 0 and 1

} // namespace rt
