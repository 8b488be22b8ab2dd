// Interim: replaced by the integer arithmetic.
#include "runtime/core/integers.h"

namespace rt {

int32_t sdivx(int32_t dividend, int32_t divisor) { return divisor ? dividend / divisor : 0; }
int32_t intr82() { return 0; }

} // namespace rt
