// Presenting an emulated 640 x 480 x 8 mode on a DRM-like 1920 x 1080 x 32 screen (scale 2,
// centred): a whole frame, and a frame in which one row changed.
#include <benchmark/benchmark.h>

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
BENCHMARK(BM_PresentWholeFrame)->Arg(32)->Arg(16);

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
