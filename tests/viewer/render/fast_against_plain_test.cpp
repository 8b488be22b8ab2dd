// The fast rasterizer, colour table, rounding, face order and drawing passes against their
// plain versions (tests/reference): the same pictures, tables and values, byte for byte, on
// random polygons in every pixel mode, random palettes and a long script of varied frames,
// drawn on one thread and in bands on several.
#include <algorithm>
#include <functional>
#include <string>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime/base/errors.h"
#include "runtime/base/heap.h"
#include "runtime/base/unwind.h"
#include "tests/reference/plain_render.h"
#include "tests/viewer/render/render_arrays.h"
#include "tests/viewer/render/view_fixture.h"
#include "viewer/data/vector.h"
#include "viewer/render/colour_table.h"
#include "viewer/render/face_order.h"
#include "viewer/render/face_passes.h"
#include "viewer/render/frame_threads.h"
#include "viewer/render/rasterizer.h"
#include "viewer/render/rounding.h"
#include "viewer/render/torus_mesh.h"

namespace viewer::test {
namespace {

class FastAgainstPlain : public RenderTest {
protected:
    std::mt19937 random{20261222};

    int32_t uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); }

    std::vector<uint8_t> picture() const
    {
        std::vector<uint8_t> p(ViewSize * ViewSize);
        for (int32_t y = 0; y < ViewSize; ++y)
            std::memcpy(&p[y * ViewSize], BackBuffer[y], ViewSize);
        return p;
    }
    void show(const std::vector<uint8_t>& p)
    {
        for (int32_t y = 0; y < ViewSize; ++y)
            std::memcpy(BackBuffer[y], &p[y * ViewSize], ViewSize);
    }
    // Random texels, a random shade table and a picture with many shadow marks.
    void scramble()
    {
        for (int32_t i = 0; i < TextureWidth * TextureHeight; ++i)
            Texture[i] = static_cast<uint8_t>(uniform(0, 255));
        for (int32_t l = 0; l < ShadeLevels; ++l)
            for (int32_t t = 0; t < 256; ++t)
                ShadeTable[l][t] = static_cast<uint8_t>(uniform(0, 255));
        for (int32_t y = 0; y < ViewSize; ++y)
            for (int32_t x = 0; x < ViewSize; ++x)
                pixel(x, y) = uniform(0, 3) == 0 ? ShadowColour : static_cast<uint8_t>(uniform(0, 254));
    }
    // Runs draw with the fast code and then, on the same starting picture, with the plain
    // code; true when both leave the same picture.
    void scriptFrame(ViewerState& s, int32_t frame);
    // The fast frame against the plain passes, on the same starting picture.
    bool samePlainFrame(ViewerState& s, const std::function<void()>& fast);

    template <typename Fast, typename Plain>
    bool samePicture(Fast fast, Plain plain)
    {
        const std::vector<uint8_t> before = picture();
        fast();
        const std::vector<uint8_t> fastPicture = picture();
        show(before);
        plain();
        return picture() == fastPicture && guardsIntact();
    }
};

