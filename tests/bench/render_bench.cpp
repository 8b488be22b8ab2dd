// The viewer's rendering: one whole frame (shadow, backdrop, torus) in the start-up view on
// one, two and four threads, beside the bare per-pixel work of a frame; the face order; the polygon rasterizer on its own; the colour
// look-up table built at start-up, beside the plain nearest-colour scan.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/base/dseg.h"
#include "runtime/base/heap.h"
#include "tests/bench/bench_scene.h"
#include "tests/reference/plain_render.h"
#include "tests/viewer/render/view_fixture.h"
#include "viewer/data/viewer_data.h"
#include "viewer/render/colour_table.h"
#include "viewer/render/face_order.h"
#include "viewer/render/face_passes.h"
#include "viewer/render/frame_threads.h"
#include "viewer/render/rasterizer.h"

namespace {

using namespace viewer;

// The global arrays on a fresh heap, with a palette of four colour ramps, a checkered
// texture and the look-up table built from them.
struct Scene {
    rt::HeapFrame frame;

    explicit Scene(bool buildTable = true)
    {
        MakeGlobalArrays();
        bench::FillScene();
        if (buildTable)
            MakeShadeTable();
    }
};

struct Fresh {
    Fresh() { rt::resetDseg(); }
};

// A frame on `threads` drawing threads (one: the three passes on this thread).
void Frame(benchmark::State& state, int32_t mesh, double zoom, int32_t threads)
{
    Fresh fresh;
    Scene scene;
    auto view = test::StartView(mesh, mesh, zoom);
    FrameThreads frames(threads);
    for (auto _ : state) {
        frames.DrawFrame(*view);
        benchmark::ClobberMemory();
    }
}

void BM_Frame(benchmark::State& state)
{
    Frame(state, static_cast<int32_t>(state.range(0)), 1.0, static_cast<int32_t>(state.range(1)));
}
BENCHMARK(BM_Frame)->ArgsProduct({{13, 63}, {1, 2, 4}})->ArgNames({"", "threads"})->Unit(benchmark::kMicrosecond);

// The torus twice as large: about four times the pixels.
const auto* FrameZoom2 = benchmark::RegisterBenchmark("BM_Frame/13/zoom2", [](benchmark::State& state) {
                             Frame(state, 13, 2.0, 1);
                         })->Unit(benchmark::kMicrosecond);

// The least a frame can cost: for every one of its pixels one look-up ShadeTable[level]
// [texel], the level chosen between the lit and the shadowed one by the shadow mark, and
// one byte stored; nothing else.
//
// Where its loop lies in the code moves its time by up to 1.5 times between builds (how
// its instructions fall into the processor's fetch blocks), so it is built in four layouts,
// its loop started 0, 16, 32 and 48 bytes further on from a 64-byte boundary, and the bench
// takes the least of them as the bound.
template <int Layout>
[[gnu::noinline, gnu::aligned(64)]] void PixelBoundFrame(const uint8_t* lit, const uint8_t* shadow,
                                                         const uint8_t* texture)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile(".rept %c0\n\tnop\n\t.endr" ::"i"(Layout * 16));
#endif
    for (int32_t y = 0; y < ViewSize; ++y) {
        uint8_t* const row = BackBuffer[y];
        const uint8_t* const texels = texture + y * TextureWidth;
        for (int32_t x = 0; x < ViewSize; ++x) {
            const uint8_t* const level = row[x] == ShadowColour ? shadow : lit;
            row[x] = level[texels[x]];
        }
    }
}

template <int Layout>
void BM_PixelBound(benchmark::State& state)
{
    Fresh fresh;
    Scene scene;
    auto view = test::StartView();
    DrawShadow(*view);   // real shadow marks
    for (auto _ : state) {
        PixelBoundFrame<Layout>(ShadeTable[187], ShadeTable[123], Texture);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ViewSize * ViewSize);
}
BENCHMARK(BM_PixelBound<0>)->Name("BM_PixelBound/layout:0")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelBound<1>)->Name("BM_PixelBound/layout:1")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelBound<2>)->Name("BM_PixelBound/layout:2")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixelBound<3>)->Name("BM_PixelBound/layout:3")->Unit(benchmark::kMicrosecond);

// The face order of a frame: the keys of every face and the Shell sort, on the start-up view.
void BM_OrderFaces(benchmark::State& state)
{
    Fresh fresh;
    auto view = test::StartView(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        OrderFaces(*view);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OrderFaces)->Arg(13)->Arg(63)->Unit(benchmark::kMicrosecond);

// One Gouraud-shaded, textured 64 x 64 quadrilateral, a little skewed.
void BM_DrawPolygonShaded64(benchmark::State& state)
{
    Fresh fresh;
    Scene scene;
    const int32_t points[9] = {4, -30, -32, 34, -30, 32, 32, -32, 30};
    const int32_t shades[4] = {40, 120, 189, 90};
    const int32_t tex[9] = {0, 0, 0, 48, 0, 48, 29, 0, 29};
    for (auto _ : state) {
        DrawPolygon(240, 240, points, shades, tex);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_DrawPolygonShaded64);

// One backdrop tile in the shadow-aware mode.
void BM_DrawPolygonTile(benchmark::State& state)
{
    Fresh fresh;
    Scene scene;
    const int32_t points[9] = {4, 0, 0, 63, 0, 63, 64, 0, 64};
    const int32_t shades[4] = {187, 123, -1, 0};
    const int32_t tex[9] = {0, 0, 378, 63, 378, 63, 442, 0, 442};
    for (auto _ : state) {
        DrawPolygon(128, 128, points, shades, tex);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_DrawPolygonTile);

void BM_MakeShadeTable(benchmark::State& state)
{
    Fresh fresh;
    Scene scene(false);
    for (auto _ : state) {
        MakeShadeTable();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MakeShadeTable)->Unit(benchmark::kMillisecond);

// The nearest-colour scan for every entry, written plainly as the table's rules state it.
void BM_ShadeTableLiteral(benchmark::State& state)
{
    Fresh fresh;
    Scene scene(false);
    for (auto _ : state) {
        plain::LiteralShadeTable();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadeTableLiteral)->Unit(benchmark::kMillisecond);

} // namespace
