#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/FakeInputDispatch.h"
#include "io/IO_EventPasses.h"
#include "io/IO_Gesture.h"
#include "io/InputTestKit.h"
#include "platform/Timing.h"
#include "sequence/Sequence_Main.h"
#include "support/Support_Data_Structures.h"

namespace {

int64_t s_clock = 0;
int64_t FakeClock() { return s_clock; }

double MapReal(const char* key)
{
    const CDS_Map* map = DsMap_Get(g_EventData);
    if (map == nullptr) return -999;
    RValue k;
    Value_InitStringCopy(&k, key);
    const CDS_MapEntry* entry = map->Find(&k);
    Value_Free(&k);
    return entry != nullptr ? Value_GetReal(&entry->value) : -999;
}

// Logs every global gesture event as its name and, for the keys the tests
// read, the event's data.
class GestureLog : public FakeDispatch {
public:
    std::vector<std::string> events;
    void PerformEvent(CInstance*, CInstance*, int32_t, int32_t number) override
    {
        static const char* const kNames[] = {"tap", "double tap", "drag start", "dragging", "drag end", "flick", "pinch start",
                                             "pinch in", "pinch out", "pinch end", "rotate start", "rotating", "rotate end"};
        std::string line = kNames[number - kGestureGlobalOffset];
        char extra[64] = "";
        if (number == kGestureGlobalOffset + GESTURE_TAP) snprintf(extra, sizeof(extra), " tapcount=%g", MapReal("tapcount"));
        if (number == kGestureGlobalOffset + GESTURE_DRAG_END) snprintf(extra, sizeof(extra), " isflick=%g", MapReal("isflick"));
        if (number == kGestureGlobalOffset + GESTURE_PINCH_OUT) snprintf(extra, sizeof(extra), " grows=%d", MapReal("relativescale") > 1);
        events.push_back(line + extra);
    }
};

class Gestures : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        Gesture_Shutdown();
        Gesture_Settings() = GestureSettings{};
        Gesture_SetDpi(100, 100);
        s_clock = 1000000;
        Timing_SetClockSource(FakeClock);
        for (int32_t kind = GESTURE_TAP; kind <= GESTURE_ROTATE_END; ++kind) watcher.events.insert({EVENT_GESTURE, kGestureGlobalOffset + kind});
        watcher.name = "watcher";
        log.instances = {&watcher};
        InputPasses_SetDispatch(&log);
    }
    void TearDown() override
    {
        Gesture_Shutdown();
        InputPasses_SetDispatch(nullptr);
        Timing_SetClockSource(nullptr);
        Ds_DestroyAll();
        InputTest::TearDown();
    }

    // One frame `ms` milliseconds after the last: the window messages sent,
    // then the input update and the gesture pass.
    void Step(int32_t ms)
    {
        s_clock += int64_t(ms) * 1000;
        Frame();
        Gesture_Pass();
    }
    static void Down(int32_t contact, int32_t x, int32_t y) { Send(WindowMessage::PointerDown, uint64_t(contact), Window_PackPoint(x, y)); }
    static void Move(int32_t contact, int32_t x, int32_t y) { Send(WindowMessage::PointerUpdate, uint64_t(contact), Window_PackPoint(x, y)); }
    static void Up(int32_t contact, int32_t x, int32_t y) { Send(WindowMessage::PointerUp, uint64_t(contact), Window_PackPoint(x, y)); }
    // A tap at (100, 100), then 32 ms later one at (x, y), then quiet.
    void TwoTaps(int32_t x, int32_t y)
    {
        Down(5, 100, 100);
        Step(16);
        Up(5, 100, 100);
        Step(16);
        Step(16);
        Down(6, x, y);
        Step(16);
        Up(6, x, y);
        Step(16);
        Idle(12);
    }
    void Idle(int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i) Step(16);
    }

    FakeInstance watcher;
    GestureLog log;
};

using Events = std::vector<std::string>;

TEST_F(Gestures, QuickTapGivesOneTapCountedOne)
{
    Down(5, 100, 100);
    Step(16);
    Up(5, 100, 100);
    Step(16);
    Idle(12);
    EXPECT_EQ(log.events, (Events{"tap tapcount=1"}));
    EXPECT_EQ(Gesture_RecogniserCount(), 0) << "the tap gives up once the double-tap time is over";
}

TEST_F(Gestures, TwoQuickTapsCountOneTwoAndMakeOneDoubleTap)
{
    TwoTaps(102, 101);
    EXPECT_EQ(log.events, (Events{"tap tapcount=1", "tap tapcount=2", "double tap"}));
}

TEST_F(Gestures, WithTapCountOffTwoTapsGiveOnlyTheDoubleTap)
{
    Gesture_Settings().tapCount = false;
    TwoTaps(102, 101);
    EXPECT_EQ(log.events, (Events{"double tap"}));
}

TEST_F(Gestures, SecondTapFarAwayIsNoDoubleTap)
{
    TwoTaps(300, 300); // 2.8 inches away
    EXPECT_EQ(log.events, (Events{"tap tapcount=1", "tap tapcount=1"}));
}