TEST_F(FastAgainstPlain, RandomPolygonsInEveryPixelMode)
{
    scramble();
    // A coordinate mostly near the frame, sometimes far out or at the ends of the 16.16 range.
    auto coordinate = [&] {
        switch (uniform(0, 9)) {
        case 0: return uniform(-32768, 32767);
        case 1: return uniform(0, 1) ? uniform(32700, 32800) : uniform(-32800, -32700);
        case 2: return uniform(-20, 20);
        default: return uniform(-300, 780);
        }
    };
    for (int32_t trial = 0; trial < 2400; ++trial) {
        const int32_t n = uniform(3, 8), mode = trial % 3;
        int32_t points[17] = {n}, shades[8] = {}, tex[17] = {};
        const int32_t ox = uniform(0, 4) == 0 ? coordinate() : 240, oy = uniform(0, 4) == 0 ? coordinate() : 240;
        // Small, large and degenerate shapes: a centre and a radius for the vertices.
        const int32_t cx = coordinate() - ox, cy = coordinate() - oy, r = uniform(0, 3) ? uniform(0, 80) : uniform(0, 2000);
        for (int32_t k = 0; k < n; ++k) {
            points[1 + 2 * k] = cx + uniform(-r, r);
            points[2 + 2 * k] = uniform(0, 9) == 0 ? points[2] : cy + uniform(-r, r);
            tex[1 + 2 * k] = uniform(0, 12) ? uniform(0, TextureWidth - 1) : uniform(-5, 700);
            tex[2 + 2 * k] = uniform(0, 12) ? uniform(0, TextureHeight - 1) : uniform(-5, 500);
            shades[k] = uniform(0, 30) ? uniform(0, ShadeLevels - 1) : uniform(-3, 300);
        }
        if (mode == 1) {
            shades[0] = ShadowColour;
        } else if (mode == 2) {
            shades[2] = uniform(-5, -1);
        } else if (shades[0] == ShadowColour || shades[2] < 0) {
            shades[0] = shades[2] = 7;
        }
        ASSERT_TRUE(samePicture([&] { DrawPolygon(ox, oy, points, shades, tex); },
                                [&] { plain::DrawPolygon(ox, oy, points, shades, tex); }))
            << "trial " << trial << " mode " << mode;
    }
}

// Polygons of up to four vertices walk their two chains of edges row by row unless some row
// crosses them four times: sides that cross, rows where both sides meet in one column (the
// crossing of the edge added first is the left one), flat tops and bottoms, concave and
// degenerate shapes, in both windings, at the frame's edges, and drawn in two bands split
// at every row of the shape.
TEST_F(FastAgainstPlain, SmallPolygonShapesGiveThePlainPicture)
{
    scramble();
    struct Shape {
        const char* name;
        int32_t n;
        int32_t xy[8];
    };
    const Shape shapes[] = {
        {"bow-tie, its sides crossing", 4, {0, 0, 40, 0, 0, 30, 40, 30}},
        {"bow-tie on its side", 4, {0, 0, 0, 30, 40, 0, 40, 30}},
        {"arrow: four crossings a row", 4, {0, 0, 20, 30, 40, 0, 20, 10}},
        {"trapezium, flat top and bottom", 4, {5, 0, 30, 0, 40, 20, 0, 20}},
        {"diamond meeting in one column at both ends", 4, {10, 0, 14, 10, 10, 20, 6, 10}},
        {"sliver one column wide", 4, {7, 0, 8, 12, 7, 25, 7, 12}},
        {"quadrilateral with a vertex on a side", 4, {0, 0, 20, 10, 40, 20, 0, 20}},
        {"all on one line", 4, {0, 0, 10, 10, 20, 20, 30, 30}},
        {"two vertices alike", 4, {0, 0, 30, 5, 30, 5, 10, 25}},
        {"triangle", 3, {0, 0, 33, 17, 3, 29, 0, 0}},
        {"triangle, flat bottom", 3, {12, 0, 30, 22, 0, 22, 0, 0}},
    };
    const int32_t origins[][2] = {{240, 240}, {-20, 100}, {455, 300}, {200, -15}, {100, 465}};
    for (const Shape& shape : shapes)
        for (bool reversed : {false, true})
            for (int32_t mode = 0; mode < 3; ++mode)
                for (const auto& origin : origins) {
                    int32_t points[9] = {shape.n}, shades[4], tex[9] = {};
                    for (int32_t k = 0; k < shape.n; ++k) {
                        const int32_t from = reversed ? shape.n - 1 - k : k;
                        points[1 + 2 * k] = shape.xy[2 * from];
                        points[2 + 2 * k] = shape.xy[2 * from + 1];
                        tex[1 + 2 * k] = 17 + 150 * from;
                        tex[2 + 2 * k] = 300 - 90 * from;
                        shades[k] = 20 + 50 * from;
                    }
                    if (mode == 1)
                        shades[0] = ShadowColour;
                    else if (mode == 2)
                        shades[2] = -1;
                    const int32_t top = origin[1];
                    for (int32_t split = top - 1; split <= top + 31; split += 4) {
                        const int32_t at = std::clamp(split, 1, ViewSize - 1);
                        ASSERT_TRUE(samePicture(
                            [&] {
                                DrawPolygonRows(RowBand{0, at - 1, true}, origin[0], origin[1], points, shades, tex);
                                DrawPolygonRows(RowBand{at, ViewSize - 1, true}, origin[0], origin[1], points, shades, tex);
                            },
                            [&] { plain::DrawPolygon(origin[0], origin[1], points, shades, tex); }))
                            << shape.name << (reversed ? ", reversed" : "") << ", mode " << mode << ", origin "
                            << origin[0] << " " << origin[1] << ", bands split at row " << at;
                    }
                }
}

