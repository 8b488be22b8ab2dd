// A viewer ready for frames: the run-time started, mode 0x101, a texture loaded, the colour
// table built, the screen cleared and the panel drawn, and a fresh view state.
#pragma once

#include <cstring>
#include <functional>
#include <memory>

#include "runtime/video/drawing.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "tests/viewer/control/viewer_machine.h"
#include "viewer/control/panel.h"
#include "viewer/control/texture_loader.h"
#include "viewer/control/view_controls.h"
#include "viewer/data/viewer_data.h"
#include "viewer/render/colour_table.h"

namespace viewer::control_test {

class ViewerFrames : public ViewerMachine {
protected:
    // A texture with a grey ramp and some colours, whose pixels vary so that moves show.
    static BmpLayout texture()
    {
        BmpLayout bmp;
        bmp.pixel = [](uint32_t i) { return static_cast<uint8_t>((i % 640 / 8 + i / 640 / 8) % 64 + 16); };
        bmp.colour = [](int i, uint8_t& r, uint8_t& g, uint8_t& b) {
            r = static_cast<uint8_t>(i * 4 % 256);
            g = static_cast<uint8_t>(i < 64 ? i * 4 : (i * 7) % 256);
            b = static_cast<uint8_t>(i < 64 ? i * 4 : (i * 13) % 256);
        };
        return bmp;
    }

    void inViewer(const std::function<void(ViewerState&)>& body)
    {
        writeFile("texture.bmp", MakeBmp(texture()));
        int status = runProgram([&] {
            MakeGlobalArrays();
            rt::intr45(0x101);
            LoadTexture();
            MakeShadeTable();
            rt::intr40();
            auto state = std::make_unique<ViewerState>();
            ResetView(*state);
            DrawPanel();
            body(*state);
        });
        EXPECT_EQ(status, 0);
    }

    // Queues one PS/2 packet for a movement (dy down, each -255..255) with buttons held.
    void packet(int dx, int dy, int buttons)
    {
        int up = -dy;
        mouse().queuePacket(static_cast<uint8_t>(0x08 | buttons | (dx < 0 ? 0x10 : 0) | (up < 0 ? 0x20 : 0)),
                            static_cast<uint8_t>(dx & 0xFF), static_cast<uint8_t>(up & 0xFF));
    }
};

} // namespace viewer::control_test
