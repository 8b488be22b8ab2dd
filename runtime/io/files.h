// The file device 3 and the file operations.
#pragma once

#include <cstdint>

namespace rt {

void openi3();
void openo3();

} // namespace rt
