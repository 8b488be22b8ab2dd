// Interim: replaced by the file device.
#include "runtime/io/files.h"

namespace rt {

void openi3() {}
void openo3() {}
int32_t chin3() { return 0x1A; }
void chout3(int32_t) {}
void close3() {}

} // namespace rt
