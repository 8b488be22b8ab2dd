// Interim: replaced by the graphics text Part.
#include "runtime/video/graphics_text.h"

namespace rt {

void fullwind() {}
void openo6() {}
void intr69(int32_t) {}

} // namespace rt
