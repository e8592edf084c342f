/*
 * Checks which keyboard and mouse events the two event passes fire, in what order and on which
 * instances. A test gives named fake instances a set of (event, number) pairs, sends window
 * messages and calls Step, which polls once, runs the keyboard pass and then the mouse pass, and
 * returns the log as strings such as "a 5,65". The dispatch and the environment callbacks are
 * installed globally, so the fixture sets both before each test and takes the dispatch out again
 * before it is destroyed.
 */
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "io/FakeInputDispatch.h"
#include "io/IO_EventPasses.h"
#include "io/InputTestKit.h"

namespace {

bool Yes() { return true; }
bool No() { return false; }
void RoomIsWindow(float* x, float* y)
{
    *x = float(IO_GetDeviceRawX(0));
    *y = float(IO_GetDeviceRawY(0));
}

class EventPasses : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        InputPasses_SetDispatch(&dispatch);
        // The order of the callbacks matters: the tests below use the first as "window is shown",
        // the second as "overlay has the keyboard" and the third as "overlay has the mouse".
        InputPasses_SetEnvironment({Yes, No, No, RoomIsWindow});
    }
    void TearDown() override
    {
        InputPasses_SetDispatch(nullptr);
        InputTest::TearDown();
    }
    FakeInstance* Add(const char* name, std::set<std::pair<int32_t, int32_t>> events, bool inside = false)
    {
        // The dispatch list is rebuilt in the order of adding, and the expected logs rely on that
        // order. The returned pointer stays valid, so a test can move the instance in or out of
        // the mouse between steps.
        m_instances.push_back(FakeInstance{name, std::move(events), inside});
        dispatch.instances.clear();
        for (FakeInstance& instance : m_instances)
            dispatch.instances.push_back(&instance);
        return &m_instances.back();
    }
    std::vector<std::string> Step()
    {
        // The poll comes first because the passes read the state it builds from the messages sent
        // so far.
        Frame();
        Run_KeyboardEvents();
        HandleMouse();
        return dispatch.Take();
    }
    using Fired = std::vector<std::string>;
    FakeDispatch dispatch;

private:
    std::deque<FakeInstance> m_instances; // stable addresses as instances are added
};

const std::set<std::pair<int32_t, int32_t>> kKeyboardSummary = {{5, 0}, {5, 1}, {9, 0}, {9, 1}, {10, 0}, {10, 1}};

std::set<std::pair<int32_t, int32_t>> With(std::set<std::pair<int32_t, int32_t>> events, std::set<std::pair<int32_t, int32_t>> more)
{
    events.insert(more.begin(), more.end());
    return events;
}

TEST_F(EventPasses, WithNoKeyDownEveryStepFiresTheNoKeyEvents)
{
    Add("a", kKeyboardSummary);
    for (int step = 0; step < 2; ++step)
        EXPECT_EQ(Step(), (Fired{"a 5,0", "a 9,0", "a 10,0"})) << step;
}

TEST_F(EventPasses, AKeyFiresItsEventsThenTheAnyKeyEvents)
{
    Add("a", With(kKeyboardSummary, {{5, 'A'}, {9, 'A'}, {10, 'A'}}));
    KeyDown('A');
    // No key was released, so 10,0 fires beside the press events. One frame later the press is
    // over and 9,0 takes the place of both 9,65 and 9,1.
    EXPECT_EQ(Step(), (Fired{"a 5,65", "a 9,65", "a 5,1", "a 9,1", "a 10,0"}));
    EXPECT_EQ(Step(), (Fired{"a 5,65", "a 5,1", "a 9,0", "a 10,0"}));
    KeyUp('A');
    EXPECT_EQ(Step(), (Fired{"a 10,65", "a 5,0", "a 9,0", "a 10,1"}));
}

TEST_F(EventPasses, KeyCodesBelowEightFireNoEventsOfTheirOwn)
{
    Add("a", With(kKeyboardSummary, {{5, 3}, {9, 3}, {5, 8}}));
    KeyDown(3);
    KeyDown(8);
    EXPECT_EQ(Step(), (Fired{"a 5,8", "a 5,1", "a 9,1", "a 10,0"}));
}

TEST_F(EventPasses, PlaybackAnyKeyFlagsJoinTheAnyKeyEvents)
{
    Add("a", kKeyboardSummary);
    // Step is not used here: the flags have to be set after the poll and before the pass. No key
    // is down, so 5,1 and 9,1 can come only from anyKeyPressed.
    Frame();
    g_InputState.anyKeyPressed = true;
    g_InputState.anyKeyReleased = true;
    Run_KeyboardEvents();
    EXPECT_EQ(dispatch.Take(), (Fired{"a 5,1", "a 9,1", "a 10,1"}));
}

