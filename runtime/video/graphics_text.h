// Text on the graphics screen: device 6, the text window and the fonts.
#pragma once

#include <cstdint>

namespace rt {

void fullwind();
void openo6();
void intr69(int32_t attribute);

} // namespace rt
