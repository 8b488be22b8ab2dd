// Console output: the writer of devices 0 and 1, cursor position and visibility, the pause.
#pragma once

#include <cstdint>

#include <vtgfx/console.h>

namespace rt {

void putcharnow(int32_t c);   // one byte to standard output: at once, or with the open run
void text(const char* s);     // a zero-terminated text, in one write
void crlf();                  // carriage return and line feed, in one write
void conout(int32_t c);       // the write routine of devices 0 and 1

// While a run is open the console's bytes are gathered, and they go out in one write when
// the outermost run closes (or before a pause, or when the gathering space is full). Each
// operation that writes more than a byte opens one, so that an escape sequence or a text
// never reaches the terminal in pieces, and a program killed between two writes leaves no
// half sequence behind.
class ConsoleRun {
public:
    ConsoleRun();
    ~ConsoleRun();
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;
};
void flushconsole();          // writes what the open runs gathered

} // namespace rt
