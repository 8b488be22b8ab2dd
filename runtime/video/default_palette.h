// The default palette of the 8-bit modes and the palette shadow: loaded by the mode switch.
#pragma once

#include "runtime/os/kernel_fb.h"

#include <array>
#include <cstdint>

namespace rt {

// The default palette (the VGA BIOS palette of mode 0x13) in the colour map's 16-bit
// components: a 6-bit level L is stored as L * 1024.
extern const std::array<uint16_t, 256> palred;
extern const std::array<uint16_t, 256> palgrn;
extern const std::array<uint16_t, 256> palblu;
extern const fb_cmap palstruc;   // the whole default palette: start 0, length 256

// The default palette as 6-bit (red, green, blue) levels.
std::array<std::array<uint8_t, 3>, 256> defaultLevels();

// Writes the default palette to the new mode's device and fills the shadow from it.
void loaddefpal();
// Writes the default palette to the device alone (the console's colours while another
// console has the display); a single request, safe in a signal handler.
void loaddefaultcmap();
// Writes the whole shadow to the device, where the device shows the palette: the program's
// colours again after a console switch.
void putpalette();
// Copies one component table into byte lane `lane` of the shadow (0 blue, 1 green, 2 red).
void setpal(const std::array<uint16_t, 256>& component, int lane);

} // namespace rt
