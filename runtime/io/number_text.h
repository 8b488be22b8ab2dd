// Number text: formatting and parsing on the current device.
#pragma once

#include <cstdint>

namespace rt {

void intr11(int32_t device, int32_t n);   // write a decimal integer

} // namespace rt
