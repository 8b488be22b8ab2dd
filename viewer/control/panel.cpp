/*
 * Prints the fixed help text and, over it, padded numbers, placing both through the text cursor.
 */
#include "viewer/control/panel.h"

#include <vtgfx/console.h>
#include <vtgfx/devices.h>
#include <vtgfx/number_text.h>

namespace viewer {

namespace {

constexpr int32_t GraphicsText = 6;
constexpr int32_t RightArrow = 0x1A;
constexpr int32_t RightArrowColumn = 18;
constexpr int32_t Blank = 0x20;

} // namespace

void DrawPanel()
{
    rt::intr12(GraphicsText, PanelText.data());
    // Counting from 0, column 18 is the gap inside row 5's second brackets.
    rt::intr23(RightArrowColumn, SectorsRow);
    rt::intr8(GraphicsText, RightArrow);
}

void ShowNumber(int32_t Row, int32_t Value)
{
    rt::intr23(0, Row);
    // 7 passes both tests and gets two blanks, 42 only this one, 100 neither.
    if (Value < 100)
        rt::intr8(GraphicsText, Blank);
    if (Value < 10)
        rt::intr8(GraphicsText, Blank);
    rt::intr11(GraphicsText, Value);
}

} // namespace viewer
