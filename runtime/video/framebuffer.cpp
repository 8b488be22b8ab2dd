// Interim: replaced by the framebuffer Part.
#include "runtime/video/framebuffer.h"

namespace rt {

void setfbp() {}
void intr45(int32_t) {}

} // namespace rt
