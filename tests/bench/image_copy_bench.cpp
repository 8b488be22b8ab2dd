// The per-frame screen paths on the simulated 640 x 480 x 8 screen: the image copy of the
// viewer's 480 x 480 frame (operation 81) and the clear (operation 40).
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/sim/standard_machine.h"
#include "runtime/video/drawing.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"

namespace {

// Installs its own simulated machine as the global OS for one benchmark. The destructor's body
// runs before sim is destroyed, so the global pointer never outlives the machine.
struct Screen {
    rt::SimOs sim;

    Screen()
    {
        rt::buildStandardMachine(sim);
        rt::setOs(&sim);
        rt::resetDseg();
        rt::setfbp();
        rt::intr45(0x101);
    }
    ~Screen() { rt::setOs(nullptr); }
};

void BM_ImageCopy480x480(benchmark::State& state)
{
    Screen screen;
    std::vector<uint8_t> frame(480 * 480);
    // Filled once, outside the timed loop. As 13 is odd, the low bytes run through all 256 values
    // before repeating.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 13);
    for (auto _ : state) {
        rt::intr81(160, 0, 480, 480, frame.data(), 480);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_ImageCopy480x480);

void BM_Clear640x480(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        rt::intr40();
        benchmark::ClobberMemory();
    }
    // One byte per pixel, so each clear counts as 640 * 480 = 307200 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_Clear640x480);

} // namespace