TEST_F(FastAgainstPlain, RandomPalettesGiveTheSameTable)
{
    auto table = [] {
        std::vector<uint8_t> t;
        for (int32_t l = 0; l < ShadeLevels; ++l)
            t.insert(t.end(), ShadeTable[l], ShadeTable[l] + 256);
        return t;
    };
    // Channel ranges: the palette's own 0..63, bytes beyond it, and few distinct colours
    // (many ties, many equal targets).
    const int32_t ranges[][2] = {{0, 63}, {0, 63}, {0, 255}, {50, 255}, {0, 3}, {60, 63}};
    for (const auto& range : ranges) {
        for (int32_t i = 0; i < 256; ++i)
            for (int32_t c = 0; c < 3; ++c)
                Palette[i][c] = static_cast<uint8_t>(uniform(range[0], range[1]));
        MakeShadeTable();
        const std::vector<uint8_t> fast = table();
        plain::LiteralShadeTable();
        ASSERT_EQ(fast, table()) << "channels " << range[0] << ".." << range[1];
        for (int32_t k = 0; k < 20; ++k) {
            const int32_t r = uniform(-50, 300), g = uniform(-50, 300), b = uniform(-50, 300);
            EXPECT_EQ(NearestColour(r, g, b), plain::LiteralNearestColour(r, g, b)) << r << " " << g << " " << b;
        }
    }
}

TEST_F(FastAgainstPlain, RoundingMatchesFloorAndFmod)
{
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                             4503599627370495.5, 4503599627370497.0, -4503599627370495.5, 1e300, -1e300,
                             2147483647.5, -2147483648.5, 187.27, -3.7};
    for (double v : values) {
        double fast = RoundHalfEven(v), plainValue = plain::RoundHalfEven(v);
        EXPECT_EQ(std::memcmp(&fast, &plainValue, sizeof fast), 0) << v;
    }
    for (int32_t trial = 0; trial < 20000; ++trial) {
        double v = std::uniform_real_distribution<double>(-1e6, 1e6)(random);
        if (trial % 2)
            v = std::round(v * 2.0) / 2.0;   // halfway cases
        ASSERT_EQ(RoundHalfEven(v), plain::RoundHalfEven(v)) << v;
    }
}

// The face order decides which of two overlapping faces is seen: the same order from the
// same keys, with many ties and keys at the ends of the 32-bit range, for every length up
// to the largest mesh's.
TEST_F(FastAgainstPlain, FaceSortGivesThePlainOrder)
{
    for (int32_t trial = 0; trial < 300; ++trial) {
        const int32_t n = trial < 200 ? uniform(0, 70) : uniform(70, MaxFaces);
        const int32_t spread = uniform(0, 2) == 0 ? 3 : uniform(0, 1) ? 1000 : INT32_MAX;
        std::vector<int32_t> keys(n), ids(n);
        for (int32_t k = 0; k < n; ++k) {
            keys[k] = spread == INT32_MAX ? uniform(INT32_MIN, INT32_MAX) : uniform(-spread, spread);
            ids[k] = k;
        }
        std::vector<int32_t> plainKeys = keys, plainIds = ids;
        SortFaces(keys.data(), ids.data(), n);
        plain::SortFaces(plainKeys.data(), plainIds.data(), n);
        ASSERT_EQ(keys, plainKeys) << n;
        ASSERT_EQ(ids, plainIds) << n;
    }
}

