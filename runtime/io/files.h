// The file device 3 and the file operations.
#pragma once

#include <cstdint>

#include <vtgfx/files.h>

namespace rt {

void openi3();
void openo3();
int32_t chin3();
void chout3(int32_t c);
void close3();

} // namespace rt
