/*
 * Checks the painter's order of the torus faces, first for the sort alone and then for the face
 * list built from a mesh. The sort tests use hand-made arrays and pin the order of equal keys. The
 * mesh tests recompute each key from the view vertices, so they need a view whose vertices are
 * already transformed.
 */
#include "viewer/render/face_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "tests/viewer/render/view_fixture.h"

namespace viewer {
namespace {

TEST(SortFaces, ShellSortOrderWithTies)
{
    // Gap 2 swaps keys 0 and 2 (2 < 5), putting the second 5 ahead of the first; gap 1 then
    // finds nothing to do. A stable sort would give ids 11, 12.
    int32_t keys[] = {2, 5, 5, 1};
    int32_t ids[] = {10, 11, 12, 13};
    SortFaces(keys, ids, 4);
    EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), (std::vector<int32_t>{5, 5, 2, 1}));
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 4), (std::vector<int32_t>{12, 11, 10, 13}));

    // Here the ties do keep their input order: 11 stays before 13 (key 3) and 10 before 14 (key
    // 1).
    int32_t keys5[] = {1, 3, 2, 3, 1};
    int32_t ids5[] = {10, 11, 12, 13, 14};
    SortFaces(keys5, ids5, 5);
    EXPECT_EQ(std::vector<int32_t>(ids5, ids5 + 5), (std::vector<int32_t>{11, 13, 12, 10, 14}));
}

TEST(SortFaces, FarthestFirstWithEachIdKeptWithItsKey)
{
    std::vector<int32_t> keys(3969), ids(3969);
    uint32_t seed = 12345;
    // The unsigned seed wraps harmlessly, and the shift leaves 24 bits, so the cast stays
    // non-negative and keys run from -1000 to 999. With 3969 entries for 2000 values, ties are
    // certain.
    for (size_t k = 0; k < keys.size(); ++k) {
        seed = seed * 1103515245u + 12345u;
        keys[k] = static_cast<int32_t>(seed >> 8) % 2000 - 1000;
        ids[k] = static_cast<int32_t>(k);
    }
    std::vector<int32_t> original = keys;
    SortFaces(keys.data(), ids.data(), static_cast<int32_t>(keys.size()));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), std::greater<>()));
    // Matching keys alone would miss an id copied over another of equal key; marking each id
    // catches that.
    std::vector<bool> seen(ids.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        ASSERT_EQ(keys[k], original[ids[k]]);
        seen[ids[k]] = true;
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));

    int32_t one[] = {4}, oneId[] = {9};
    SortFaces(one, oneId, 1);
    SortFaces(one, oneId, 0);
    EXPECT_EQ(oneId[0], 9);
}

TEST(OrderFaces, ListsEveryFaceKeyedByItsCornerDepths)
{
    auto s = test::StartView(13, 13);
    OrderFaces(*s);
    ASSERT_EQ(s->FaceCount, 169);
    std::set<int32_t> ids(s->FaceIds, s->FaceIds + 169);
    EXPECT_EQ(ids.size(), 169u);
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), 12 * 256 + 12);
    for (int32_t k = 0; k < 169; ++k) {
        // An id packs j above the low byte: 12 * 256 + 12 is face (12, 12).
        int32_t i = s->FaceIds[k] & 255, j = s->FaceIds[k] >> 8;
        ASSERT_LT(i, 13);
        ASSERT_LT(j, 13);
        int32_t key = s->ViewVertices[i][j][2] + s->ViewVertices[i + 1][j][2] + s->ViewVertices[i + 1][j + 1][2]
                    + s->ViewVertices[i][j + 1][2];
        ASSERT_EQ(s->FaceKeys[k], key);
        if (k > 0) {
            ASSERT_GE(s->FaceKeys[k - 1], s->FaceKeys[k]);
        }
    }
    // The largest mesh fills 3969 of the 4096 entries.
    auto big = test::StartView(63, 63);
    OrderFaces(*big);
    EXPECT_EQ(big->FaceCount, 3969);
}

} // namespace
} // namespace viewer
