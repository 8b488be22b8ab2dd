// Fuzz target: DrawPolygon with arbitrary polygons: 3 to 8 vertices, coordinates and origins
// anywhere in the 32-bit range (with extra weight on the frame and on the edges of the 16.16
// range), all three pixel modes, levels and texture coordinates inside and outside their
// tables, and up to four polygons drawn over each other.
//
// Every BackBuffer row, the texture and the shade table are separate allocations, so that
// AddressSanitizer sees a write or a read past any of them. Besides that:
// - a polygon inside the rasterizer's limits must give exactly the picture of the plain
//   reference filler (tests/reference/reference_polygon.cpp);
// - any other polygon may draw only inside the box of its vertices, clipped to the frame;
// - the program heap's top is back where it was after every call.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "tests/reference/reference_polygon.h"
#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "viewer/data/viewer_data.h"
#include "viewer/render/rasterizer.h"

namespace {

using viewer::ShadeLevels;
using viewer::TextureHeight;
using viewer::TextureWidth;
using viewer::ViewSize;

constexpr int32_t MaxVertices = 8;
constexpr int64_t CoordMin = -32768, CoordMax = 32767;

struct Arrays {
    std::vector<std::vector<uint8_t>> backRows;
    std::vector<uint8_t*> backPointers;
    std::vector<uint8_t> texture;
    std::vector<std::vector<uint8_t>> shadeRows;
    std::vector<uint8_t*> shadePointers;

    HARNESS_ONLY Arrays()
    {
        backRows.assign(ViewSize, std::vector<uint8_t>(ViewSize));
        for (auto& r : backRows)
            backPointers.push_back(r.data());
        texture.resize(size_t{TextureWidth} * TextureHeight);
        for (int32_t v = 0; v < TextureHeight; ++v)
            for (int32_t u = 0; u < TextureWidth; ++u)
                texture[size_t(v) * TextureWidth + u] = static_cast<uint8_t>(u * 7 + v * 13 + (u * v >> 5));
        shadeRows.assign(ShadeLevels, std::vector<uint8_t>(256));
        for (int32_t l = 0; l < ShadeLevels; ++l) {
            for (int32_t t = 0; t < 256; ++t) {
                uint8_t value = static_cast<uint8_t>(l * 37 + t * 11 + (l * t >> 4));
                shadeRows[l][t] = value;
            }
            shadePointers.push_back(shadeRows[l].data());
        }
    }
};

Arrays& arrays()
{
    static Arrays a;
    return a;
}

// One polygon in DrawPolygon's layout, with room for the largest vertex count.
struct Polygon {
    int32_t originX = 0, originY = 0;
    int32_t points[1 + 2 * MaxVertices]{};
    int32_t shades[MaxVertices]{};
    int32_t tex[1 + 2 * MaxVertices]{};
    int32_t n() const { return points[0]; }
};

// A coordinate: mostly on or near the frame, sometimes anywhere, sometimes at the edge of the
// 16.16 range once the origin is added.
int32_t coordinate(FuzzedDataProvider& in, int32_t origin)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return in.ConsumeIntegralInRange<int32_t>(-200, 680);
    case 1:
        return in.ConsumeIntegralInRange<int32_t>(-40000, 40000);
    case 2:
        return in.ConsumeIntegral<int32_t>();
    default: {
        int64_t edge = in.ConsumeBool() ? CoordMin : CoordMax;
        int64_t at = edge + in.ConsumeIntegralInRange<int32_t>(-2, 2) - origin;
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(at)));
    }
    }
}

int32_t texCoordinate(FuzzedDataProvider& in, bool wild, int32_t size)
{
    return wild ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, size - 1);
}

int32_t level(FuzzedDataProvider& in, bool wild)
{
    return wild ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, ShadeLevels - 1);
}

