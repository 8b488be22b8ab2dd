#include "runtime/base/heap.h"

#include <cstdlib>
#include <cstring>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"

namespace rt {

// Pointer blocks and reals must start on their natural boundary; a page boundary for the
// region itself costs nothing.
alignas(4096) uint8_t heaplo[heapsize];

namespace {

uintptr_t address(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); }
uint8_t* pointer(uintptr_t a) { return reinterpret_cast<uint8_t*>(a); }
uintptr_t alignUp(uintptr_t a, uintptr_t to) { return (a + to - 1) & ~(to - 1); }

// One array's shape, and the heap end that none of its blocks may reach.
struct ArrayShape {
    const int32_t* dims;
    size_t levels;
    uintptr_t elementBytes;
    uintptr_t limit;
};

constexpr uintptr_t NoRoom = 0;

// Places the sub-array of `level` at `pos`: its block, then the sub-arrays of its slots in
// order. Returns the first byte after it, or NoRoom when a block would reach the limit or a
// size is negative. Slots are written only when `slot` is not null, so that the same walk
// first measures the whole tree and then builds it.
uintptr_t place(const ArrayShape& shape, size_t level, uintptr_t pos, uint8_t* slot)
{
    int32_t count = shape.dims[level];
    if (count < 0)
        return NoRoom;
    bool last = level + 1 == shape.levels;
    uintptr_t unit = last ? shape.elementBytes : sizeof(void*);
    // A pointer block after a byte row of odd length moves up to the next pointer boundary.
    uintptr_t start = alignUp(pos, unit);
    uint64_t size = static_cast<uint64_t>(count) * unit;
    if (start >= shape.limit || size >= shape.limit - start)
        return NoRoom;
    uintptr_t end = start + static_cast<uintptr_t>(size);
    if (slot) {
        uint8_t* block = pointer(start);
        std::memcpy(slot, &block, sizeof block);
    }
    if (!last) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* child = slot ? pointer(start + static_cast<uintptr_t>(i) * sizeof(void*)) : nullptr;
            end = place(shape, level + 1, end, child);
            if (end == NoRoom)
                return NoRoom;
        }
    }
    return end;
}

// Operation 21 and a negative count to operation 3 move the top unchecked; a top they left
// below the heap has no room, as one at its end has none, so nothing is placed outside it.
bool belowHeap(uintptr_t top) { return top < address(heaplo); }

void storeNull(void* variable)
{
    uint8_t* none = nullptr;
    std::memcpy(variable, &none, sizeof none);
}

} // namespace

HeapFrame::HeapFrame() : saved_(dseg.heaptop) {}
HeapFrame::~HeapFrame() { dseg.heaptop = saved_; }

void resetHeap()
{
    dseg.heaptop = heaplo;
    dseg.heaphi = heaplo + heapsize;
}

uint8_t* mkarray(std::initializer_list<int32_t> dims, int32_t elementSize, void* variable)
{
    if (dims.size() == 0) {
        storeNull(variable);
        return nullptr;
    }
    uintptr_t elementBytes = elementSize == 1 ? 1 : elementSize == 8 ? 8 : 4;
    ArrayShape shape{dims.begin(), dims.size(), elementBytes, address(dseg.heaphi)};
    uintptr_t top = address(dseg.heaptop);
    // Measure first: a tree that does not fit leaves the heap as it was.
    uintptr_t end = belowHeap(top) ? NoRoom : place(shape, 0, top, nullptr);
    if (end == NoRoom || alignUp(end, 4) >= shape.limit) {
        error(ErrOutOfMemory);
        storeNull(variable);
        return nullptr;
    }
    place(shape, 0, top, static_cast<uint8_t*>(variable));
    dseg.heaptop = pointer(alignUp(end, 4));
    uint8_t* outermost;
    std::memcpy(&outermost, variable, sizeof outermost);
    return outermost;
}

uint8_t* intr3(int32_t bytes)
{
    uint8_t* old = dseg.heaptop;
    // A negative count moves the top down unchecked; the caller asked for it.
    uintptr_t top = (address(old) + static_cast<uintptr_t>(static_cast<intptr_t>(bytes)) + 3) & ~uintptr_t{3};
    // A count that carries the sum past the last address would wrap the top round below
    // heaphi; it is as far out of the heap as a top at heaphi.
    bool carried = bytes >= 0 && top < address(old);
    if (carried || top >= address(dseg.heaphi) || (bytes >= 0 && belowHeap(address(old)))) {
        error(ErrOutOfMemory);
        return nullptr;
    }
    dseg.heaptop = pointer(top);
    return old;
}

int32_t intr18() { return static_cast<int32_t>(static_cast<uint32_t>(address(dseg.heaphi) - address(dseg.heaptop))); }

uint8_t* intr20() { return dseg.heaptop; }

void intr21(uint8_t* address) { dseg.heaptop = address; }

double* intr46(int32_t count)
{
    uintptr_t start = alignUp(address(dseg.heaptop), alignof(double));
    uintptr_t limit = address(dseg.heaphi);
    uint64_t size = static_cast<uint64_t>(static_cast<uint32_t>(count)) * sizeof(double);
    if (count < 0 || belowHeap(start) || start >= limit || size >= limit - start) {
        error(ErrOutOfMemory);
        return nullptr;
    }
    dseg.heaptop = pointer(start + static_cast<uintptr_t>(size));
    return reinterpret_cast<double*>(start);
}

// A negative size is a request of more than 2 GiB, which the allocator of a 32-bit machine
// always refuses; it is refused here too, whatever the host's allocator would do.
uint8_t* intr73(int32_t bytes)
{
    void* block = bytes < 0 ? nullptr : std::malloc(static_cast<size_t>(bytes));
    if (!block) {
        error(ErrOutOfMemory);
        return nullptr;
    }
    return static_cast<uint8_t*>(block);
}

void intr74(uint8_t* address) { std::free(address); }

uint8_t* intr102(uint8_t* address, int32_t bytes)
{
    // realloc to 0 bytes would free the block and return null, leaving the caller with a
    // freed block in hand; a 1-byte block keeps it valid.
    void* block = bytes < 0 ? nullptr : std::realloc(address, bytes == 0 ? 1 : static_cast<size_t>(bytes));
    if (!block) {
        error(ErrOutOfMemory);
        return address;
    }
    return static_cast<uint8_t*>(block);
}

} // namespace rt
