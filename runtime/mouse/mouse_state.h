// Mouse fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct MouseFields {
};

} // namespace rt
