// Interim: replaced by the keyboard reader.
#include "runtime/io/keyboard.h"

#include "runtime/os/os.h"

namespace rt {

void openi0() {}
int32_t chin0() { return chin1(); }
void openi1() {}

int32_t chin1()
{
    uint8_t b = 0;
    return os().read(0, &b, 1) == 1 ? b : 0;
}

} // namespace rt
