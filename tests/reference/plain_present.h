// The emulation's row conversion written plainly, as the reference that the tests compare the
// vector conversion with: every pixel through the table or the packing into a row buffer,
// repeated `scale` times, and the buffer copied into each of the row's display lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/video/row_conversion.h"

namespace plain {

void ConvertRow(const rt::RowFormat& format, const uint8_t* src, int32_t n, uint8_t* dst, size_t pitch);

} // namespace plain
