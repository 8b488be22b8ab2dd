// The display handed to another virtual console and taken back. While the program holds its
// console (top/console_mode.h), a switch away sends the release signal and the return the
// acquire signal; their handlers only mark the request, and the run-time acts on it at its
// next safe point: every presenting point (the image copy, a page change, the retrace wait, a
// palette change, each keyboard and mouse poll) and a key read that the signal interrupted.
//
// Release: the program's mode goes into memory (the pages of a mode drawn in the device's
// memory are copied into an off-screen surface; an emulated mode keeps its surface and gives
// its display back, KMS its CRTC and master), the device gets the console's own mode and
// palette, the mouse is read and not acted on, and VT_RELDISP lets the switch go on. The
// program runs on and draws into memory. Acquire: the mode is negotiated with the device anew,
// the pages and the palette go back into it and the whole picture is shown again.
#pragma once

namespace rt {

// The safe point: acts on what the kernel asked since the last one.
void vtserve();

// Another console has the display: the program's mode is held in memory.
bool displayaway();

// After a mode is adopted: room for the copy of its pages that a stop keeps, where the mode
// is drawn in the device's memory (the console writes its text there while stopped).
void keeproom();
// For the stop handler (async-signal-safe): the pages of such a mode copied aside.
void keeppages();

} // namespace rt
