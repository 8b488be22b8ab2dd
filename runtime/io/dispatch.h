// The numbered devices and their dispatch tables.
#pragma once

#include <cstdint>

namespace rt {

void psout(int32_t c);   // write one byte into the pseudo device 8

} // namespace rt
