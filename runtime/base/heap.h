// The program heap: one 64 MiB region used like a stack, the array builder, and the blocks
// of the system allocator for what must outlive a procedure.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <vtgfx/memory.h>

namespace rt {

// Empties the heap: the top goes back to heaplo and heaphi is set (every (re)start).
void resetHeap();

} // namespace rt
