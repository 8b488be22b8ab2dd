// Device 8, the pseudo device: a ring of bytes in memory. The start-up writes the
// command-line words into it; the application reads them back as text.
#pragma once

#include <cstdint>

namespace rt {

void psopni();          // open input: reading starts again at the oldest byte held
void psopno();          // open output: the ring is emptied
int32_t psin();         // the next unread byte, or 0x1A when none is left
void psout(int32_t c);  // append one byte; the ring keeps the last 255

} // namespace rt
