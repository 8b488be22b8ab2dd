#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/base/dseg.h"
#include "runtime/os/linux_abi.h"
#include "runtime/os/sim/sim_framebuffer.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "tests/support/sim_machine.h"

namespace rt::test {
namespace {

using Config = SimFramebuffer::Config;
using Lines = std::vector<std::string>;

// The devices: legacy framebuffers (1280 x 720 x 16 at start-up unless said otherwise) and
// DRM framebuffer emulations.
const Config legacy{};
const Config padded{.linePadding = 64};
const Config noFixedInfo{.failing = {lx::FbioGetFScreenInfo}};
const Config noMappings{.refuseMmap = true};
const Config fixedDepth{.fixedDepth = true};
const Config fixedUnmapped{.fixedDepth = true, .refuseMmap = true};
const Config legacy24{.bpp = 24};
const Config drm32{.width = 1920, .height = 1080, .bpp = 32, .drm = true};
const Config drm32Raises{.width = 1920, .height = 1080, .bpp = 32, .drm = true, .drmRaisesDepth = true};
const Config drm24{.width = 1280, .height = 720, .bpp = 24, .drm = true};
const Config drm16{.width = 1280, .height = 720, .bpp = 16, .drm = true};
const Config drm16Overalloc{.width = 1280, .height = 720, .bpp = 16, .drm = true, .overalloc = 200};

// These texts must match the runtime's messages exactly: they are compared with the negotiation's
// lines and searched for in the terminal output.
const char* const setLine = "Error setting variable information.";
const char* const fixedLine = "Error reading fixed information.";
const char* const mmapLine = "Failed to mmap.";

class ModeSwitch : public SimMachine {
protected:
    std::shared_ptr<SimFramebuffer> fb;
    // The device's information before setfbp() or a mode request has touched it, kept as the
    // reference for deviceBack.
    fb_var_screeninfo bootVar{};

    void boot(const Config& config, bool withDevice = true)
    {
        resetDseg();
        term().output.clear();
        // Removed in every case, so that a run without a device does not find the one from the row
        // before.
        sim().removeDevice("/dev/fb0");
        fb = std::make_shared<SimFramebuffer>(config);
        bootVar = fb->var();
        if (withDevice)
            sim().addDevice("/dev/fb0", fb);
        // Comes last, so that it meets the new device, or none.
        setfbp();
    }

