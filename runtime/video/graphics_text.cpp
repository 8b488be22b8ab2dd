// Interim: replaced by the graphics text Part.
#include "runtime/video/graphics_text.h"

namespace rt {

void fullwind() {}
void openi6() {}
void openo6() {}
int32_t chin6() { return 0x1A; }
void chout6(int32_t) {}
void intr69(int32_t) {}

} // namespace rt
