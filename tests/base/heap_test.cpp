#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/base/errors.h"
#include "runtime/base/heap.h"
#include "runtime/base/unwind.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

constexpr size_t P = sizeof(void*);   // every pointer slot of an array

class Heap : public SimMachine {
protected:
    static size_t offset(const void* p) { return static_cast<size_t>(static_cast<const uint8_t*>(p) - heaplo); }
    static void trapsOffFor2() { intr17(~2); }
};

TEST_F(Heap, StartsEmptyAtEveryReset)
{
    EXPECT_EQ(intr20(), heaplo);
    EXPECT_EQ(dseg.heaphi, heaplo + 0x4000000);
    EXPECT_EQ(intr18(), 0x4000000);
    intr3(1000);
    resetHeap();
    EXPECT_EQ(intr20(), heaplo);
    EXPECT_EQ(intr18(), 0x4000000);
}

TEST_F(Heap, TwoDimensionalByteArrayIsAPointerBlockFollowedByItsRows)
{
    uint8_t** rows = nullptr;
    uint8_t* a = mkarray({192, 256}, 1, &rows);
    ASSERT_EQ(a, heaplo);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(rows), a);
    for (int i = 0; i < 192; ++i)
        ASSERT_EQ(rows[i], a + 192 * P + 256 * i) << "row " << i;
    EXPECT_EQ(intr20(), a + 192 * P + 192 * 256);
    // Every row is usable to its last byte.
    for (int i = 0; i < 192; ++i)
        std::memset(rows[i], i, 256);
    EXPECT_EQ(rows[191][255], 191);
    EXPECT_EQ(rows[0][0], 0);
}

TEST_F(Heap, RealArrays)
{
    double* v = nullptr;
    uint8_t* a = mkarray({3}, 8, &v);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(v), a);
    EXPECT_EQ(intr20(), a + 24);

    double** m = nullptr;
    uint8_t* b = mkarray({2, 3}, 8, &m);
    EXPECT_EQ(b, a + 24);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m), b);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m[0]), b + 2 * P);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m[1]), b + 2 * P + 24);
    EXPECT_EQ(intr20(), b + 2 * P + 48);
    m[1][2] = 2.5;
    EXPECT_EQ(m[1][2], 2.5);
}

TEST_F(Heap, ElementSizesAndTheTopsRoundingToFourBytes)
{
    struct Case {
        std::vector<int32_t> dims;
        int32_t size;
        size_t used;   // bytes from the array to the new top
    };
    const Case cases[] = {
        {{5}, 1, 8},            // 5 bytes, top raised to the next multiple of 4
        {{4}, 1, 4},  {{1}, 1, 4},
        {{3}, 4, 12}, {{3}, 2, 12}, {{3}, 3, 12},   // any size but 1 and 8 is a 4-byte word
        {{3}, 8, 24},
        {{0}, 1, 0},  {{0}, 8, 0},
        {{2, 0}, 1, 2 * P},     // a pointer block whose slots all hold 0-byte blocks
        {{3, 1}, 1, 3 * P + 4}, // three 1-byte rows, then the rounding
    };
    for (const auto& c : cases) {
        resetHeap();
        void* variable = nullptr;
        uint8_t* a = nullptr;
        switch (c.dims.size()) {
        case 1: a = mkarray({c.dims[0]}, c.size, &variable); break;
        case 2: a = mkarray({c.dims[0], c.dims[1]}, c.size, &variable); break;
        }
        SCOPED_TRACE(testing::Message() << c.dims.size() << " dims, first " << c.dims[0] << ", size " << c.size);
        EXPECT_EQ(a, heaplo);
        EXPECT_EQ(variable, a);
        EXPECT_EQ(offset(intr20()), c.used);
    }
}

TEST_F(Heap, ZeroDimensionGivesEmptyBlocksAtTheTop)
{
    intr3(12);
    uint8_t** rows = nullptr;
    uint8_t* a = mkarray({2, 0}, 1, &rows);
    EXPECT_EQ(offset(a), (12 + P - 1) / P * P);   // the pointer block starts on a pointer boundary
    EXPECT_EQ(rows[0], a + 2 * P);
    EXPECT_EQ(rows[1], a + 2 * P);
    EXPECT_EQ(intr20(), a + 2 * P);
}