TEST_F(EventPasses, KeyboardPassStandsAsideForTheOverlay)
{
    Add("a", kKeyboardSummary);
    InputPasses_SetEnvironment({Yes, Yes, No, RoomIsWindow});
    EXPECT_EQ(Step(), Fired{});
}

// Numbers 4, 0 and 7 are pressed, held and released for the instance under the mouse; 53, 50 and
// 56 are the same for every instance. Number 3 fires while no button is down.
const std::set<std::pair<int32_t, int32_t>> kLeftButton = {{6, 4}, {6, 53}, {6, 0}, {6, 50}, {6, 3}, {6, 7}, {6, 56}};

TEST_F(EventPasses, APressedButtonFiresPressedBeforeHeldLocalBeforeGlobal)
{
    Add("in", kLeftButton, true);
    Add("out", kLeftButton, false);
    Send(WindowMessage::LButtonDown, 0, Window_PackPoint(5, 5));
    EXPECT_EQ(Step(), (Fired{"in 6,4", "in 6,53", "out 6,53", "in 6,0", "in 6,50", "out 6,50"}));
    EXPECT_EQ(Step(), (Fired{"in 6,0", "in 6,50", "out 6,50"}));
    Send(WindowMessage::LButtonUp, 0, Window_PackPoint(5, 5));
    EXPECT_EQ(Step(), (Fired{"in 6,3", "in 6,7", "in 6,56", "out 6,56"}));
    EXPECT_EQ(Step(), (Fired{"in 6,3"}));
}

TEST_F(EventPasses, RightAndMiddleButtonsUseTheirOwnNumbers)
{
    Add("in", {{6, 5}, {6, 6}, {6, 54}, {6, 55}, {6, 1}, {6, 2}, {6, 51}, {6, 52}, {6, 8}, {6, 9}, {6, 57}, {6, 58}}, true);
    Send(WindowMessage::RButtonDown, 0, 0);
    Send(WindowMessage::MButtonDown, 0, 0);
    EXPECT_EQ(Step(), (Fired{"in 6,5", "in 6,54", "in 6,6", "in 6,55", "in 6,1", "in 6,51", "in 6,2", "in 6,52"}));
    Send(WindowMessage::RButtonUp, 0, 0);
    Send(WindowMessage::MButtonUp, 0, 0);
    EXPECT_EQ(Step(), (Fired{"in 6,8", "in 6,57", "in 6,9", "in 6,58"}));
}

TEST_F(EventPasses, EnterAndLeaveFireOnceEachOnTheChange)
{
    FakeInstance* a = Add("a", {{6, 10}, {6, 11}}, false);
    EXPECT_EQ(Step(), Fired{});
    a->inside = true;
    EXPECT_EQ(Step(), (Fired{"a 6,10"}));
    EXPECT_EQ(Step(), Fired{});
    a->inside = false;
    EXPECT_EQ(Step(), (Fired{"a 6,11"}));
    EXPECT_EQ(Step(), Fired{});
}

TEST_F(EventPasses, AnUntestedInstanceGetsAnEnterOrALeaveInItsFirstPass)
{
    FakeInstance* in = Add("in", {{6, 10}}, true);
    FakeInstance* out = Add("out", {{6, 11}}, false);
    // With mouseOver at 0 there is no earlier answer to compare with, so either result counts as a
    // change.
    in->mouseOver = out->mouseOver = 0;
    EXPECT_EQ(Step(), (Fired{"in 6,10", "out 6,11"}));
}

TEST_F(EventPasses, TheWheelFiresItsGlobalEvents)
{
    Add("a", {{6, 60}, {6, 61}});
    Send(WindowMessage::MouseWheel, uint64_t(kWheelNotch) << 16, 0);
    EXPECT_EQ(Step(), (Fired{"a 6,60"}));
    // The cast to uint16_t keeps the sign bits of the negative delta out of the bits above the
    // high word.
    Send(WindowMessage::MouseWheel, uint64_t(uint16_t(-kWheelNotch)) << 16, 0);
    EXPECT_EQ(Step(), (Fired{"a 6,61"}));
}

TEST_F(EventPasses, NoMouseEventsWhileTheWindowIsHiddenOrTheOverlayHasTheMouse)
{
    // The instance is under the mouse and has 6,3, which would fire with no button down, so an
    // empty log shows that the pass was held back.
    Add("a", kLeftButton, true);
    InputPasses_SetEnvironment({No, No, No, RoomIsWindow});
    EXPECT_EQ(Step(), Fired{});
    InputPasses_SetEnvironment({Yes, No, Yes, RoomIsWindow});
    EXPECT_EQ(Step(), Fired{});
}

TEST_F(EventPasses, APerformedMouseEventReachesEveryInstance)
{
    Add("in", {{6, 50}}, true);
    Add("out", {{6, 50}}, false);
    Run_PerformMouseEvent(50);
    EXPECT_EQ(dispatch.Take(), (Fired{"in 6,50", "out 6,50"}));
}

} // namespace
