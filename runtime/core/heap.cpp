// Interim: replaced by the program heap.
#include "runtime/core/heap.h"

namespace rt {

namespace {
alignas(16) uint8_t interimHeap[1 << 20];
uint8_t* top = interimHeap;
}

// Frames must end in reverse order of creation, since each resets the shared top.
HeapFrame::HeapFrame() : saved_(top) {}
HeapFrame::~HeapFrame() { top = saved_; }

uint8_t* mkarray(std::initializer_list<int32_t>, int32_t, void*) { return nullptr; }

uint8_t* intr3(int32_t bytes)
{
    uint8_t* old = top;
    // Rounds up to a multiple of 4: 5 takes 8, 8 stays 8.
    top += (bytes + 3) & ~3;
    return old;
}

} // namespace rt
