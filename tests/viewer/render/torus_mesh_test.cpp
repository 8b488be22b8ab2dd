/*
 * Checks the mesh that MakeTorus builds from Sectors and Sections: positions, face normals, vertex
 * normals and the extent of its writes. The first index goes round the ring, the second round the
 * tube. Vertices and vertex normals have one closing row and column more than the faces, which is
 * why the loops differ in their upper bounds.
 */
#include "viewer/render/torus_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace viewer {
namespace {

std::unique_ptr<ViewerState> Mesh(int32_t sectors, int32_t sections)
{
    auto s = std::make_unique<ViewerState>();
    s->Sectors = sectors;
    s->Sections = sections;
    MakeTorus(*s);
    return s;
}

TEST(MakeTorus, VerticesLieOnTheTube)
{
    auto s = Mesh(13, 16);
    // Angle 0 on both circles: 100 + 60 = 160, exact because cos 0 is 1 and sin 0 is 0.
    const Vector& v0 = s->Vertices[0][0];
    EXPECT_EQ(v0[0], 160.0);
    EXPECT_EQ(v0[1], 0.0);
    EXPECT_EQ(v0[2], 0.0);
    const Vector& top = s->Vertices[0][4];   // a quarter round the tube
    EXPECT_NEAR(top[0], 100.0, 1e-12);
    EXPECT_NEAR(top[1], 0.0, 1e-12);
    EXPECT_NEAR(top[2], 60.0, 1e-12);
    const Vector& inner = s->Vertices[0][8];   // half way round
    EXPECT_NEAR(inner[0], 40.0, 1e-12);
    EXPECT_NEAR(inner[2], 0.0, 1e-12);
    // The closing row comes from 2 pi, so it differs from row 0 by the rounding of sin(2 pi).
    const Vector& last = s->Vertices[13][0];
    EXPECT_NEAR(last[0], 160.0, 1e-12);
    EXPECT_NE(last[1], 0.0);
    // sin of the double nearest 2 pi is about -2.45e-16; times 160 that is -3.9e-14.
    EXPECT_NEAR(last[1], -3.9e-14, 1e-15);
    // Every vertex is 60 from the centre circle of radius 100.
    for (int32_t i = 0; i <= 13; ++i)
        for (int32_t j = 0; j <= 16; ++j) {
            const Vector& p = s->Vertices[i][j];
            // Distance from the z axis less the ring's radius; with z it forms a right triangle
            // whose hypotenuse is the tube's radius, 60.
            double ring = std::sqrt(p[0] * p[0] + p[1] * p[1]) - 100.0;
            EXPECT_NEAR(ring * ring + p[2] * p[2], 3600.0, 1e-9);
        }
}

TEST(MakeTorus, FaceNormalsAreUnitAndPointOutOfTheTube)
{
    auto s = Mesh(13, 13);
    // The edges leaving (160, 0, 0) run along (c, s, 0) and (c, 0, s), with c = cos(2 pi / 13) - 1
    // = -0.115 and s = 0.465. Their normal lies along (s, -c, -c), of length 0.492, which gives
    // 0.944, 0.233, 0.233.
    const Vector& n = s->FaceNormals[0][0];
    EXPECT_NEAR(n[0], 0.944, 5e-4);
    EXPECT_NEAR(n[1], 0.233, 5e-4);
    EXPECT_NEAR(n[2], 0.233, 5e-4);
    for (int32_t i = 0; i < 13; ++i)
        for (int32_t j = 0; j < 13; ++j) {
            const Vector& f = s->FaceNormals[i][j];
            EXPECT_NEAR(DotProduct(f, f), 1.0, 1e-15);
            // From the centre line of the tube at sector i to the face's first corner.
            double theta = i / 13.0 * 2.0 * 3.141592653589793;
            Vector centre{{100.0 * std::cos(theta), 100.0 * std::sin(theta), 0.0}}, out;
            VecSub(s->Vertices[i][j], centre, out);
            EXPECT_GT(DotProduct(f, out), 0.0) << i << ", " << j;
        }
}

TEST(MakeTorus, VertexNormalsCloseTheSurfaceExactly)
{
    // Compared without a tolerance: the seam's vertices may differ by rounding, but its normals
    // must be identical on both sides.
    for (auto [sectors, sections] : {std::pair{3, 5}, std::pair{13, 13}, std::pair{63, 63}}) {
        auto s = Mesh(sectors, sections);
        for (int32_t j = 0; j <= sections; ++j)
            for (int32_t k = 0; k < 3; ++k)
                ASSERT_EQ(s->VertexNormals[sectors][j][k], s->VertexNormals[0][j][k]);
        for (int32_t i = 0; i <= sectors; ++i)
            for (int32_t k = 0; k < 3; ++k)
                ASSERT_EQ(s->VertexNormals[i][sections][k], s->VertexNormals[i][0][k]);
        const Vector& n = s->VertexNormals[0][0];   // straight out at (160, 0, 0)
        EXPECT_NEAR(n[0], 1.0, 1e-12);
        EXPECT_NEAR(n[1], 0.0, 1e-12);
        EXPECT_NEAR(n[2], 0.0, 1e-12);
    }
}

TEST(MakeTorus, LeavesElementsBeyondTheMeshAlone)
{
    auto s = std::make_unique<ViewerState>();
    // With 3 x 3 faces, vertices use indices 0 to 3 and faces 0 to 2, so each marker sits just
    // past the end.
    s->Vertices[4][0][0] = 7.0;
    s->FaceNormals[3][0][0] = 7.0;
    s->VertexNormals[0][4][0] = 7.0;
    s->Sectors = 3;
    s->Sections = 3;
    MakeTorus(*s);
    EXPECT_EQ(s->Vertices[4][0][0], 7.0);
    EXPECT_EQ(s->FaceNormals[3][0][0], 7.0);
    EXPECT_EQ(s->VertexNormals[0][4][0], 7.0);
}

} // namespace
} // namespace viewer
