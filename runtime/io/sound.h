// Sound playback is public (vtgfx/sound.h); the run-time's own files reach it here as well.
#pragma once

#include <vtgfx/sound.h>
