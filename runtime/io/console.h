// Console output: the writer of devices 0 and 1.
#pragma once

#include <cstdint>

namespace rt {

void putcharnow(int32_t c);
void text(const char* s);
void crlf();
void conout(int32_t c);
void intr88(int32_t flag);   // show or hide the console cursor

} // namespace rt
