// The standard simulated machine the viewer runs on in these tests, with a framebuffer that
// keeps the pictures mode switches leave. Helpers read text back off the 640 x 480 screen
// and build BMP files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/os/sim/standard_machine.h"
#include "tests/support/sim_machine.h"

namespace viewer::control_test {

// A framebuffer that keeps a copy of the 8-bit picture whenever a mode switch leaves it.
class RecordingFramebuffer : public rt::SimFramebuffer {
public:
    using SimFramebuffer::SimFramebuffer;
    int ioctl(unsigned long request, void* arg) override;
    std::vector<std::vector<uint8_t>> leftPictures;   // 640 x 480 bytes each
};

// A BMP as the viewer reads it: the fields the loader takes, and the rest as a real file has it.
struct BmpLayout {
    uint32_t widthField = 640;    // the 32-bit width and height fields as stored
    uint32_t heightField = 480;
    uint32_t pixelBytes = 640 * 480;   // how many pixel bytes the file really holds
    std::function<uint8_t(uint32_t index)> pixel = [](uint32_t i) { return static_cast<uint8_t>(i % 251); };
    std::function<void(int i, uint8_t& r, uint8_t& g, uint8_t& b)> colour = [](int i, uint8_t& r, uint8_t& g, uint8_t& b) {
        r = static_cast<uint8_t>(i);
        g = static_cast<uint8_t>(i);
        b = static_cast<uint8_t>(i);
    };
};
std::string MakeBmp(const BmpLayout& bmp);

class ViewerMachine : public rt::test::SimMachine {
protected:
    void SetUp() override;

    RecordingFramebuffer& fb() { return *fb_; }
    rt::SimFrameMouse& mouse() { return *mouse_; }
    void unplugMouse();

    // Runs the whole program from the process entry; returns the exit status.
    int runViewer();
    // Runs `body` as the application's main program (after the run-time's start-up).
    int runProgram(std::function<void()> body);

    // The picture on the display now, one palette index per pixel.
    uint8_t pixel(int x, int y) const;
    // The characters in cells col .. col + len - 1 of a text row of the 8 x 16 font, drawn in
    // colour 7 on 0; '?' for a cell that holds no glyph in those colours.
    std::string textAt(int col, int row, int len) const;
    static std::string textIn(const std::vector<uint8_t>& picture, int col, int row, int len);

private:
    std::shared_ptr<RecordingFramebuffer> fb_;
    std::shared_ptr<rt::SimFrameMouse> mouse_;
};

} // namespace viewer::control_test
