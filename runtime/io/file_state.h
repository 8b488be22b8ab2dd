// File device fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct FileState {
};

} // namespace rt
