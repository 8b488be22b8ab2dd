#include "viewer/control/interaction_loop.h"

#include <cstdlib>
#include <memory>

#include <vtgfx/int32.h>
#include <vtgfx/integers.h>
#include <vtgfx/devices.h>
#include <vtgfx/keyboard.h>
#include <vtgfx/mouse.h>
#include <vtgfx/drawing.h>

#include "viewer/control/panel.h"
#include "viewer/control/view_controls.h"
#include "viewer/render/face_passes.h"
#include "viewer/render/rounding.h"
#include "viewer/render/torus_mesh.h"

namespace viewer {

namespace {

constexpr int32_t Console = 0;
constexpr int32_t Bell = 7;
constexpr int32_t MinMesh = 3;
constexpr int32_t MaxMesh = MeshSize - 1;
constexpr double AmbientStep = 3.0;
// 63 steps of 3, so the panel's division by AmbientStep ends at 63.
constexpr double MaxAmbient = 189.0;
constexpr int32_t LeftButtonAlone = 1;
constexpr int32_t ViewColumn = 160;   // the 3-D view fills screen columns 160..639

// Ambient one step down or up, held within 0..189.
template <int Direction>
KeyResult StepAmbient(ViewerState& s)
{
    if (Direction < 0) {
        s.Ambient = s.Ambient - AmbientStep;
        if (s.Ambient < 0.0)
            s.Ambient = 0.0;
    } else {
        s.Ambient = s.Ambient + AmbientStep;
        if (s.Ambient > MaxAmbient)
            s.Ambient = MaxAmbient;
    }
    return KeyResult::Stay;
}

// One more or one fewer sectors or sections, within 3..63, and a new mesh. At a limit the
// key does nothing.
template <int32_t ViewerState::*Count, int Step>
KeyResult StepMesh(ViewerState& s)
{
    // Tested before it is stored, so MakeTorus runs only after a real change: at 63 sectors, 64 is
    // refused and the mesh stays as it is.
    int32_t wanted = s.*Count + Step;
    if (wanted < MinMesh || wanted > MaxMesh)
        return KeyResult::Stay;
    s.*Count = wanted;
    MakeTorus(s);
    return KeyResult::Stay;
}

KeyResult Reset(ViewerState& s)
{
    ResetView(s);
    return KeyResult::Stay;
}

KeyResult Leave(ViewerState&) { return KeyResult::Leave; }

struct KeyBinding {
    int32_t key;
    KeyResult (*act)(ViewerState&);
};

constexpr KeyBinding KeyTable[] = {
    {KeyMinus, StepAmbient<-1>},
    {KeyPlus, StepAmbient<+1>},
    {KeyLeft, StepMesh<&ViewerState::Sectors, -1>},
    {KeyRight, StepMesh<&ViewerState::Sectors, +1>},
    {KeyUp, StepMesh<&ViewerState::Sections, +1>},
    {KeyDown, StepMesh<&ViewerState::Sections, -1>},
    {KeyEnter, Reset},
    {KeyEsc, Leave},
};

} // namespace

KeyResult HandleKey(ViewerState& state, int32_t key)
{
    for (const KeyBinding& b : KeyTable)
        if (b.key == key)
            return b.act(state);
    rt::intr8(Console, Bell);
    return KeyResult::Stay;
}

KeyResult RunFrame(ViewerState& s, FrameThreads* frames)
{
    ShowNumber(SectorsRow, s.Sectors);
    ShowNumber(SectionsRow, s.Sections);
    int32_t ambient = 0;
    RoundToInt32(s.Ambient / AmbientStep, ambient);   // 0..63
    ShowNumber(AmbientRow, ambient);

    s.ThisSecond = rt::sdivx(rt::intr82(), 1000000);
    if (s.ThisSecond == s.LastSecond) {
        s.FrameCount = rt::wadd(s.FrameCount, 1);
    } else {
        s.LastSecond = s.ThisSecond;
        ShowNumber(FramesRow, s.FrameCount);
        s.FrameCount = 0;   // the frame that shows the count is not counted
    }

    s.Mouse = rt::intr86();
    if ((s.Mouse->micebut & 3) == LeftButtonAlone)
        MoveLight(s);
    UpdateView(s);

    if (frames) {
        frames->DrawFrame(s);
    } else {
        DrawShadow(s);
        DrawBackdrop(s);
        DrawTorus(s);
    }
    rt::intr81(ViewColumn, 0, ViewSize, ViewSize, BackBuffer[0], 0);

    if (rt::intr33() != 0)
        return HandleKey(s, rt::intr89());
    return KeyResult::Stay;
}

void RunViewer()
{
    // About 560 KB: on the system heap, not the stack; it lives while the loop runs.
    auto state = std::make_unique<ViewerState>();
    // The drawing threads are started once and stop when the loop ends or is unwound.
    FrameThreads frames(ThreadsFromSetting(std::getenv("TORUS_THREADS")));
    ResetView(*state);
    rt::intr40();
    DrawPanel();
    while (RunFrame(*state, &frames) == KeyResult::Stay) {
    }
}

} // namespace viewer