// The backdrop painted from its tiles still takes the first tile's scratch storage from the
// frame heap: with too little room it leaves the picture as it is and reports error 2,
// exactly where the tiles drawn one by one as polygons would.
TEST_F(FastAgainstPlain, BackdropNeedsTheTilesRoomOnTheHeap)
{
    scramble();
    auto s = StartView();
    rt::intr17(0);   // traps off: the error is reported, not raised
    const int32_t shades[4] = {SurfaceBrightness(*s, BackdropNormal), 123, -1, 0};
    const int32_t tileNeeds = 65 * 4 + 200000;   // the first tile's row heads (rows 0..64), the pool
    for (int32_t spare : {64, 4, 0, -4, -150000}) {
        rt::HeapFrame frame;
        rt::intr3(rt::intr18() - (tileNeeds + spare));
        int32_t fastError = 0;
        ASSERT_TRUE(samePicture(
            [&] {
                rt::intr22();
                DrawBackdrop(*s);
                fastError = rt::intr22();
            },
            [&] {
                for (int32_t top = 0; top < 8 * TileSize; top += TileSize)
                    for (int32_t left = 0; left < 8 * TileSize; left += TileSize)
                        DrawPolygon(left, top, TilePoints, shades, TileTexCoords);
            }))
            << spare;
        EXPECT_EQ(fastError, rt::intr22()) << spare;
        EXPECT_EQ(fastError, spare > 0 ? 0 : 2) << spare;
    }
}

// Mesh sizes, rotations, lights (also from behind and nearly in the backdrop's plane), pans,
// zooms from tiny to far past the frame's edges and ambient levels, one frame after another
// on the same picture, as the viewer draws them: frame `frame` of such a script.
void FastAgainstPlain::scriptFrame(ViewerState& v, int32_t frame)
{
    ViewerState* s = &v;
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    if (frame % 2 == 0) {
        s->Sectors = 3 + (frame / 2) % 61;   // every mesh size
        s->Sections = uniform(3, 63);
        MakeTorus(*s);
    }
    s->AxisX = Vector{{1.0, 0.0, 0.0}};
    s->AxisY = Vector{{0.0, 1.0, 0.0}};
    s->AxisZ = Vector{{0.0, 0.0, 1.0}};
    const double ax = real(-3.2, 3.2), ay = real(-3.2, 3.2), az = real(-3.2, 3.2);
    RotateXYZ(s->AxisX, ax, ay, az);
    RotateXYZ(s->AxisY, ax, ay, az);
    RotateXYZ(s->AxisZ, ax, ay, az);
    s->LightDir = Vector{{real(-1, 1), real(-1, 1), frame % 7 == 0 ? real(-1e-3, 1e-3) : real(-3, 1)}};
    Normalize(s->LightDir);
    // Up to where the vertices reach the ends of the 16.16 range and beyond.
    const double zooms[] = {real(0.02, 0.5), real(0.5, 2.0), real(0.5, 2.0), real(2.0, 6.0), real(2.0, 6.0),
                            real(6.0, 40.0), real(2.0, 6.0), real(40.0, 300.0)};
    s->Zoom = zooms[frame % 8];
    s->Pan[0] = uniform(0, 5) ? uniform(-300, 300) : uniform(-3000, 3000);
    s->Pan[1] = uniform(0, 5) ? uniform(-300, 300) : uniform(-3000, 3000);
    s->Pan[2] = uniform(-400, -100);
    s->Ambient = uniform(0, 63) * 3.0;
    for (int32_t i = 0; i <= s->Sectors; ++i)
        for (int32_t j = 0; j <= s->Sections; ++j)
            for (int32_t k = 0; k < 3; ++k) {
                const Vector& p = s->Vertices[i][j];
                const Vector& n = s->VertexNormals[i][j];
                double x = (p[0] * s->AxisX[k] + p[1] * s->AxisY[k]) + p[2] * s->AxisZ[k];
                s->ViewVertices[i][j][k] = rt::wadd(SaturatedRound(s->Zoom * x), s->Pan[k]);
                s->ViewVertexNormals[i][j][k] = (n[0] * s->AxisX[k] + n[1] * s->AxisY[k]) + n[2] * s->AxisZ[k];
                if (i < s->Sectors && j < s->Sections) {
                    const Vector& f = s->FaceNormals[i][j];
                    s->ViewFaceNormals[i][j][k] = (f[0] * s->AxisX[k] + f[1] * s->AxisY[k]) + f[2] * s->AxisZ[k];
                }
            }
}

