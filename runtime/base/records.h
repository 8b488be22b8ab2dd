// The records that operations hand to a program are public (vtgfx/records.h); the run-time's
// own files reach them here as well.
#pragma once

#include <vtgfx/records.h>
