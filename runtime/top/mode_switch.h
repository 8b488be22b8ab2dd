// The mode switch: operations 45 and 84, which bring the video side, the console and the
// mouse together.
#pragma once

#include <vtgfx/modes.h>
