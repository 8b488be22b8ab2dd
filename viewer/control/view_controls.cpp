#include "viewer/control/view_controls.h"

#include <vtgfx/int32.h>
#include <vtgfx/mouse.h>

#include "viewer/data/vector.h"
#include "viewer/render/rounding.h"
#include "viewer/render/torus_mesh.h"

namespace viewer {

namespace {

constexpr int32_t RightButton = 2;
constexpr int32_t BothButtons = 3;

// v's image under the axes: (v[0] * AxisX[k] + v[1] * AxisY[k]) + v[2] * AxisZ[k].
double Transform(const ViewerState& s, const Vector& v, int k)
{
    return (v[0] * s.AxisX[k] + v[1] * s.AxisY[k]) + v[2] * s.AxisZ[k];
}

} // namespace

int32_t ViewCoordinate(double v)
{
    int32_t out;
    if (RoundToInt32(v, out))
        return out;
    if (v != v)
        return 0;   // not reached: the mesh and Zoom stay finite
    return v > 0 ? INT32_MAX : INT32_MIN;
}

void ResetView(ViewerState& s)
{
    s.Sectors = 13;
    s.Sections = 13;
    s.Zoom = 1.0;
    s.Pan[0] = 0;
    s.Pan[1] = 0;
    s.Pan[2] = -200;
    s.Ambient = 41.0 * 3.0;
    s.FrameCount = 0;
    s.AxisX = Vector{{1.0, 0.0, 0.0}};
    s.AxisY = Vector{{0.0, 1.0, 0.0}};
    s.LightDir = Vector{{-0.3, -0.5, -2.5}};
    Normalize(s.LightDir);
    MakeTorus(s);
}

void MoveLight(ViewerState& s)
{
    const rt::MouseMove* move = rt::intr87();
    RotateXYZ(s.LightDir, move->mickdy / 1500.0, rt::wneg(move->mickdx) / 1500.0, 0.0);
}

void UpdateView(ViewerState& s)
{
    double Ax = 0.0, Ay = 0.0, Az = 0.0;
    s.Mouse = rt::intr86();
    const rt::MouseMove* move = rt::intr87();
    int32_t dx = move->mickdx, dy = move->mickdy;
    // The record is the run-time's own: a packet that the movement read took has brought its
    // buttons into it, and those are the ones that go with the movement.
    int32_t buttons = s.Mouse->micebut & BothButtons;
    if (buttons == RightButton) {
        s.Pan[0] = rt::wadd(s.Pan[0], dx);
        s.Pan[1] = rt::wadd(s.Pan[1], dy);
    } else if (buttons == BothButtons) {
        s.Zoom = s.Zoom + dy / 1000.0;
    } else {
        // No button, or the left one alone.
        Ay = rt::wneg(dx) / 500.0;
        Ax = dy / 500.0;
        Az = 0.0;
    }
    RotateXYZ(s.AxisX, Ax, Ay, Az);
    RotateXYZ(s.AxisY, Ax, Ay, Az);
    CrossProduct(s.AxisX, s.AxisY, s.AxisZ);

    for (int32_t i = 0; i <= s.Sectors; ++i)
        for (int32_t j = 0; j <= s.Sections; ++j)
            for (int k = 0; k < 3; ++k)
                s.ViewVertices[i][j][k] =
                    rt::wadd(ViewCoordinate(s.Zoom * Transform(s, s.Vertices[i][j], k)), s.Pan[k]);
    for (int32_t i = 0; i < s.Sectors; ++i)
        for (int32_t j = 0; j < s.Sections; ++j)
            for (int k = 0; k < 3; ++k)
                s.ViewFaceNormals[i][j][k] = Transform(s, s.FaceNormals[i][j], k);
    for (int32_t i = 0; i <= s.Sectors; ++i)
        for (int32_t j = 0; j <= s.Sections; ++j)
            for (int k = 0; k < 3; ++k)
                s.ViewVertexNormals[i][j][k] = Transform(s, s.VertexNormals[i][j], k);
}

} // namespace viewer
