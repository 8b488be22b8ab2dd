// Interim: replaced by the device dispatch.
#include "runtime/io/dispatch.h"

namespace rt {

void psout(int32_t) {}

} // namespace rt
