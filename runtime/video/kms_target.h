// The KMS display of emulated modes (kms_target.cpp), as the rest of the run-time sees it.
#pragma once

#include <cstdint>

namespace rt {

// False when the environment turns KMS off (TORUS_KMS=off or 0): emulated modes are then
// shown through the framebuffer device.
bool kmswanted();

// With TORUS_KMS=report, says on standard error which display shows the emulated mode just
// started: KMS with its card, mode and format, or the framebuffer device and why not KMS.
void kmsreport();
// With TORUS_KMS=report, says on standard error that /dev/fb0 refused two pages of a
// w x h mode of `bits` bits per pixel and how the mode is shown all the same.
void kmsrefusalreport(int32_t width, int32_t height, int32_t bits);

// Puts back the CRTC as it was found and drops the master, with nothing but two requests:
// safe in a signal handler. Does nothing when KMS shows nothing or gave the display back.
void kmsgiveback();

} // namespace rt
