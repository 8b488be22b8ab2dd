/*
 * Puts the viewer on a simulated machine and reads its results back from the framebuffer. SetUp
 * builds the devices first, since the pixel and text helpers go through the framebuffer it
 * creates. A test then runs the whole viewer or a body of its own through the same run-time entry.
 * Screen text is recognised by comparing pixels with the built-in font.
 */
#include "tests/viewer/control/viewer_machine.h"

#include <cstring>

#include "runtime/top/startup.h"
#include "runtime/os/linux_abi.h"
#include "runtime/video/fonts/builtin_fonts.h"
#include "viewer/control/main_program.h"

namespace viewer::control_test {

int RecordingFramebuffer::ioctl(unsigned long request, void* arg)
{
    // The copy has to come before the base class handles the request, while var() and shown()
    // still describe the picture being left.
    if (request == rt::lx::FbioPutVScreenInfo && var().bits_per_pixel == 8 && var().xres == 640 && var().yres == 480)
        leftPictures.emplace_back(shown(), shown() + 640 * 480);
    return SimFramebuffer::ioctl(request, arg);
}

std::string MakeBmp(const BmpLayout& s)
{
    std::string b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](uint32_t v) {
        b += static_cast<char>(v);
        b += static_cast<char>(v >> 8);
    };
    b += "BM";
    // Pixels start at 1078 = 14 + 40 + 256 * 4: file header, information header, colour table.
    // With 307200 pixel bytes the size field is 308278.
    put32(1078 + s.pixelBytes);
    put32(0);
    put32(1078);
    put32(40);
    put32(s.widthField);
    put32(s.heightField);
    put16(1);
    put16(8);
    put32(0);
    put32(s.pixelBytes);
    put32(2835);
    put32(2835);
    put32(256);
    put32(0);
    for (int i = 0; i < 256; ++i) {
        uint8_t r, g, bl;
        s.colour(i, r, g, bl);
        b += static_cast<char>(bl);
        b += static_cast<char>(g);
        b += static_cast<char>(r);
        b += '\0';
    }
    // The count comes from pixelBytes, not width times height, so a test can make a file shorter
    // than its header promises.
    for (uint32_t i = 0; i < s.pixelBytes; ++i)
        b += static_cast<char>(s.pixel(i));
    return b;
}

void ViewerMachine::SetUp()
{
    SimMachine::SetUp();
    fb_ = std::make_shared<RecordingFramebuffer>(rt::framebufferKind(rt::FramebufferKind::Legacy).config);
    mouse_ = rt::buildStandardMachine(sim(), {.ownFramebuffer = fb_}).mouse;
}

void ViewerMachine::unplugMouse() { sim().removeDevice(rt::MousePath); }

int ViewerMachine::runViewer()
{
    char name[] = "torus-viewer";
    char* argv[] = {name, nullptr};
    return rt::rtmain(1, argv, progrm);
}

namespace {
// RunBody takes no arguments, so the body reaches it through this variable. runProgram empties it
// afterwards, which drops whatever the body captured.
std::function<void()> programBody;
int32_t RunBody()
{
    programBody();
    return 0;
}
} // namespace

int ViewerMachine::runProgram(std::function<void()> body)
{
    programBody = std::move(body);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    int status = rt::rtmain(1, argv, RunBody);
    programBody = nullptr;
    return status;
}

uint8_t ViewerMachine::pixel(int x, int y) const
{
    return fb_->shown()[static_cast<size_t>(y) * fb_->fix().line_length + x];
}

std::string ViewerMachine::textIn(const std::vector<uint8_t>& picture, int col, int row, int len)
{
    std::string out;
    for (int c = col; c < col + len; ++c) {
        char found = '?';
        // The blank is tried first, since several glyphs are empty.
        for (int g = 0; g < 256 && found == '?'; ++g) {
            // Codes 0 and 32 swap places, so an empty cell reads as a space and each code is still
            // tried once.
            int glyph = g == 0 ? 32 : (g == 32 ? 0 : g);
            bool same = true;
            for (int r = 0; r < 16 && same; ++r)
                for (int i = 0; i < 8 && same; ++i) {
                    bool on = rt::font16[glyph * 16 + r] & (0x80 >> i);
                    uint8_t p = picture[static_cast<size_t>(row * 16 + r) * 640 + c * 8 + i];
                    same = p == (on ? 7 : 0);
                }
            if (same)
                found = static_cast<char>(glyph);
        }
        out += found;
    }
    return out;
}

std::string ViewerMachine::textAt(int col, int row, int len) const
{
    std::vector<uint8_t> picture(640 * 480);
    // Rows are copied singly because line_length may exceed 640, while textIn expects rows exactly
    // 640 bytes apart.
    for (int y = 0; y < 480; ++y)
        std::memcpy(&picture[static_cast<size_t>(y) * 640], fb_->shown() + static_cast<size_t>(y) * fb_->fix().line_length, 640);
    return textIn(picture, col, row, len);
}

} // namespace viewer::control_test
