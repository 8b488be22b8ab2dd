#include "viewer/data/viewer_data.h"

#include "runtime/base/heap.h"
#include "tests/support/sim_machine.h"

namespace viewer {
namespace {

using ViewerData = rt::test::SimMachine;

// Row r of a row-pointer array starts `length` bytes after row r - 1, right behind the
// pointer block.
::testing::AssertionResult RowsFollowTheirPointers(uint8_t** rows, int32_t count, int32_t length)
{
    uint8_t* first = reinterpret_cast<uint8_t*>(rows) + count * sizeof(uint8_t*);
    for (int32_t r = 0; r < count; ++r)
        if (rows[r] != first + r * length)
            return ::testing::AssertionFailure() << "row " << r << " is not at its place";
    return ::testing::AssertionSuccess();
}

TEST_F(ViewerData, GlobalArraysHaveTheirShapesInAllocationOrder)
{
    rt::HeapFrame frame;
    MakeGlobalArrays();
    ASSERT_NE(BackBuffer, nullptr);
    ASSERT_NE(Texture, nullptr);
    ASSERT_NE(Palette, nullptr);
    ASSERT_NE(ShadeTable, nullptr);
    EXPECT_TRUE(RowsFollowTheirPointers(BackBuffer, 480, 480));
    EXPECT_TRUE(RowsFollowTheirPointers(Palette, 256, 3));
    EXPECT_TRUE(RowsFollowTheirPointers(ShadeTable, 192, 256));
    // One after the other on the heap, in the order BackBuffer, Texture, Palette, ShadeTable.
    EXPECT_LE(BackBuffer[479] + 480, Texture);
    EXPECT_LE(Texture + 640 * 480, reinterpret_cast<uint8_t*>(Palette));
    EXPECT_LE(Palette[255] + 3, reinterpret_cast<uint8_t*>(ShadeTable));
    // Pixel (x, y) of the frame is byte y * 480 + x of one block, as the image copy reads it.
    EXPECT_EQ(&BackBuffer[7][5], BackBuffer[0] + 7 * 480 + 5);
    EXPECT_EQ(&ShadeTable[100][3], ShadeTable[0] + 100 * 256 + 3);
}

} // namespace
} // namespace viewer