TEST_F(Heap, PointerBlocksAfterOddRowsStartOnAPointerBoundary)
{
    // Depth first: outer block, sub-array 0 (its block and two 3-byte rows), sub-array 1.
    uint8_t*** cube = nullptr;
    uint8_t* a = mkarray({2, 2, 3}, 1, &cube);
    ASSERT_EQ(a, heaplo);
    auto up = [](size_t n) { return (n + P - 1) / P * P; };
    EXPECT_EQ(offset(cube[0]), 2 * P);
    EXPECT_EQ(offset(cube[0][0]), 4 * P);
    EXPECT_EQ(offset(cube[0][1]), 4 * P + 3);
    size_t second = up(4 * P + 6);
    EXPECT_EQ(offset(cube[1]), second);
    EXPECT_EQ(offset(cube[1][0]), second + 2 * P);
    EXPECT_EQ(offset(cube[1][1]), second + 2 * P + 3);
    EXPECT_EQ(offset(intr20()), (second + 2 * P + 6 + 3) / 4 * 4);

    // The outermost block of words or reals moves up from a top that operation 3 left on a
    // 4-byte boundary only.
    resetHeap();
    intr3(4);
    double* v = nullptr;
    EXPECT_EQ(offset(mkarray({2}, 8, &v)), 8u) << "reals start on an 8-byte boundary on every machine";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % alignof(double), 0u);
}

TEST_F(Heap, ArrayThatDoesNotFitLeavesTheHeapUntouched)
{
    trapsOffFor2();
    constexpr int32_t quarter = 0x4000000 / 4;
    struct Case {
        std::vector<int32_t> dims;
        int32_t size;
    };
    const Case cases[] = {
        {{-1}, 1},                 // a negative size
        {{2, -3}, 1},
        {{0x4000000}, 1},          // exactly the whole heap: the top would reach heaphi
        {{0x40000000}, 8},         // 8 GiB: a carry out of 32 bits
        {{0x7FFFFFFF}, 4},
        {{4, quarter}, 1},         // the outer block fits, the fourth row does not
        {{quarter / 8, 0x10000, 0}, 1},   // only the pointer blocks, and too many of them
    };
    for (const auto& c : cases) {
        resetHeap();
        intr3(8);
        uint8_t* top = intr20();
        std::memset(top, 0xA5, 64);
        uint8_t* variable = top;   // anything but null
        uint8_t* a = nullptr;
        switch (c.dims.size()) {
        case 1: a = mkarray({c.dims[0]}, c.size, &variable); break;
        case 2: a = mkarray({c.dims[0], c.dims[1]}, c.size, &variable); break;
        case 3: a = mkarray({c.dims[0], c.dims[1], c.dims[2]}, c.size, &variable); break;
        }
        SCOPED_TRACE(testing::Message() << c.dims.size() << " dims, first " << c.dims[0]);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(variable, nullptr);
        EXPECT_EQ(intr20(), top);
        EXPECT_EQ(intr22(), ErrOutOfMemory);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(top[i], 0xA5) << "byte " << i << " written";
    }
}

TEST_F(Heap, ArrayEndingJustBelowTheEndFitsAndOneRoundedToItDoesNot)
{
    trapsOffFor2();
    intr21(dseg.heaphi - 8);
    uint8_t* bytes = nullptr;
    EXPECT_EQ(mkarray({4}, 1, &bytes), dseg.heaphi - 8);
    EXPECT_EQ(intr20(), dseg.heaphi - 4);
    EXPECT_EQ(intr18(), 4);
    // Three bytes fit below heaphi, but rounding the top would put it on heaphi.
    EXPECT_EQ(mkarray({3}, 1, &bytes), nullptr);
    EXPECT_EQ(intr20(), dseg.heaphi - 4);
    EXPECT_EQ(intr22(), ErrOutOfMemory);
}

TEST_F(Heap, OutOfMemoryWithTheTrapOnAborts)
{
    uint8_t* variable = nullptr;
    try {
        mkarray({-1}, 1, &variable);
        FAIL() << "mkarray returned";
    } catch (const AppUnwind& u) {
        EXPECT_EQ(u.result(), ErrOutOfMemory);
    }
    EXPECT_EQ(intr20(), heaplo);
    EXPECT_THROW(intr3(0x4000000), AppUnwind);
    EXPECT_THROW(intr46(-1), AppUnwind);
    EXPECT_EQ(intr20(), heaplo);
}

TEST_F(Heap, ReservingBytesRoundsTheTopAndStopsBelowHeaphi)
{
    uint8_t* a = intr3(5);
    EXPECT_EQ(a, heaplo);
    EXPECT_EQ(intr20(), heaplo + 8);
    EXPECT_EQ(intr3(0), heaplo + 8);
    EXPECT_EQ(intr20(), heaplo + 8);

    trapsOffFor2();
    // From heaplo + 8, 0x4000000 - 12 bytes end 4 below heaphi: the last that fits.
    EXPECT_EQ(intr3(0x4000000 - 12), heaplo + 8);
    EXPECT_EQ(intr18(), 4);
    EXPECT_EQ(intr22(), 0);
    // Reaching heaphi exactly is already too much.
    EXPECT_EQ(intr3(4), nullptr);
    EXPECT_EQ(intr3(1), nullptr);
    EXPECT_EQ(intr22(), ErrOutOfMemory);
    EXPECT_EQ(intr18(), 4);
    EXPECT_EQ(intr3(0x7FFFFFFF), nullptr);
    EXPECT_EQ(intr18(), 4);

    // A negative count moves the top down, unchecked.
    uint8_t* top = intr20();
    EXPECT_EQ(intr3(-16), top);
    EXPECT_EQ(intr20(), top - 16);
}

