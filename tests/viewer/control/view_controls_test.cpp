// The view state and the mouse controls, frame by frame as the loop runs them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/viewer/control/viewer_setup.h"
#include "viewer/control/interaction_loop.h"
#include "viewer/data/vector.h"

namespace viewer::control_test {
namespace {

constexpr int Left = 1, Right = 2, Both = 3;

bool same(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof(Vector)) == 0; }

class ViewControls : public ViewerFrames {};

TEST_F(ViewControls, ResetGivesTheStartUpView)
{
    ViewerState s{};
    s.Vertices[0][0] = Vector{{1.0, 2.0, 3.0}};
    ResetView(s);
    EXPECT_EQ(s.Sectors, 13);
    EXPECT_EQ(s.Sections, 13);
    EXPECT_EQ(s.Zoom, 1.0);
    EXPECT_EQ(s.Pan[0], 0);
    EXPECT_EQ(s.Pan[1], 0);
    EXPECT_EQ(s.Pan[2], -200);
    EXPECT_EQ(s.Ambient, 123.0);
    EXPECT_EQ(s.FrameCount, 0);
    EXPECT_TRUE(same(s.AxisX, Vector{{1.0, 0.0, 0.0}}));
    EXPECT_TRUE(same(s.AxisY, Vector{{0.0, 1.0, 0.0}}));
    EXPECT_NEAR(s.LightDir[0], -0.11686, 1e-5);
    EXPECT_NEAR(s.LightDir[1], -0.19477, 1e-5);
    EXPECT_NEAR(s.LightDir[2], -0.97386, 1e-5);
    EXPECT_EQ(s.Vertices[0][0][0], 160.0);   // the mesh is built for 13 x 13
}

TEST_F(ViewControls, ViewCoordinatesRoundHalfToEvenAndStopAtTheIntegerRange)
{
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {1e9 + 0.5, 1000000000},
        {2147483647.4, INT32_MAX}, {2147483648.0, INT32_MAX}, {1e300, INT32_MAX},
        {-2147483648.4, INT32_MIN}, {-1e300, INT32_MIN}, {HUGE_VAL, INT32_MAX}, {-HUGE_VAL, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewCoordinate(c.in), c.out) << c.in;
}

TEST_F(ViewControls, WithoutButtonOrMovementTheAxesKeepTheirValues)
{
    inViewer([&](ViewerState& s) {
        RunFrame(s);
        Vector x = s.AxisX, y = s.AxisY, z = s.AxisZ;
        EXPECT_TRUE(same(z, Vector{{0.0, 0.0, 1.0}}));
        for (int i = 0; i < 3; ++i)
            RunFrame(s);
        EXPECT_TRUE(same(s.AxisX, x));
        EXPECT_TRUE(same(s.AxisY, y));
        EXPECT_TRUE(same(s.AxisZ, z));
    });
}

TEST_F(ViewControls, MovingTheMouseTurnsTheNearSideWithIt)
{
    // The vertex nearest the viewer (smallest z) follows the mouse: right, then down.
    inViewer([&](ViewerState& s) {
        RunFrame(s);
        auto nearest = [&] {
            int bi = 0, bj = 0;
            for (int i = 0; i <= s.Sectors; ++i)
                for (int j = 0; j <= s.Sections; ++j)
                    if (s.ViewVertices[i][j][2] < s.ViewVertices[bi][bj][2]) {
                        bi = i;
                        bj = j;
                    }
            return std::pair{bi, bj};
        };
        auto [i, j] = nearest();
        int32_t x0 = s.ViewVertices[i][j][0], y0 = s.ViewVertices[i][j][1];
        packet(40, 0, 0);
        RunFrame(s);
        EXPECT_GT(s.ViewVertices[i][j][0], x0);
        EXPECT_EQ(s.AxisY[0], 0.0);   // a move right turns about the view's y axis only
        packet(0, 40, 0);
        RunFrame(s);
        EXPECT_GT(s.ViewVertices[i][j][1], y0);
        EXPECT_NEAR(s.AxisX[0], std::cos(40 / 500.0), 1e-12);
    });
}

TEST_F(ViewControls, RightButtonPansTenRightAndFiveDownAndLeavesTheOrientation)
{
    inViewer([&](ViewerState& s) {
        RunFrame(s);
        auto before = std::make_unique<ViewerState>(s);
        packet(10, 5, Right);
        RunFrame(s);
        EXPECT_EQ(s.Pan[0], 10);
        EXPECT_EQ(s.Pan[1], 5);
        EXPECT_EQ(s.Pan[2], -200);
        EXPECT_TRUE(same(s.AxisX, before->AxisX));
        EXPECT_TRUE(same(s.AxisY, before->AxisY));
        EXPECT_TRUE(same(s.LightDir, before->LightDir));
        for (int i = 0; i <= s.Sectors; ++i)
            for (int j = 0; j <= s.Sections; ++j) {
                ASSERT_EQ(s.ViewVertices[i][j][0], before->ViewVertices[i][j][0] + 10);
                ASSERT_EQ(s.ViewVertices[i][j][1], before->ViewVertices[i][j][1] + 5);
                ASSERT_EQ(s.ViewVertices[i][j][2], before->ViewVertices[i][j][2]);
            }
    });
}

TEST_F(ViewControls, BothButtonsAThousandCountsDownDoubleTheZoom)
{
    inViewer([&](ViewerState& s) {
        for (int i = 0; i < 4; ++i)
            packet(0, 250, Both);
        RunFrame(s);   // the loop's read and UpdateView's two reads take one packet each
        EXPECT_EQ(s.Zoom, 1.75);
        RunFrame(s);
        EXPECT_EQ(s.Zoom, 2.0);
        EXPECT_TRUE(same(s.AxisX, Vector{{1.0, 0.0, 0.0}}));
        // Vertex (0, 0) sits at (160, 0, 0) in the model: twice as far out now.
        EXPECT_EQ(s.ViewVertices[0][0][0], 320);
        EXPECT_EQ(s.ViewVertices[0][0][1], 0);
        EXPECT_EQ(s.ViewVertices[0][0][2], -200);
        packet(0, -500 / 2, Both);
        packet(0, -500 / 2, Both);
        RunFrame(s);
        EXPECT_EQ(s.Zoom, 1.5);
    });
}

TEST_F(ViewControls, LeftButtonWithOnePacketAFrameTurnsOnlyTheLight)
{
    inViewer([&](ViewerState& s) {
        RunFrame(s);
        for (auto [dx, dy] : {std::pair{30, -20}, std::pair{-75, 0}, std::pair{0, 120}}) {
            Vector light = s.LightDir;
            RotateXYZ(light, dy / 1500.0, -dx / 1500.0, 0.0);   // a third of the torus's rate
            packet(dx, dy, Left);
            RunFrame(s);
            EXPECT_TRUE(same(s.LightDir, light));
            EXPECT_TRUE(same(s.AxisX, Vector{{1.0, 0.0, 0.0}}));
            EXPECT_TRUE(same(s.AxisY, Vector{{0.0, 1.0, 0.0}}));
        }
    });
}

TEST_F(ViewControls, QueuedLeftButtonPacketsStillRotateTheTorusInUpdateViewsReads)
{
    inViewer([&](ViewerState& s) {
        RunFrame(s);
        Vector light = s.LightDir;
        packet(30, 0, Left);   // the loop's read: left alone, so the light turns
        packet(30, 0, Left);   // MoveLight's read: it takes both packets' movement
        packet(60, 0, Left);   // UpdateView's own read: left alone again, so it rotates
        RunFrame(s);
        RotateXYZ(light, 0.0, -60 / 1500.0, 0.0);
        EXPECT_TRUE(same(s.LightDir, light));
        Vector axis{{1.0, 0.0, 0.0}};
        RotateXYZ(axis, 0.0, -60 / 500.0, 0.0);
        EXPECT_TRUE(same(s.AxisX, axis));
    });
}

TEST_F(ViewControls, EachReaderGoesByItsOwnMouseRecord)
{
    // The loop sees the left button alone and turns the light; the packet UpdateView reads
    // has the right button as well, so it zooms instead of rotating.
    inViewer([&](ViewerState& s) {
        RunFrame(s);
        Vector light = s.LightDir;
        RotateXYZ(light, 100 / 1500.0, 0.0, 0.0);
        packet(0, 0, Left);
        packet(0, 100, Left);
        packet(0, 100, Both);
        RunFrame(s);
        EXPECT_TRUE(same(s.LightDir, light));
        EXPECT_DOUBLE_EQ(s.Zoom, 1.1);
        EXPECT_TRUE(same(s.AxisX, Vector{{1.0, 0.0, 0.0}}));
    });
}

TEST_F(ViewControls, UpdateViewGoesByTheButtonsAsItsMovementReadLeavesThem)
{
    // The mouse record is the run-time's own: the packet that UpdateView's movement read
    // takes brings its buttons with it, and those decide between rotating and panning.
    struct Case {
        const char* name;
        int recordButtons, movementButtons;   // of the packets UpdateView's two reads take
        bool pans;
    };
    const Case cases[] = {
        {"right button arrives with the movement", 0, Right, true},
        {"right button released with the movement", Right, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inViewer([&](ViewerState& s) {
            RunFrame(s);
            packet(0, 0, 0);                    // the loop's read: no button, no MoveLight
            packet(0, 0, c.recordButtons);      // UpdateView's mouse record
            packet(10, 5, c.movementButtons);   // UpdateView's movement
            RunFrame(s);
            Vector axis{{1.0, 0.0, 0.0}};
            if (!c.pans)
                RotateXYZ(axis, 5 / 500.0, -10 / 500.0, 0.0);
            EXPECT_EQ(s.Pan[0], c.pans ? 10 : 0);
            EXPECT_EQ(s.Pan[1], c.pans ? 5 : 0);
            EXPECT_TRUE(same(s.AxisX, axis));
        });
    }
}

TEST_F(ViewControls, ExtremeViewsDrawNothingOutsideTheViewAndBackBuffer)
{
    struct Case {
        const char* name;
        double zoom;
        int32_t panX, panY;
        Vector light;
    };
    const Case cases[] = {
        {"zoom 0", 0.0, 0, 0, Vector{{-0.1, -0.2, -0.97}}},
        {"negative zoom", -2.5, 0, 0, Vector{{-0.1, -0.2, -0.97}}},
        {"huge zoom", 1e12, 0, 0, Vector{{-0.1, -0.2, -0.97}}},
        {"far zoom beyond the integers", 1e300, 0, 0, Vector{{-0.1, -0.2, -0.97}}},
        {"panned far left", 1.0, -300, 0, Vector{{-0.1, -0.2, -0.97}}},
        {"pan at the integer edge", 1.0, INT32_MAX - 5, INT32_MIN + 5, Vector{{-0.1, -0.2, -0.97}}},
        {"light in the backdrop plane", 1.0, 0, 0, Vector{{0.6, 0.8, 0.0}}},
        {"light grazing the plane", 1.0, 0, 0, Vector{{0.6, 0.8, 1e-9}}},
        {"light from behind", 1.0, 0, 0, Vector{{0.0, 0.0, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inViewer([&](ViewerState& s) {
            std::vector<uint8_t> texture(Texture, Texture + TextureWidth * TextureHeight);
            std::vector<uint8_t> palette(Palette[0], Palette[0] + 256 * 3);
            std::vector<uint8_t> shades(ShadeTable[0], ShadeTable[0] + ShadeLevels * 256);
            s.Zoom = c.zoom;
            s.Pan[0] = c.panX;
            s.Pan[1] = c.panY;
            s.LightDir = c.light;
            RunFrame(s);
            packet(7, 3, Right);   // wraps a pan at the edge
            RunFrame(s);
            EXPECT_TRUE(std::equal(texture.begin(), texture.end(), Texture));
            EXPECT_TRUE(std::equal(palette.begin(), palette.end(), Palette[0]));
            EXPECT_TRUE(std::equal(shades.begin(), shades.end(), ShadeTable[0]));
            // Left of the view only the panel: its first row, and black below it.
            EXPECT_EQ(textAt(0, 0, 20), "Mouse rotates torus ");
            for (int y = 256; y < 480; ++y)
                for (int x = 0; x < 160; ++x)
                    ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
        });
    }
}

} // namespace
} // namespace viewer::control_test
