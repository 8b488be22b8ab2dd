/*
 * Holds the shared run-time record and resets it by whole assignment.
 */
#include "runtime/base/dseg.h"

namespace rt {

Dseg dseg;

// Pointers into emu's vectors become invalid here.
void resetDseg() { dseg = Dseg{}; }

} // namespace rt
