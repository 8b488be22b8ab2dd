#include "viewer/control/main_program.h"

#include <vtgfx/errors.h>
#include <vtgfx/devices.h>
#include <vtgfx/mouse.h>
#include <vtgfx/drawing.h>
#include <vtgfx/modes.h>
#include <vtgfx/screen.h>

#include "viewer/control/interaction_loop.h"
#include "viewer/control/texture_loader.h"
#include "viewer/data/viewer_data.h"
#include "viewer/render/colour_table.h"

namespace viewer {

namespace {

constexpr int32_t Console = 0;
constexpr int32_t Keyboard = 1;
constexpr int32_t GraphicsText = 6;
constexpr int32_t GraphicsMode = 0x101;   // 640 x 480, 256 colours
constexpr int32_t TextMode = 3;           // the console's own mode, as found at start
constexpr int32_t NoMouseStatus = 1;

} // namespace

int32_t progrm()
{
    MakeGlobalArrays();
    if (rt::intr85() != -1) {
        // The display has not been touched: the message shows on the text console.
        rt::intr12(Console, MouseRequiredText.data());
        return NoMouseStatus;
    }
    rt::intr45(GraphicsMode);
    rt::intr12(GraphicsText, LoadingText.data());
    LoadTexture();
    rt::intr12(GraphicsText, MakingTableText.data());
    MakeShadeTable();
    rt::intr40();
    RunViewer();
    rt::intr45(TextMode);
    return 0;
}

void FatalError(const uint8_t* Message)
{
    rt::intr45(TextMode);
    rt::intr12(Console, Message);
    rt::intr12(Console, PressAnyKeyText.data());
    rt::intr7(Keyboard);
    // Ends the program the way every fatal path does; the exit status is then the abort's.
    rt::intr16();
}

} // namespace viewer
