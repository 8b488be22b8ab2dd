// The run-time data block: every piece of run-time state, in one record. Each subsystem
// declares its own fields in its state header; dseg joins them, so that every field is
// reached as dseg.name. Default member values are the process-image values, and tests
// reset the block with resetDseg().
#pragma once

#include "runtime/base/console_state.h"
#include "runtime/base/core_state.h"
#include "runtime/base/emulation_state.h"
#include "runtime/base/io_state.h"
#include "runtime/base/kms_state.h"
#include "runtime/base/mouse_state.h"
#include "runtime/base/signal_state.h"
#include "runtime/base/text_state.h"
#include "runtime/base/video_state.h"

namespace rt {

// The screen record comes first among the video fields (VideoState starts with it).
struct Dseg : CoreState, DeviceState, KeyboardState, FileState, VideoState, TextState, MouseFields,
              SignalState, EmulationState, KmsFields, ConsoleState {};

extern Dseg dseg;

// Operation 97 hands out the screen record inside dseg.
inline ScreenRecord* screenRecord() { return static_cast<ScreenRecord*>(&dseg); }

// Puts dseg back to its process-image values.
void resetDseg();

} // namespace rt
