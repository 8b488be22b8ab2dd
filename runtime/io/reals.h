// The real-number operations are public (vtgfx/reals.h); the run-time's own files reach them
// here as well.
#pragma once

#include <vtgfx/reals.h>
