// Program memory: the program heap, a 64 MiB region used like a stack, the arrays built on
// it, and blocks of the system allocator for what must outlive a procedure.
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
// outermost block. Pointer slots are pointer-sized for every element size. When the array
// does not fit, or the heap top lies outside the heap (error 2 with its trap off), nothing is
// written but a null reference, the heap top stays where it was and the result is null. Without dimensions nothing is built: the
// variable and the result are null.
uint8_t* mkarray(std::initializer_list<int32_t> dims, int32_t elementSize, void* variable);

// Operations 3, 46, 73 and 102 raise error 2 when the memory is not there; with its trap off
// 3, 46 and 73 then return null and 102 the old block, which stays valid.
uint8_t* intr3(int32_t bytes);             // reserve bytes on the heap; returns the old top
int32_t intr18();                          // free bytes on the heap
uint8_t* intr20();                         // the heap top
void intr21(uint8_t* address);             // set the heap top (release to a mark)
double* intr46(int32_t count);             // reserve room for count reals
uint8_t* intr73(int32_t bytes);            // block from the system allocator
void intr74(uint8_t* address);             // give such a block back
uint8_t* intr102(uint8_t* address, int32_t bytes);   // resize such a block

} // namespace rt
