// Device dispatch, pseudo device and number-text fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct DeviceState {
    int32_t nowdev = 0;      // current device
    int32_t hexdigits = 8;   // minimum digits of hexadecimal output
};

} // namespace rt