TEST_F(Gestures, StillTouchPastTheDragTimeDrags)
{
    Down(5, 100, 100);
    Step(16); // the touch is seen: its recogniser starts
    for (int32_t i = 0; i < 10; ++i) Step(16); // 160 ms held: still undecided
    EXPECT_EQ(log.events, Events{});
    Step(16); // past the drag time: a drag, which starts in the next pass
    Step(16);
    EXPECT_EQ(log.events, (Events{"drag start"}));
    Move(5, 101, 100);
    Step(200);
    Up(5, 101, 100);
    Step(200);
    EXPECT_EQ(log.events, (Events{"drag start", "dragging", "drag end isflick=0"}));
}

TEST_F(Gestures, FastReleaseEndsTheDragWithAFlick)
{
    Down(5, 100, 100);
    Step(16);
    Move(5, 160, 100); // 0.6 inch in one frame: a drag at once
    Step(16);
    Step(16);
    Move(5, 220, 100);
    Step(16);
    Up(5, 220, 100);
    Step(16);
    EXPECT_EQ(log.events, (Events{"drag start", "dragging", "drag end isflick=1", "flick"}));
}

TEST_F(Gestures, TouchesMovingApartPinchOut)
{
    Down(5, 100, 100);
    Down(6, 200, 100);
    Step(16);
    for (int32_t x = 10; x <= 40; x += 10) {
        Move(5, 100 - x, 100);
        Move(6, 200 + x, 100);
        Step(16);
    }
    Up(5, 60, 100);
    Up(6, 240, 100);
    Step(16);
    Step(16);
    // Each contact also ends as a tap of its own: a pinch does not take over
    // the single-finger recognisers already following its touches.
    EXPECT_EQ(log.events, (Events{"pinch start", "pinch out grows=1", "pinch out grows=1", "pinch end", "tap tapcount=1", "tap tapcount=1"}));
}

bool Always() { return true; }
bool Never() { return false; }
void AtWindowPoint(float* x, float* y) { *x = *y = 0; }

// The mouse pass runs the gesture pass only while its own events could run:
// a touch made while the window is hidden or while the overlay has the
// mouse starts no gesture, not even once the window shows again.
TEST_F(Gestures, TheMousePassRecognisesGesturesOnlyWhileTheWindowIsShownAndTheOverlayLeavesTheMouse)
{
    const struct {
        const char* name;
        InputPassEnvironment environment;
        Events events;
    } rows[] = {
        {"shown", {Always, Never, Never, AtWindowPoint}, {"tap tapcount=1"}},
        {"hidden", {Never, Never, Never, AtWindowPoint}, {}},
        {"overlay has the mouse", {Always, Never, Always, AtWindowPoint}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Gesture_Shutdown();
        log.events.clear();
        InputPasses_SetEnvironment(row.environment);
        Down(5, 100, 100);
        s_clock += 16000;
        Frame();
        HandleMouse();
        Up(5, 100, 100);
        InputPasses_SetEnvironment({Always, Never, Never, AtWindowPoint});
        for (int32_t i = 0; i < 13; ++i) {
            s_clock += 16000;
            Frame();
            HandleMouse();
        }
        EXPECT_EQ(log.events, row.events);
        EXPECT_EQ(Gesture_RecogniserCount(), 0);
    }
}

class Rotations : public Gestures {
protected:
    // Two contacts 100 px apart turned about their midpoint, one 16 ms frame
    // per entry of `turns` (degrees), then lifted.
    void Turn(const std::vector<double>& turns)
    {
        double angle = 0;
        Down(5, 150, 200);
        Down(6, 250, 200);
        Step(16);
        for (double degrees : turns) {
            angle += degrees * 3.14159265 / 180;
            int32_t dx = int32_t(std::lround(50 * std::cos(angle))), dy = int32_t(std::lround(50 * std::sin(angle)));
            Move(5, 200 - dx, 200 - dy);
            Move(6, 200 + dx, 200 + dy);
            Step(16);
        }
        Up(5, 0, 0);
        Up(6, 0, 0);
        Step(16);
        Step(16);
    }
    // The rotate events alone (each contact also gives its own drag).
    Events RotateEvents() const
    {
        Events out;
        for (const std::string& e : log.events) {
            if (e.starts_with("rota")) out.push_back(e);
        }
        return out;
    }
};

TEST_F(Rotations, ASteadyTurnOverTheRotateTimeRotates)
{
    Turn(std::vector<double>(16, 3.0));
    Events events = RotateEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "rotate start");
    EXPECT_EQ(events[1], "rotating");
    EXPECT_EQ(events.back(), "rotate end");
}

TEST_F(Rotations, ATurnThatReversesWithinTheRotateTimeDoesNotRotate)
{
    std::vector<double> turns;
    for (int32_t i = 0; i < 8; ++i) turns.insert(turns.end(), {4.0, 4.0, -4.0, -4.0});
    Turn(turns);
    EXPECT_EQ(RotateEvents(), Events{});
}

TEST_F(Gestures, WithoutGestureObjectsNoRecogniserIsMade)
{
    watcher.events.clear();
    Down(5, 100, 100);
    Step(16);
    Step(16);
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
    EXPECT_EQ(log.events, Events{});
}

} // namespace
