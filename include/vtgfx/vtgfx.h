// Everything a program on the run-time uses: the operations, the records they hand out, the
// program entry and the error numbers.
#pragma once

#include <vtgfx/console.h>
#include <vtgfx/devices.h>
#include <vtgfx/drawing.h>
#include <vtgfx/errors.h>
#include <vtgfx/files.h>
#include <vtgfx/graphics_text.h>
#include <vtgfx/int32.h>
#include <vtgfx/integers.h>
#include <vtgfx/keyboard.h>
#include <vtgfx/memory.h>
#include <vtgfx/modes.h>
#include <vtgfx/mouse.h>
#include <vtgfx/number_text.h>
#include <vtgfx/palette.h>
#include <vtgfx/program.h>
#include <vtgfx/reals.h>
#include <vtgfx/records.h>
#include <vtgfx/screen.h>
#include <vtgfx/sound.h>
