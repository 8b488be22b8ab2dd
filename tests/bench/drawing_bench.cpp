// The pixel writers by depth code on a 640 x 480 two-page screen in plain memory: points,
// lines through the general path, a line of graphics text, and the mouse pointer moved
// over the screen (its background saved, drawn and put back).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/mouse/mouse.h"
#include "runtime/video/drawing.h"
#include "runtime/video/graphics_text.h"

namespace {

struct MemoryScreen {
    std::vector<uint8_t> mem;

    explicit MemoryScreen(int32_t depth)
    {
        rt::resetDseg();
        const size_t bpp = static_cast<size_t>(rt::bytesPerPixel(depth));
        mem.assign(size_t{640} * 960 * bpp, 0x40);
        rt::dseg.framebuf = mem.data();
        rt::dseg.fbbytes = mem.size();
        rt::dseg.scrwidth = 640;
        rt::dseg.scrheight = 480;
        rt::dseg.scrheight2 = 960;
        rt::dseg.scrdepth = depth;
        rt::dseg.bytesPerLine = static_cast<int32_t>(640 * bpp);
        rt::dseg.fontheight = rt::dseg.fontheight6 = 16;
        rt::dseg.nowdev = 6;
        rt::openo6();
    }
};

// A colour that takes the depth code's slow rule: exclusive-or, a plain store, opacity 0x80.
int32_t colourFor(int32_t depth)
{
    switch (depth) {
    case 0: return 0x85;
    case 8: return 0x0F;
    case 16: return 0xF81F;
    case 24: return 0x123456;
    default: return static_cast<int32_t>(0x80FF8040u);
    }
}

void BM_Points(benchmark::State& state)
{
    const int32_t depth = static_cast<int32_t>(state.range(0));
    MemoryScreen screen(depth);
    const int32_t k = colourFor(depth);
    for (auto _ : state) {
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                rt::intr41(x * 3, y * 2, k);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_Points)->Arg(0)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

// A fan of 64 diagonal lines from the middle of the screen, each reaching past its edge.
void BM_Lines(benchmark::State& state)
{
    const int32_t depth = static_cast<int32_t>(state.range(0));
    MemoryScreen screen(depth);
    const int32_t k = colourFor(depth);
    for (auto _ : state) {
        for (int32_t i = 0; i < 64; ++i) {
            rt::intr43(320, 240);
            rt::intr42(-100 + i * 13, i & 1 ? -50 : 1100, k);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Lines)->Arg(8)->Arg(32);

void BM_TextLine(benchmark::State& state)
{
    const int32_t depth = static_cast<int32_t>(state.range(0));
    MemoryScreen screen(depth);
    for (auto _ : state) {
        rt::intr43(0, 16);
        for (int32_t c = 0; c < 80; ++c)
            rt::chout6('A' + c % 26);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_TextLine)->Arg(8)->Arg(16)->Arg(32);

void BM_PointerMove(benchmark::State& state)
{
    const int32_t depth = static_cast<int32_t>(state.range(0));
    MemoryScreen screen(depth);
    rt::dseg.micex = rt::dseg.micey = 100;
    rt::intr77(1);
    int32_t step = 0;
    for (auto _ : state) {
        // Moving the pointer puts its old background back, saves the new and draws it.
        rt::intr77(0);
        rt::dseg.micex = 100 + (++step & 63);
        rt::intr77(1);
        benchmark::ClobberMemory();
    }
    rt::intr77(0);
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(8)->Arg(32);

} // namespace