    // The failure lines the terminal shows, in the order they came.
    Lines printedLines() const
    {
        // The search goes message by message, so each hit keeps its offset and the sort restores
        // the order on the terminal. Repeated messages stay in the list.
        std::vector<std::pair<size_t, std::string>> found;
        const std::string& out = const_cast<ModeSwitch*>(this)->term().output;
        for (const char* line : {setLine, fixedLine, mmapLine})
            for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
                found.emplace_back(at, line);
        std::sort(found.begin(), found.end());
        Lines lines;
        for (auto& [at, line] : found)
            lines.push_back(line);
        return lines;
    }
};

// Negotiating a mode with the device: what each kind of device makes of a request, how the
// mode is then held, and what the program gets once the outcome is adopted (the pages it
// may draw and the bytes behind framebuf). A refused request is printed only where the mode
// cannot be had: not where it is then emulated on a display.
TEST_F(ModeSwitch, NegotiationOutcomeForEachKindOfDevice)
{
    using enum ModeHold;
    struct Case {
        const char* name;
        Config config;
        int32_t width, height, depth;
        ModeHold hold;
        bool refused;         // the device refused the request
        Lines negotiated;     // the other failure lines of the negotiation
        Lines printed;        // all the switch prints, adoption's included
        bool deviceBack;      // the device holds its start-up information again
        size_t fbbytes;       // of the screen the program draws on
    };
    const Case cases[] = {
        {"legacy", legacy, 640, 480, 8, Native, false, {}, {}, false, 640 * 480 * 2},
        {"legacy, true colour", legacy, 800, 600, 24, Native, false, {}, {}, false, 800 * 600 * 4 * 2},
        {"legacy with padded lines", padded, 640, 480, 8, EmulateOnDevice, false, {}, {}, false, 640 * 480 * 2},
        {"legacy without fixed information", noFixedInfo, 640, 480, 8, Native, false,
         {fixedLine}, {fixedLine}, false, 640 * 480 * 2},
        {"legacy that cannot be mapped", noMappings, 640, 480, 8, Native, false, {}, {mmapLine}, false, 0},
        {"fixed depth, another depth", fixedDepth, 640, 480, 8, EmulateOnStartUp, true, {}, {}, true,
         640 * 480 * 2},
        {"fixed depth, its own depth", fixedDepth, 640, 480, 16, Native, false, {}, {}, false, 640 * 480 * 2 * 2},
        {"drm refusing 8 bpp", drm32, 640, 480, 8, EmulateOnStartUp, true, {}, {}, true, 640 * 480 * 2},
        {"drm reporting the request while keeping its mode", drm32, 640, 480, 32, EmulateOnStartUp, false, {}, {},
         true, 640 * 480 * 4 * 2},
        {"drm raising the depth", drm32Raises, 640, 480, 8, EmulateOnStartUp, false, {}, {}, true, 640 * 480 * 2},
        {"drm at 24 bits, a 32-bit mode", drm24, 640, 480, 24, EmulateOnStartUp, true, {}, {}, true,
         640 * 480 * 4 * 2},
        {"legacy at 24 bits, its own geometry", legacy24, 1280, 720, 24, Native, false, {}, {}, false,
         1280 * 720 * 4 * 2},
        {"drm started at the requested geometry", drm16, 1280, 720, 16, EmulateOnStartUp, true, {}, {}, true,
         1280 * 720 * 2 * 2},
        {"drm over-allocated, its own geometry", drm16Overalloc, 1280, 720, 16, Native, false, {}, {}, true,
         1280 * 720 * 2 * 2},
        {"drm over-allocated, a smaller mode", drm16Overalloc, 640, 480, 16, EmulateOnStartUp, false, {}, {}, true,
         640 * 480 * 2 * 2},
        // A refused device that cannot be mapped shows nothing: the mode cannot be had.
        {"fixed depth that cannot be mapped", fixedUnmapped, 640, 480, 8,
         EmulateOnStartUp, true, {}, {setLine}, true, 640 * 480 * 2},
        // Without a device the records keep the request, which then looks held.
        {"no device", legacy, 640, 480, 8, Native, true, {fixedLine}, {setLine, fixedLine, mmapLine}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool withDevice = std::string(c.name) != "no device";

        // The negotiation alone.
        boot(c.config, withDevice);
        const int32_t code = enterModeGeometry(c.width, c.height, c.depth);
        (void)leaveScreen();
        const ModeOutcome outcome = negotiateMode(c.width, c.height, code);
        EXPECT_EQ(outcome.hold, c.hold);
        EXPECT_EQ(outcome.refused, c.refused);
        EXPECT_EQ(Lines(outcome.lines.begin(), outcome.lines.end()), c.negotiated);
        if (withDevice) {
            EXPECT_EQ(std::memcmp(&fb->var(), &bootVar, sizeof bootVar) == 0, c.deviceBack);
        }

        // The whole switch adopts it.
        boot(c.config, withDevice);
        intr84(c.width, c.height, c.depth);
        EXPECT_EQ(printedLines(), c.printed);
        EXPECT_EQ(dseg.emulated != 0, c.hold != Native);
        EXPECT_EQ(dseg.fbbytes, c.fbbytes);
        EXPECT_EQ(dseg.framebuf == nullptr, c.fbbytes == 0);
        const size_t page = size_t(c.width) * size_t(c.height) * size_t(bytesPerPixel(dseg.scrdepth));
        EXPECT_EQ(dseg.fbbytes / page, c.fbbytes == 0 ? 0u : 2u) << "two pages of the mode";
        EXPECT_EQ(dseg.scrheight2, 2 * c.height);
        if (c.hold == Native && c.fbbytes != 0) {
            EXPECT_EQ(dseg.framebuf, fb->memory()) << "the device's own memory";
            EXPECT_EQ(fb->var().xres, uint32_t(c.width));
            EXPECT_EQ(fb->var().yres_virtual, uint32_t(2 * c.height));
        }
        if (withDevice) {
            EXPECT_EQ(std::memcmp(&fb->var(), &bootVar, sizeof bootVar) == 0, c.deviceBack);
        }
    }
}

} // namespace
} // namespace rt::test
