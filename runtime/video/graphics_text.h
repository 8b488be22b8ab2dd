// Text on the graphics screen: device 6, the text window and the fonts.
#pragma once

#include <cstdint>

namespace rt {

void fullwind();
void openi6();
void openo6();
int32_t chin6();
void chout6(int32_t c);
void intr69(int32_t attribute);

} // namespace rt
