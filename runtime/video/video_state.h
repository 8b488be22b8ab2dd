// Framebuffer, palette, drawing and graphics-text fields of dseg.
#pragma once

#include <cstdint>

namespace rt {

struct VideoState {
};

} // namespace rt
