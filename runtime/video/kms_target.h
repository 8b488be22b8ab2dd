// The KMS display of emulated modes (kms_target.cpp), as the rest of the run-time sees it.
#pragma once

namespace rt {

// False when the environment turns KMS off (TORUS_KMS=off or 0): emulated modes are then
// shown through the framebuffer device.
bool kmswanted();

// With TORUS_KMS=report, says on standard error which display shows the emulated mode just
// started: KMS with its card, mode and format, or the framebuffer device and why not KMS.
void kmsreport();

// Puts back the CRTC as it was found and drops the master, with nothing but two requests:
// safe in a signal handler. Does nothing when KMS shows nothing or gave the display back.
void kmsgiveback();

} // namespace rt
