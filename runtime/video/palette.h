// The palette's operations are public (vtgfx/palette.h); the run-time's own files reach them
// here as well.
#pragma once

#include <vtgfx/palette.h>
