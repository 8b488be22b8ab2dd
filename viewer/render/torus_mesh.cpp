#include "viewer/render/torus_mesh.h"

#include <vtgfx/reals.h>

namespace viewer {

namespace {
constexpr double MajorRadius = 100.0;
constexpr double TubeRadius = 60.0;
constexpr double Pi = 3.141592653589793;
}

void MakeTorus(ViewerState& state)
{
    const int32_t sectors = state.Sectors, sections = state.Sections;

    // The last row and column come from the angle 2 pi itself, not copies of row and column 0.
    for (int32_t i = 0; i <= sectors; ++i) {
        double theta = ((static_cast<double>(i) / static_cast<double>(sectors)) * Pi) * 2.0;
        double sinTheta = rt::intr56(theta);
        double cosTheta = rt::intr60(theta);
        for (int32_t j = 0; j <= sections; ++j) {
            double phi = ((static_cast<double>(j) / static_cast<double>(sections)) * Pi) * 2.0;
            double sinPhi = rt::intr56(phi);
            double cosPhi = rt::intr60(phi);
            Vector& p = state.Vertices[i][j];
            p[0] = (MajorRadius + TubeRadius * cosPhi) * cosTheta;
            p[1] = (MajorRadius + TubeRadius * cosPhi) * sinTheta;
            p[2] = TubeRadius * sinPhi;
        }
    }

    // Edge along the sector, then along the section: the normal points out of the tube.
    Vector E1, E2;
    for (int32_t i = 0; i < sectors; ++i) {
        for (int32_t j = 0; j < sections; ++j) {
            VecSub(state.Vertices[i + 1][j], state.Vertices[i][j], E1);
            VecSub(state.Vertices[i][j + 1], state.Vertices[i][j], E2);
            CrossProduct(E1, E2, state.FaceNormals[i][j]);
            Normalize(state.FaceNormals[i][j]);
        }
    }

    // The four faces around a vertex, wrapping round both ways.
    for (int32_t i = 0; i <= sectors; ++i) {
        int32_t i1 = i == sectors ? 0 : i;
        int32_t i0 = i == 0 ? sectors - 1 : i - 1;
        for (int32_t j = 0; j <= sections; ++j) {
            int32_t j1 = j == sections ? 0 : j;
            int32_t j0 = j == 0 ? sections - 1 : j - 1;
            Vector& n = state.VertexNormals[i][j];
            for (int32_t k = 0; k < 3; ++k)
                n[k] = ((state.FaceNormals[i1][j1][k] + state.FaceNormals[i0][j1][k])
                        + state.FaceNormals[i0][j0][k])
                     + state.FaceNormals[i1][j0][k];
            Normalize(n);
        }
    }
}

} // namespace viewer
