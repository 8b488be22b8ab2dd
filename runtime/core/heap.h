// The program heap: one 64 MiB region used like a stack, and the array builder.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace rt {

// Notes the heap top and puts it back when the procedure that holds it returns or is unwound.
class HeapFrame {
public:
    HeapFrame();
    ~HeapFrame();
    HeapFrame(const HeapFrame&) = delete;
    HeapFrame& operator=(const HeapFrame&) = delete;

private:
    uint8_t* saved_;
};

// Builds an array of element size `elementSize` with the given dimensions (outermost first)
// on the heap, stores its reference into the pointer-sized slot `variable` and returns the
// outermost block. Pointer slots are pointer-sized for every element size.
uint8_t* mkarray(std::initializer_list<int32_t> dims, int32_t elementSize, void* variable);

uint8_t* intr3(int32_t bytes);   // reserve bytes on the heap; returns the old top

} // namespace rt
