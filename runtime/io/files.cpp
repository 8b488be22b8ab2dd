// Interim: replaced by the file device.
#include "runtime/io/files.h"

namespace rt {

void openi3() {}
void openo3() {}

} // namespace rt
