// The keyboard: waiting keys, key codes, held keys, control-C capture.
#pragma once

#include <cstdint>

namespace rt {

int32_t intr33();             // -1 if a key is waiting, else 0
int32_t intr89();             // wait for one key, as one signed code
void intr75(int32_t flag);    // control-C capture on (not 0) or off
int32_t intr76();             // fetch and clear the captured control-C
int32_t intr93();             // held keys, shift and lock state
int32_t intr96(int32_t byte); // push a byte into the terminal's input

} // namespace rt
