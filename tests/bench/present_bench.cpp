// Presenting an emulated 640 x 480 x 8 mode on a DRM-like 1920 x 1080 x 32 screen (scale 2,
// centred): a whole frame, and a frame in which one row changed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/video/drawing.h"
#include "runtime/video/emulation.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"

namespace {

struct DrmScreen {
    rt::SimOs sim;

    explicit DrmScreen(uint32_t bpp)
    {
        rt::buildStandardMachine(sim, {.framebuffer = bpp == 16 ? rt::FramebufferKind::Drm16 : rt::FramebufferKind::Drm32});
        rt::setOs(&sim);
        rt::resetDseg();
        rt::setfbp();
        rt::intr45(0x101);
        for (int32_t y = 0; y < 480; ++y) {
            rt::intr43(0, y);
            rt::intr42(639, y, y);
        }
    }
    ~DrmScreen()
    {
        rt::endemulation();
        rt::setOs(nullptr);
    }
};

void BM_PresentWholeFrame(benchmark::State& state)
{
    DrmScreen screen(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        rt::emupalettechanged();   // every row converted again
        rt::presentnow();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PresentWholeFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMicrosecond);

// The memory-write bound of a whole present at scale 2: a plain fill of the 1280 x 960
// pixels that the doubled picture covers, centred on a 1920 x 1080 screen of depth bits.
void BM_WriteBound(benchmark::State& state)
{
    const int32_t bytes = static_cast<int32_t>(state.range(0)) / 8;
    const int32_t stride = 1920 * bytes, left = (1920 - 1280) / 2 * bytes, top = (1080 - 960) / 2;
    std::vector<uint8_t> screen(static_cast<size_t>(stride) * 1080);
    uint8_t value = 0;
    for (auto _ : state) {
        ++value;
        for (int32_t y = 0; y < 960; ++y)
            std::memset(&screen[static_cast<size_t>(top + y) * stride + left], value, static_cast<size_t>(1280 * bytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1280 * 960 * bytes);
}
BENCHMARK(BM_WriteBound)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_PresentOneChangedRow(benchmark::State& state)
{
    DrmScreen screen(32);
    int32_t c = 0;
    for (auto _ : state) {
        rt::intr41(100, 200, ++c);
        rt::presentnow();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PresentOneChangedRow);

} // namespace