bool FastAgainstPlain::samePlainFrame(ViewerState& s, const std::function<void()>& fast)
{
    return samePicture(fast, [&] {
        plain::DrawShadow(s);
        plain::DrawBackdrop(s);
        plain::DrawTorus(s);
    });
}

TEST_F(FastAgainstPlain, LongScriptOfFrames)
{
    scramble();
    auto s = StartView();
    for (int32_t frame = 0; frame < 160; ++frame) {
        scriptFrame(*s, frame);
        ASSERT_TRUE(samePlainFrame(*s, [&] {
            DrawShadow(*s);
            DrawBackdrop(*s);
            DrawTorus(*s);
        })) << "frame " << frame << ": " << s->Sectors << " x " << s->Sectors << ", zoom " << s->Zoom;
    }
}

// The frame on 1, 2, 3 and 4 threads, its bands balanced from frame to frame, and on four
// threads with bands fixed anywhere, down to bands of one row: the plain frame's pixels.
class FramesOnThreads : public FastAgainstPlain, public ::testing::WithParamInterface<int32_t> {};

TEST_P(FramesOnThreads, GiveThePlainFrame)
{
    scramble();
    auto s = StartView();
    const int32_t threads = GetParam();
    FrameThreads frames(threads > 0 ? threads : 4);
    for (int32_t frame = 0; frame < 64; ++frame) {
        scriptFrame(*s, frame);
        if (threads == 0) {   // random bands of every size
            std::vector<int32_t> starts;
            const int32_t a = uniform(1, 477), b = uniform(a + 1, 478), c = frame % 4 == 0 ? b + 1 : uniform(b + 1, 479);
            starts = {a, b, c};
            frames.FixBands(starts);
        }
        ASSERT_TRUE(samePlainFrame(*s, [&] { frames.DrawFrame(*s); }))
            << "frame " << frame << ": " << s->Sectors << " x " << s->Sectors << ", zoom " << s->Zoom;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, FramesOnThreads, ::testing::Values(1, 2, 3, 4, 0),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param ? std::to_string(info.param) : std::string("FixedBands");
                         });

// With a heap that might not hold a polygon's scratch storage, the frame is drawn on the
// calling thread as the passes draw it: the same pixels, and the same error where a tile or
// a polygon finds no room, reported with its trap off and unwinding with it on.
TEST_F(FastAgainstPlain, AHeapShortOfRoomDrawsOnTheCallingThread)
{
    scramble();
    auto s = StartView(13, 13, 2.0);
    FrameThreads frames(4);
    rt::intr17(0);
    for (int32_t spare : {1000, 100, 0, -100000, -200000}) {
        rt::HeapFrame frame;
        rt::intr3(rt::intr18() - (480 * 4 + 200000 + spare));
        rt::intr22();
        int32_t threadedError = 0;
        ASSERT_TRUE(samePicture(
            [&] {
                frames.DrawFrame(*s);
                threadedError = rt::intr22();
            },
            [&] {
                DrawShadow(*s);
                DrawBackdrop(*s);
                DrawTorus(*s);
            }))
            << spare;
        EXPECT_EQ(threadedError, rt::intr22()) << spare;
    }
    rt::intr17(-1);
    rt::HeapFrame frame;
    rt::intr3(rt::intr18() - 1000);
    EXPECT_THROW(frames.DrawFrame(*s), rt::AppUnwind);
}

} // namespace
} // namespace viewer::test