Polygon makePolygon(FuzzedDataProvider& in)
{
    Polygon p;
    if (in.ConsumeBool()) {
        p.originX = in.ConsumeIntegral<int32_t>();
        p.originY = in.ConsumeIntegral<int32_t>();
    } else {
        p.originX = in.ConsumeIntegralInRange<int32_t>(-100, 580);
        p.originY = in.ConsumeIntegralInRange<int32_t>(-100, 580);
    }
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(3, MaxVertices);
    p.points[0] = n;
    p.tex[0] = in.ConsumeIntegral<int32_t>();   // not read
    const bool wildTex = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    for (int32_t k = 0; k < n; ++k) {
        p.points[1 + 2 * k] = coordinate(in, p.originX);
        p.points[2 + 2 * k] = coordinate(in, p.originY);
        p.tex[1 + 2 * k] = texCoordinate(in, wildTex, TextureWidth);
        p.tex[2 + 2 * k] = texCoordinate(in, wildTex, TextureHeight);
    }
    const bool wildLevels = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:   // shaded: one level per vertex
        for (int32_t k = 0; k < n; ++k)
            p.shades[k] = level(in, wildLevels);
        break;
    case 1:   // solid: the other entries are anything
        for (int32_t k = 0; k < n; ++k)
            p.shades[k] = in.ConsumeIntegral<int32_t>();
        p.shades[0] = viewer::ShadowColour;
        p.shades[2] = in.ConsumeIntegralInRange<int32_t>(0, INT32_MAX);
        break;
    default:   // shadow-aware: lit and shadowed level, a negative third entry, then anything
        for (int32_t k = 0; k < n; ++k)
            p.shades[k] = in.ConsumeIntegral<int32_t>();
        p.shades[0] = level(in, wildLevels);
        p.shades[1] = level(in, wildLevels);
        p.shades[2] = in.ConsumeIntegralInRange<int32_t>(INT32_MIN, -1);
        break;
    }
    return p;
}

bool isLevel(int32_t l) { return l >= 0 && l < ShadeLevels; }

