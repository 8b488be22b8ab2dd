// Device and text I/O fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct IoState {
    int32_t nowdev = 0;    // current device
};

} // namespace rt
