// The main program's ways through: no mouse, no texture, a texture of the wrong kind, a
// texture that ends early, and a run to Esc.
#include <gtest/gtest.h>

#include "runtime/os/linux_abi.h"
#include "tests/viewer/control/viewer_machine.h"
#include "viewer/control/main_program.h"
#include "viewer/control/panel.h"

namespace viewer::control_test {
namespace {

class MainProgram : public ViewerMachine {};

TEST_F(MainProgram, TextsCarryTheHighBitOnTheirLastCharacterOnly)
{
    const std::string plain = "A mouse is required";
    ASSERT_EQ(MouseRequiredText.size(), plain.size());
    for (size_t i = 0; i + 1 < plain.size(); ++i)
        EXPECT_EQ(MouseRequiredText.bytes[i], static_cast<uint8_t>(plain[i]));
    EXPECT_EQ(MouseRequiredText.bytes.back(), static_cast<uint8_t>('d' | 0x80));
    EXPECT_EQ(PressAnyKeyText.bytes.back(), static_cast<uint8_t>('\n' | 0x80));
    EXPECT_EQ(PanelText.bytes.back(), static_cast<uint8_t>(']' | 0x80));
}

TEST_F(MainProgram, WithoutAMouseItSaysSoAndNeverTouchesTheDisplay)
{
    unplugMouse();
    int status = runViewer();
    EXPECT_EQ(status, 1);
    // The message, then the run-time's line end at exit (the terminal turns its LF into
    // CR LF); no mode switch cleared the console or touched the display.
    EXPECT_EQ(term().output, "A mouse is required\r\r\n");
    EXPECT_EQ(fb().mappings.size(), 1u);   // the start-up mapping only
    EXPECT_EQ(fb().cmapWrites, 0);
    EXPECT_TRUE(fb().leftPictures.empty());
    EXPECT_EQ(fb().var().xres, 1280u);
    EXPECT_EQ(fb().var().bits_per_pixel, 16u);
}

TEST_F(MainProgram, WithoutTheTextureItReportsInTextModeAndEndsAfterOneKey)
{
    std::string shownWhileWaiting;
    uint32_t bppWhileWaiting = 0;
    term().onStarved = [&] {
        bppWhileWaiting = fb().var().bits_per_pixel;
        shownWhileWaiting = term().output;
        term().type("xy");   // two keys: only one is taken
    };
    int status = runViewer();

    EXPECT_EQ(status, 16);   // ended like every fatal path, by an abort
    EXPECT_EQ(bppWhileWaiting, 16u) << "the key wait must come after the switch back to text mode";
    EXPECT_NE(shownWhileWaiting.find("texture.bmp not found\r\r\nPress any key to continue...\r\r\n"), std::string::npos);
    EXPECT_EQ(term().output.find("RUN-TIME ERROR"), std::string::npos);
    EXPECT_EQ(term().input.size(), 1u);

    // The graphics screen showed the first status line at the top-left before that.
    ASSERT_EQ(fb().leftPictures.size(), 1u);
    EXPECT_EQ(textIn(fb().leftPictures[0], 0, 0, 25), "Loading texture image... ");
    EXPECT_EQ(textIn(fb().leftPictures[0], 0, 1, 30), std::string(30, ' '));
    // And the display is back in the console's own mode.
    EXPECT_EQ(fb().var().xres, 1280u);
    EXPECT_EQ(fb().var().bits_per_pixel, 16u);
}

TEST_F(MainProgram, ATrueColourTextureIsRefusedInTextModeWithHowToMakeOne)
{
    // A whole 640 x 480 picture at 24 bits, as image tools save it: long enough to be read
    // as an 8-bit one.
    std::string file = MakeBmp({});
    file[28] = 24;                          // bits per pixel
    file[46] = 0;                           // colours used: none
    file[47] = 0;
    file.resize(54 + 640 * 480 * 3, '\x40');
    writeFile("texture.bmp", file);
    std::string shownWhileWaiting;
    uint32_t bppWhileWaiting = 0;
    term().onStarved = [&] {
        bppWhileWaiting = fb().var().bits_per_pixel;
        shownWhileWaiting = term().output;
        term().type(' ');
    };
    mouse().onFrame = [&](int64_t) { term().type(0x1B); };   // should the viewer start after all
    int status = runViewer();

    EXPECT_EQ(status, 16) << "FatalError ends by the abort, as for a missing texture";
    EXPECT_EQ(mouse().frames, 0) << "the viewer ran with the picture";
    EXPECT_EQ(bppWhileWaiting, 16u) << "the message is shown in the console's own mode";
    const std::string shown = "texture.bmp must be an uncompressed 8-bit BMP with a colour table\r\r\n"
                              "Make one from a PNG or JPEG picture with: make-texture --from picture.png\r\r\n"
                              "Press any key to continue...\r\r\n";
    EXPECT_NE(shownWhileWaiting.find(shown), std::string::npos) << shownWhileWaiting;
    EXPECT_EQ(term().output.find("RUN-TIME ERROR"), std::string::npos);
    EXPECT_EQ(fb().var().xres, 1280u);
    EXPECT_EQ(fb().var().bits_per_pixel, 16u);
}

TEST_F(MainProgram, ATextureThatEndsEarlyEndsInTheRunTimeErrorReportAfterTheKeyWait)
{
    BmpLayout bmp;
    bmp.pixelBytes = 1000;
    writeFile("texture.bmp", MakeBmp(bmp));
    std::string statusLine;
    uint32_t bppWhileWaiting = 0;
    term().onStarved = [&] {
        bppWhileWaiting = fb().var().bits_per_pixel;
        statusLine = textAt(0, 0, 25);
        term().type(' ');
    };
    int status = runViewer();

    EXPECT_EQ(status, 3);
    EXPECT_EQ(bppWhileWaiting, 8u) << "the picture stays while the run-time waits for the key";
    EXPECT_EQ(statusLine, "Loading texture image... ");
    const std::string report = "\a\r\r\nRUN-TIME ERROR 3: I/O\r\r\n\r\r\n";   // LF goes out as CR LF
    ASSERT_GE(term().output.size(), report.size());
    EXPECT_EQ(term().output.substr(term().output.size() - report.size()), report);
    EXPECT_EQ(fb().var().bits_per_pixel, 16u);
}

TEST_F(MainProgram, RunsToEscAndLeavesTheStartUpModeBehind)
{
    writeFile("texture.bmp", MakeBmp({}));
    std::string row0, row1, lowerLeft;
    mouse().onFrame = [&](int64_t frame) {
        if (frame != 1)
            return;
        // The status lines ("Loading texture image...", "Making color look-up table...")
        // were cleared away before the panel: its shorter rows end in blanks.
        row0 = textAt(0, 0, 20);
        row1 = textAt(0, 1, 20);
        for (int y = 256; y < 480; ++y)
            for (int x = 0; x < 160; ++x)
                lowerLeft += static_cast<char>(pixel(x, y));
        term().type(0x1B);
    };
    int status = runViewer();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(mouse().frames, 1) << "Esc ends the loop without another frame";
    EXPECT_EQ(row0, "Mouse rotates torus ");
    EXPECT_EQ(row1, "Left button, light  ");
    EXPECT_EQ(lowerLeft, std::string(224 * 160, '\0'));
    EXPECT_EQ(fb().var().xres, 1280u);
    EXPECT_EQ(fb().var().yres, 720u);
    EXPECT_EQ(fb().var().bits_per_pixel, 16u);
    EXPECT_EQ(term().output.find("RUN-TIME ERROR"), std::string::npos);
}

} // namespace
} // namespace viewer::control_test
