// Interim: replaced by the number formatting.
#include "runtime/io/number_text.h"

namespace rt {

void intr11(int32_t, int32_t) {}

} // namespace rt
