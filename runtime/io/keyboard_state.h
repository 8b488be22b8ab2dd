// Console and keyboard fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct KeyboardState {
    int32_t cinflag = 0;    // 0: control-C aborts; -1: control-C is captured
    int32_t ctcflag = 0;    // -1 after a captured control-C, until operation 76
};

} // namespace rt
