// The console: the text cursor and the pause.
#pragma once

#include <cstdint>

namespace rt {

void intr23(int32_t column, int32_t row);                  // move the console cursor
void intr39(int32_t first, int32_t duration, int32_t third);   // timed pause, no sound
void intr88(int32_t flag);                                 // show or hide the console cursor

} // namespace rt
