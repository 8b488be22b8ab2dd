// Graphics-text fields of dseg: attribute, window, fonts.
#pragma once

#include <cstdint>

namespace rt {

struct TextState {
    int32_t fontheight = 16;
};

} // namespace rt
