// Files: opening by name, attaching a handle to a side of device 3, releasing it.
#pragma once

#include <cstdint>

namespace rt {

int32_t intr29(const uint8_t* name, int32_t mode);   // open (0) or create (1) a file: handle or -1
void intr24(int32_t handle, int32_t mode);           // attach a handle to a side of device 3
void intr32(int32_t handle);                         // release a handle

} // namespace rt
