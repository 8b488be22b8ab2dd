// Interim: replaced by the mouse Part.
#include "runtime/mouse/mouse.h"

namespace rt {

int32_t intr85() { return 0; }

} // namespace rt