// Inside the limits within which the rasterizer's picture is defined.
bool withinLimits(const Polygon& p)
{
    const int32_t n = p.n();
    for (int32_t k = 0; k < n; ++k) {
        int64_t x = int64_t{p.points[1 + 2 * k]} + p.originX, y = int64_t{p.points[2 + 2 * k]} + p.originY;
        if (x < CoordMin || x > CoordMax || y < CoordMin || y > CoordMax)
            return false;
    }
    bool shadowAware = p.shades[2] < 0, solid = !shadowAware && p.shades[0] == viewer::ShadowColour;
    if (solid)
        return true;
    if (shadowAware) {
        if (!isLevel(p.shades[0]) || !isLevel(p.shades[1]))
            return false;
    } else {
        for (int32_t k = 0; k < n; ++k)
            if (!isLevel(p.shades[k]))
                return false;
    }
    for (int32_t k = 0; k < n; ++k) {
        int32_t u = p.tex[1 + 2 * k], v = p.tex[2 + 2 * k];
        if (u < 0 || u >= TextureWidth || v < 0 || v >= TextureHeight)
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char* what, long x = 0, long y = 0)
{
    std::fprintf(stderr, "polygon fuzz: %s at (%ld, %ld)\n", what, x, y);
    std::abort();
}

// A polygon outside the limits has no defined picture, but it may still touch only the
// pixels inside its vertices' box: rows ymin..ymax-1 (the bottom row is never drawn) and
// columns xmin..xmax.
HARNESS_ONLY void checkInsideBox(const Polygon& p, const std::vector<uint8_t>& before)
{
    int64_t xmin = INT64_MAX, xmax = INT64_MIN, ymin = INT64_MAX, ymax = INT64_MIN;
    for (int32_t k = 0; k < p.n(); ++k) {
        int64_t x = int64_t{p.points[1 + 2 * k]} + p.originX, y = int64_t{p.points[2 + 2 * k]} + p.originY;
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    // Columns [left, right) of a row inside the box may change.
    const int64_t left = std::clamp<int64_t>(xmin, 0, ViewSize), right = std::clamp<int64_t>(xmax + 1, left, ViewSize);
    const Arrays& a = arrays();
    for (int32_t y = 0; y < ViewSize; ++y) {
        const uint8_t* now = a.backRows[y].data();
        const uint8_t* was = before.data() + size_t(y) * ViewSize;
        bool rowInBox = y >= ymin && y < ymax;
        bool same = rowInBox ? std::memcmp(now, was, left) == 0 &&
                                   std::memcmp(now + right, was + right, ViewSize - right) == 0
                             : std::memcmp(now, was, ViewSize) == 0;
        if (!same)
            fail("a polygon outside the limits drew outside its box", xmin, y);
    }
}

// Fills BackBuffer and `copy` with a pattern of values and shadow marks: each row is a
// shifted piece of one line, so the frame is quick to make.
HARNESS_ONLY void fillFrame(uint8_t seed, uint8_t shadowShare, std::vector<uint8_t>& copy)
{
    uint8_t line[ViewSize + 256];
    for (int32_t i = 0; i < ViewSize + 256; ++i) {
        uint8_t h = static_cast<uint8_t>(i * 31 + seed);
        line[i] = h < shadowShare ? viewer::ShadowColour : static_cast<uint8_t>(h ^ 0x5A);
    }
    Arrays& a = arrays();
    for (int32_t y = 0; y < ViewSize; ++y) {
        const uint8_t* from = line + ((y * 7) & 0xFF);
        std::memcpy(a.backRows[y].data(), from, ViewSize);
        std::memcpy(copy.data() + size_t(y) * ViewSize, from, ViewSize);
    }
}

HARNESS_ONLY void compareWithReference(const std::vector<uint8_t>& expected)
{
    const Arrays& a = arrays();
    for (int32_t y = 0; y < ViewSize; ++y) {
        const uint8_t* want = expected.data() + size_t(y) * ViewSize;
        if (std::memcmp(a.backRows[y].data(), want, ViewSize) != 0) {
            int32_t x = 0;
            while (a.backRows[y][x] == want[x])
                ++x;
            fail("DrawPolygon and the reference differ", x, y);
        }
    }
}

// The frame as DrawPolygon left it becomes the starting point of the next polygon.
HARNESS_ONLY void takeFrame(std::vector<uint8_t>& copy)
{
    const Arrays& a = arrays();
    for (int32_t y = 0; y < ViewSize; ++y)
        std::memcpy(copy.data() + size_t(y) * ViewSize, a.backRows[y].data(), ViewSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Arrays& a = arrays();
    rt::resetDseg();
    rt::resetHeap();
    viewer::BackBuffer = a.backPointers.data();
    viewer::Texture = a.texture.data();
    viewer::ShadeTable = a.shadePointers.data();

    // A frame with some shadow marks already in it, for the shadow-aware mode to find.
    const uint8_t seed = in.ConsumeIntegral<uint8_t>();
    const uint8_t shadowShare = in.ConsumeIntegral<uint8_t>();
    std::vector<uint8_t> expected(size_t{ViewSize} * ViewSize);
    fillFrame(seed, shadowShare, expected);

    for (int polygons = 0; polygons < 4 && in.remaining_bytes() > 0; ++polygons) {
        Polygon p = makePolygon(in);
        uint8_t* top = rt::intr20();
        viewer::DrawPolygon(p.originX, p.originY, p.points, p.shades, p.tex);
        if (rt::intr20() != top)
            fail("the heap top moved by", rt::intr20() - top);

        if (withinLimits(p)) {
            std::vector<uint8_t*> rows(ViewSize);
            for (int32_t y = 0; y < ViewSize; ++y)
                rows[y] = expected.data() + size_t(y) * ViewSize;
            reference::Frame frame{rows.data(), a.texture.data(), a.shadePointers.data()};
            reference::ReferencePolygon(frame, p.originX, p.originY, p.points, p.shades, p.tex);
            compareWithReference(expected);
        } else {
            checkInsideBox(p, expected);
            takeFrame(expected);
        }
    }
    viewer::BackBuffer = nullptr;
    viewer::Texture = nullptr;
    viewer::ShadeTable = nullptr;
    return 0;
}
