// The screen: its record, the two pages and the vertical retrace.
#pragma once

#include <cstdint>

#include <vtgfx/records.h>

namespace rt {

ScreenRecord* intr97();                           // the screen record
int32_t intr98();                                 // wait for the vertical retrace
int32_t intr99(int32_t page);                     // show page (page AND 1)

} // namespace rt
