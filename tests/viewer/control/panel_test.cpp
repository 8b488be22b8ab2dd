// The help panel and the number fields, read back off the screen.
#include <gtest/gtest.h>

#include "runtime/video/drawing.h"
#include "runtime/top/mode_switch.h"
#include "runtime/video/framebuffer.h"
#include "tests/viewer/control/viewer_machine.h"
#include "viewer/control/panel.h"

namespace viewer::control_test {
namespace {

class Panel : public ViewerMachine {
protected:
    // Runs `body` on a cleared 640 x 480 screen with the panel drawn.
    void onPanel(const std::function<void()>& body)
    {
        runProgram([&] {
            rt::intr45(0x101);
            rt::intr40();
            DrawPanel();
            body();
        });
    }
};

TEST_F(Panel, ShowsItsSixteenRowsWithTheArrowGlyphsAndNothingBelow)
{
    const std::string rows[16] = {
        "Mouse rotates torus ",
        "Left button, light  ",
        "Right button pans   ",
        "Both buttons zoom   ",
        "                    ",
        "    Sectors  [\x1B] [\x1A]",
        "                    ",
        "    Sections [\x19] [\x18]",
        "                    ",
        "    Ambient  [-] [+]",
        "                    ",
        "    Frames/second   ",
        "                    ",
        "    Reset    [Enter]",
        "                    ",
        "    Exit     [Esc]  ",
    };
    onPanel([&] {
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(textAt(0, r, 20), rows[r]) << "row " << r;
        // Nothing left of column 160 below the panel, nor right of it in its rows.
        for (int r = 16; r < 30; ++r)
            EXPECT_EQ(textAt(0, r, 20), std::string(20, ' ')) << "row " << r;
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(textAt(20, r, 60), std::string(60, ' ')) << "row " << r;
    });
}

TEST_F(Panel, NumbersAreRightAlignedInThreeColumnsAndWipeLongerOnes)
{
    struct Step {
        int32_t row, value;
        const char* shown;   // columns 0..3 afterwards
    };
    const Step steps[] = {
        {5, 7, "  7 "},
        {5, 13, " 13 "},
        {5, 10, " 10 "},
        {5, 9, "  9 "},       // no stale 0
        {11, 120, "120 "},
        {11, 1000, "1000"},   // four digits reach the blank column before the caption
        {11, 5, "  50"},      // which only a four-digit number rewrites
        {9, 0, "  0 "},
        {9, 63, " 63 "},
    };
    onPanel([&] {
        for (const Step& s : steps) {
            ShowNumber(s.row, s.value);
            EXPECT_EQ(textAt(0, s.row, 4), s.shown) << "ShowNumber(" << s.row << ", " << s.value << ")";
        }
        EXPECT_EQ(textAt(4, 5, 16), "Sectors  [\x1B] [\x1A]");
    });
}

} // namespace
} // namespace viewer::control_test
