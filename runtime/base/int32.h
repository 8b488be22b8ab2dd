// The wrapping 32-bit arithmetic is public (vtgfx/int32.h); the run-time's own files reach it
// here as well.
#pragma once

#include <vtgfx/int32.h>
