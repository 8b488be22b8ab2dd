// Sound playback: the platform's media player on a file, in the background.
#pragma once

#include <cstdint>

namespace rt {

// Starts playing the named file and returns at once; nothing is reported back. The name
// ends at a zero byte or at its first byte with bit 7 set (that byte, bit 7 cleared, is
// its last character).
void intr103(const uint8_t* name);

} // namespace rt
