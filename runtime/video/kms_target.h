// The KMS display of emulated modes (kms_target.cpp), as the rest of the run-time sees it.
#pragma once

namespace rt {

// False when the environment turns KMS off (TORUS_KMS=off or 0): emulated modes are then
// shown through the framebuffer device.
bool kmswanted();

// Puts back the CRTC as it was found and drops the master, with nothing but two requests:
// safe in a signal handler. Does nothing when KMS shows nothing or gave the display back.
void kmsgiveback();

} // namespace rt