TEST_F(Heap, ReservingBytesNeverCarriesTheTopRoundTheAddressSpace)
{
    // On a 32-bit machine a heap in the upper half of the address space and a large count
    // carry past the top address; the same sum from a top that operation 21 put near the
    // end of a 64-bit space shows it here. The top must not wrap round below heaphi.
    trapsOffFor2();
    uint8_t* high = reinterpret_cast<uint8_t*>(~uintptr_t{0} - 7);
    intr21(high);
    EXPECT_EQ(intr3(100), nullptr);
    EXPECT_EQ(intr22(), ErrOutOfMemory);
    EXPECT_EQ(intr20(), high);
    resetHeap();
}

TEST_F(Heap, ReservingReals)
{
    intr3(4);
    double* r = intr46(3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(double), 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(r), heaplo + 8);
    EXPECT_EQ(intr20(), heaplo + 32);
    r[2] = -1.5;

    trapsOffFor2();
    for (int32_t count : {-1, static_cast<int32_t>(0x4000000 / 8), INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(intr46(count), nullptr) << count;
        EXPECT_EQ(intr20(), heaplo + 32) << count;
        EXPECT_EQ(intr22(), ErrOutOfMemory) << count;
    }
    EXPECT_NE(intr46((0x4000000 - 40) / 8), nullptr);
    EXPECT_EQ(intr18(), 8);
}

TEST_F(Heap, MarkAndRelease)
{
    uint8_t* mark = intr20();
    intr3(100);
    intr46(4);
    intr21(mark);
    EXPECT_EQ(intr20(), mark);
}

// Operation 21 takes any address unchecked; a top outside the heap leaves no room, so that
// nothing is placed outside the heap and a later mark brings it back.
TEST_F(Heap, ATopOutsideTheHeapHasNoRoom)
{
    trapsOffFor2();
    uint8_t elsewhere[64] = {};
    uint8_t* below = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(heaplo) - 64);
    for (uint8_t* top : {static_cast<uint8_t*>(nullptr), elsewhere, below}) {
        SCOPED_TRACE(static_cast<const void*>(top));
        intr21(top);
        EXPECT_EQ(intr3(16), nullptr);
        EXPECT_EQ(intr46(2), nullptr);
        uint8_t** rows = reinterpret_cast<uint8_t**>(elsewhere);
        EXPECT_EQ(mkarray({2, 3}, 1, &rows), nullptr);
        EXPECT_EQ(rows, nullptr);
        EXPECT_EQ(intr20(), top);
        EXPECT_EQ(intr22(), ErrOutOfMemory);
    }
    for (uint8_t b : elsewhere)
        ASSERT_EQ(b, 0);
    intr21(heaplo);
    EXPECT_EQ(intr3(16), heaplo);
}

TEST_F(Heap, FrameGuardPutsTheTopBackOnReturnAndOnUnwind)
{
    intr3(16);
    uint8_t* outer = intr20();
    {
        HeapFrame frame;
        intr3(100);
        {
            HeapFrame inner;
            intr3(40);
        }
        EXPECT_EQ(intr20(), outer + 100);
    }
    EXPECT_EQ(intr20(), outer);

    try {
        HeapFrame frame;
        intr3(64);
        intr16();
    } catch (const AppUnwind&) {
    }
    EXPECT_EQ(intr20(), outer);
}

TEST_F(Heap, SystemAllocatorBlocks)
{
    uint8_t* b = intr73(10);
    ASSERT_NE(b, nullptr);
    std::memcpy(b, "0123456789", 10);
    b = intr102(b, 100000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(0, std::memcmp(b, "0123456789", 10));
    b[99999] = 1;

    // Refused requests keep the old block, valid and unchanged.
    trapsOffFor2();
    EXPECT_EQ(intr102(b, -1), b);
    EXPECT_EQ(intr22(), ErrOutOfMemory);
    EXPECT_EQ(0, std::memcmp(b, "0123456789", 10));
    EXPECT_EQ(intr73(-1), nullptr);
    EXPECT_EQ(intr22(), ErrOutOfMemory);

    // Shrinking to nothing still leaves a block to give back.
    b = intr102(b, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(intr22(), 0);
    intr74(b);

    // The heap is not involved.
    EXPECT_EQ(intr20(), heaplo);
}

} // namespace
} // namespace rt::test
