// The key table and its limits, the frame rate count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>

#include "tests/viewer/control/viewer_machine.h"
#include "viewer/control/interaction_loop.h"
#include "viewer/control/panel.h"
#include "viewer/control/view_controls.h"

namespace viewer::control_test {
namespace {

constexpr int64_t BellUs = 109850;

class KeyTable : public ViewerMachine {
protected:
    void SetUp() override
    {
        ViewerMachine::SetUp();
        state = std::make_unique<ViewerState>();
        ResetView(*state);
    }
    // Marks the mesh so that a rebuild shows.
    void markMesh() { state->Vertices[0][0][0] = 12345.0; }
    bool meshRebuilt() const { return state->Vertices[0][0][0] != 12345.0; }

    std::unique_ptr<ViewerState> state;
};

TEST_F(KeyTable, ArrowsStepTheMeshWithinThreeToSixtyThreeAndDoNothingAtTheLimits)
{
    struct Case {
        const char* name;
        int32_t key, sectors, sections;   // before
        int32_t wantSectors, wantSections;
    };
    const Case cases[] = {
        {"left", KeyLeft, 13, 13, 12, 13},
        {"left at 3", KeyLeft, 3, 13, 3, 13},
        {"right", KeyRight, 13, 13, 14, 13},
        {"right at 63", KeyRight, 63, 13, 63, 13},
        {"up", KeyUp, 13, 13, 13, 14},
        {"up at 63", KeyUp, 13, 63, 13, 63},
        {"down", KeyDown, 13, 13, 13, 12},
        {"down at 3", KeyDown, 13, 3, 13, 3},
        {"right from 62", KeyRight, 62, 4, 63, 4},
        {"down from 4", KeyDown, 62, 4, 62, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->Sectors = c.sectors;
        state->Sections = c.sections;
        markMesh();
        auto before = std::make_unique<ViewerState>(*state);
        int64_t clock = sim().clock();
        EXPECT_EQ(HandleKey(*state, c.key), KeyResult::Stay);
        EXPECT_EQ(state->Sectors, c.wantSectors);
        EXPECT_EQ(state->Sections, c.wantSections);
        bool moved = c.wantSectors != c.sectors || c.wantSections != c.sections;
        EXPECT_EQ(meshRebuilt(), moved);
        EXPECT_LT(sim().clock() - clock, BellUs) << "no bell";
        if (!moved)
            EXPECT_EQ(std::memcmp(before.get(), state.get(), sizeof(ViewerState)), 0) << "nothing at all changes";
        else
            EXPECT_EQ(state->Vertices[0][0][0], 160.0);
    }
}

TEST_F(KeyTable, AmbientStepsByThreeWithinZeroTo189)
{
    for (int i = 0; i < 21; ++i)
        HandleKey(*state, KeyMinus);
    EXPECT_EQ(state->Ambient, 60.0);   // from 123 (panel 41) to 60 (panel 20)

    struct Case {
        double before;
        int32_t key;
        double after;
    };
    const Case cases[] = {
        {3.0, KeyMinus, 0.0}, {0.0, KeyMinus, 0.0}, {1.5, KeyMinus, 0.0},
        {186.0, KeyPlus, 189.0}, {189.0, KeyPlus, 189.0}, {187.5, KeyPlus, 189.0},
    };
    for (const Case& c : cases) {
        state->Ambient = c.before;
        HandleKey(*state, c.key);
        EXPECT_EQ(state->Ambient, c.after) << c.before << " key " << c.key;
    }
}

TEST_F(KeyTable, AnyOtherKeyRingsTheBellWhichOnlyPausesTheLoop)
{
    // "=" is the unshifted "+"; F1, an unknown escape sequence (0), Tab, a letter, control-C.
    for (int32_t key : std::initializer_list<int32_t>{'=', -59, 0, 9, 'a', 3, -73, 255}) {
        SCOPED_TRACE(key);
        markMesh();
        auto before = std::make_unique<ViewerState>(*state);
        std::string output = term().output;
        int64_t clock = sim().clock();
        EXPECT_EQ(HandleKey(*state, key), KeyResult::Stay);
        int64_t paused = sim().clock() - clock;
        EXPECT_GE(paused, BellUs);
        EXPECT_LT(paused, BellUs + 100);
        EXPECT_EQ(term().output, output) << "the bell writes nothing";
        EXPECT_EQ(std::memcmp(before.get(), state.get(), sizeof(ViewerState)), 0);
    }
}

TEST_F(KeyTable, EnterResetsTheViewAndEscLeaves)
{
    state->Sectors = 40;
    state->Sections = 5;
    state->Ambient = 12.0;
    state->Zoom = -3.5;
    state->Pan[0] = 77;
    state->AxisX = Vector{{0.0, 1.0, 0.0}};
    state->LightDir = Vector{{1.0, 0.0, 0.0}};
    state->FrameCount = 30;
    EXPECT_EQ(HandleKey(*state, KeyEnter), KeyResult::Stay);

    auto fresh = std::make_unique<ViewerState>();
    ResetView(*fresh);
    EXPECT_EQ(state->Sectors, 13);
    EXPECT_EQ(state->Sections, 13);
    EXPECT_EQ(state->Ambient, 123.0);
    EXPECT_EQ(state->Zoom, 1.0);
    EXPECT_EQ(state->Pan[0], 0);
    EXPECT_EQ(state->Pan[2], -200);
    EXPECT_EQ(state->FrameCount, 0);
    EXPECT_EQ(std::memcmp(&state->AxisX, &fresh->AxisX, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(&state->LightDir, &fresh->LightDir, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(state->Vertices, fresh->Vertices, sizeof fresh->Vertices), 0);

    EXPECT_EQ(HandleKey(*state, KeyEsc), KeyResult::Leave);
}

class FrameRate : public ViewerMachine {};

TEST_F(FrameRate, ShowsTheFramesOfTheLastSecondLessOneAndDropsWithEnterAndTheBell)
{
    // Ten frames start in every second of the virtual clock; the first frame of a second
    // shows the count and is not counted, so the panel shows 9.
    writeFile("texture.bmp", MakeBmp({}));
    std::vector<std::string> shown;   // the panel's count as each frame starts
    int enterFrame = 0, bellFrame = 0;
    mouse().onFrame = [&](int64_t frame) {
        // The frame's clock reading has just been taken: where in its second was it?
        int32_t clock = static_cast<int32_t>(static_cast<uint32_t>(sim().clock() - sim().autoAdvanceUs));
        bool midSecond = std::abs(clock % 1000000) > 300000 && std::abs(clock % 1000000) < 700000;
        sim().advanceClock(100000 - sim().autoAdvanceUs);
        shown.push_back(textAt(0, FramesRow, 3));
        if (frame > 30 && !enterFrame && midSecond) {
            enterFrame = frame;
            term().type('\r');   // Enter resets the count in the middle of a second
        } else if (frame > 60 && !bellFrame && midSecond) {
            bellFrame = frame;
            term().type('=');    // the bell holds its frame for 109 850 us more
        } else if (frame == 100) {
            term().type(0x1B);
        }
    };
    ASSERT_EQ(runViewer(), 0);
    ASSERT_EQ(shown.size(), 100u);
    ASSERT_GT(enterFrame, 0);
    ASSERT_GT(bellFrame, 0);

    auto firstChangeAfter = [&](int frame) {
        for (size_t i = static_cast<size_t>(frame); i < shown.size(); ++i)
            if (shown[i] != shown[static_cast<size_t>(frame) - 1])
                return i;
        return shown.size();
    };
    // After the first whole second every count is 9.
    EXPECT_EQ(shown[25], "  9");
    EXPECT_EQ(shown[static_cast<size_t>(enterFrame) - 1], "  9");
    // Enter: the next count covers only the rest of that second.
    size_t afterEnter = firstChangeAfter(enterFrame);
    ASSERT_LT(afterEnter, static_cast<size_t>(enterFrame) + 12);
    EXPECT_LT(std::stoi(shown[afterEnter]), 9);
    EXPECT_EQ(shown[static_cast<size_t>(bellFrame) - 1], "  9");
    // The bell: one or two frames fewer start in the second that holds the pause (which one
    // depends on where the second began).
    size_t afterBell = firstChangeAfter(bellFrame);
    ASSERT_LT(afterBell, static_cast<size_t>(bellFrame) + 12);
    int bellCount = std::stoi(shown[afterBell]);
    EXPECT_TRUE(bellCount == 7 || bellCount == 8) << bellCount;
    EXPECT_EQ(shown[99], "  9");
}

} // namespace
} // namespace viewer::control_test
