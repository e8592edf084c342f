/*
 * Checks the per-event object lists and the step, alarm and keyboard passes that run over them.
 * Play loads the objects and builds the lists, Make adds instances, and a pass such as HandleStep
 * or HandleAlarm fires events that Take returns in order and clears. Passes visit only objects
 * found in the lists, so an event number without a list never fires. Each step pass also uses
 * g_PassCounter to leave out instances made after it began.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "collision/Collision_Main.h"
#include "io/IO_EventPasses.h"
#include "io/IO_Main.h"
#include "runner/Runner_Form.h"
#include "StepWorld.h"

namespace {

// Copies the object indices of one list, reading no further than the count that ObjectLists_Count
// reports.
std::vector<int32_t> ListedObjects(int32_t type, int32_t number)
{
    std::vector<int32_t> objects;
    const int32_t count = ObjectLists_Count(type, number);
    for (int32_t k = 0; k < count; ++k) objects.push_back(g_EventObjectList[type][number].objects[k]);
    return objects;
}

class EventLists : public StepWorld {};

TEST_F(EventLists, HoldObjectsWhoseInheritedEventsHaveCodeInObjectOrderWithinEachTypesBounds)
{
    // 128 and 77 are listed but 200 and 78 are not, although all four have code, because the lists
    // of a type stop at a bound of their own.
    datafile::ObjectRecord parent = WithEvents("obj_parent", {{EVENT_STEP, 0}, {EVENT_STEP, 16}, {EVENT_KEYBOARD, 128},
                                                             {EVENT_KEYBOARD, 200}, {EVENT_DRAW, 77}, {EVENT_DRAW, 78}});
    // An alarm must be listed even without code, since its timer is counted down by the pass over
    // that list.
    parent.events.push_back({EVENT_ALARM, 4, -1});  // no code: still listed
    parent.events.push_back({EVENT_OTHER, 10, -1}); // no code: not listed
    datafile::ObjectRecord plain = WithEvents("obj_plain", {{EVENT_CREATE, 0}, {EVENT_ALARM, 12}, {EVENT_PRECREATE, 0}});
    Play({parent, Named("obj_child", 0), plain});

    // Object 1 declares no events and is listed through its parent. Where both appear, the lower
    // index comes first.
    const struct {
        int32_t type, number;
        std::vector<int32_t> objects;
    } rows[] = {
        {EVENT_STEP, 0, {0, 1}},
        {EVENT_STEP, 16, {0, 1}},
        {EVENT_ALARM, 4, {0, 1}},
        {EVENT_ALARM, 12, {2}},
        {EVENT_KEYBOARD, 128, {0, 1}},
        {EVENT_KEYBOARD, 200, {}},
        {EVENT_DRAW, 77, {0, 1}},
        {EVENT_DRAW, 78, {}},
        {EVENT_OTHER, 10, {}},
        {EVENT_CREATE, 0, {2}},
        {EVENT_PRECREATE, 0, {2}},
        {EVENT_STEP, 1, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(ListedObjects(row.type, row.number), row.objects) << row.type << "," << row.number;
}

TEST_F(EventLists, CollisionEventsFlagBothObjectsAndFillThePairSetOnlyWhenNeeded)
{
    // Bit 57 of the feature word asks for the pair set; without it (and
    // without managed or physics objects) only the flags are set.
    for (const bool needed : {false, true}) {
        g_GeneralInfo.functionUsageFlags = needed ? uint64_t(1) << 57 : 0;
        // Only the player declares the collision, yet the wall is flagged as well. The cloud takes
        // no part and stays unflagged.
        datafile::ObjectRecord player = WithEvents("obj_player", {{EVENT_COLLISION, 1}});
        Play({player, Named("obj_wall"), Named("obj_cloud")});
        EXPECT_EQ(ColPairs_Contains(0, 1), needed);
        EXPECT_EQ(ColPairs_Contains(1, 0), needed) << "a key names the unordered pair";
        EXPECT_EQ(ColPairs_Count(), needed ? 1 : 0);
        EXPECT_EQ(ObjectLists_Count(EVENT_COLLISION, 1), 0) << "collisions have no per-event list";
        EXPECT_NE(Object_Get(0)->m_flags & OBJECTDEF_COLLISION_PAIR, 0u);
        EXPECT_NE(Object_Get(1)->m_flags & OBJECTDEF_COLLISION_PAIR, 0u);
        EXPECT_EQ(Object_Get(2)->m_flags & OBJECTDEF_COLLISION_PAIR, 0u);
        // The lists name objects by index, so they are emptied before the objects they refer to
        // are freed.
        ObjectLists_Free();
        EXPECT_EQ(ColPairs_Count(), 0) << "a restart builds the set afresh";
        EXPECT_EQ(ObjectLists_Count(EVENT_STEP, 0), 0);
        Object_Free();
    }
    // The feature word is global and would change how later tests build their lists.
    g_GeneralInfo.functionUsageFlags = 0;
}

class StepPasses : public StepWorld {};

TEST_F(StepPasses, AnInstanceCreatedInItsOwnStepWaitsForTheNextStep)
{
    Play({WithEvents("obj_a", {{EVENT_STEP, 0}})});
    Make(0);
    bool spawned = false;
    On(EVENT_STEP, 0, [&](CInstance*) {
        // std::exchange returns the old value and stores true, so only the first call spawns.
        // Without it both instances would keep adding more on the second step.
        if (!std::exchange(spawned, true)) Make(0);
    });
    HandleStep(0);
    EXPECT_EQ(Take(), (Log{"obj_a#0 3,0"}));
    HandleStep(0);
    EXPECT_EQ(Take(), (Log{"obj_a#0 3,0", "obj_a#1 3,0"}));
}

TEST_F(StepPasses, StepNumbersAndSkippedInstances)
{
    Play({WithEvents("obj_a", {{EVENT_STEP, 0}, {EVENT_STEP, 1}, {EVENT_STEP, 2}})});
    Make(0);
    CInstance* destroyed = Make(0);
    // Three of the four instances each carry one flag that keeps them out of the pass, leaving
    // only #0 to fire.
    destroyed->m_Instflags |= INSTANCE_DESTROYED;
    Make(0)->m_Instflags |= INSTANCE_DEACTIVATED;
    Make(0)->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    HandleStep(1);
    HandleStep(2);
    HandleStep(0);
    EXPECT_EQ(Take(), (Log{"obj_a#0 3,1", "obj_a#0 3,2", "obj_a#0 3,0"}));
}

TEST_F(StepPasses, EachPassTakesTheCounterAsItsStamp)
{
    Play({WithEvents("obj_a", {{EVENT_STEP, 0}})});
    // The first pass takes 7 as its stamp and raises the counter to 8, so an instance marked 8 is
    // too new. The second pass takes 8, and the instance is no longer later than the stamp.
    g_PassCounter = 7;
    CInstance* later = Make(0);
    later->m_createPass = 8;
    HandleStep(0);
    EXPECT_EQ(g_PassCounter, 8);
    EXPECT_EQ(Take(), Log{}) << "made after the stamp 7";
    HandleStep(0);
    EXPECT_EQ(Take(), (Log{"obj_a#0 3,0"}));
}

class Alarms : public StepWorld {
protected:
    // The alarm passes (1-based) in which (2, alarm) fired, over n passes.
    std::vector<int> FiredIn(CInstance* instance, int32_t alarm, int n)
    {
        std::vector<int> passes;
        for (int pass = 1; pass <= n; ++pass) {
            HandleAlarm();
            for (const std::string& line : Take()) {
                // Only lines for this instance and this alarm count, so other instances in the
                // world do not disturb the result.
                if (line == Name(instance) + " 2," + std::to_string(alarm)) passes.push_back(pass);
            }
        }
        return passes;
    }
};

TEST_F(Alarms, AnAlarmFiresOnThePassItReachesZero)
{
    Play({WithEvents("obj_a", {{EVENT_ALARM, 0}})});
    // Set to 3, the timer goes 2, 1, 0, fires on the third pass and rests at -1. A timer already
    // at 0 or -1 does not fire, and 9 has 4 left after five passes.
    const struct {
        int32_t set;
        std::vector<int> firedIn;
        int32_t after; // the alarm after five passes
    } rows[] = {
        {3, {3}, -1},
        {1, {1}, -1},
        {0, {}, -1},
        {-1, {}, -1},
        {9, {}, 4},
    };
    for (const auto& row : rows) {
        CInstance* instance = Make(0);
        instance->timer[0] = row.set;
        EXPECT_EQ(FiredIn(instance, 0, 5), row.firedIn) << "set to " << row.set;
        EXPECT_EQ(instance->timer[0], row.after) << "set to " << row.set;
        // Takes the instance out of later passes, so it cannot fire during the next row.
        instance->m_Instflags |= INSTANCE_DESTROYED;
    }
}

TEST_F(Alarms, AnEmptyAlarmEventStillCountsDown)
{
    datafile::ObjectRecord object = Named("obj_a");
    object.events.push_back({EVENT_ALARM, 4, -1});
    Play({object});
    CInstance* instance = Make(0);
    instance->timer[4] = 2;
    // The timer goes from 2 to 1, then expires, and the third pass leaves it at -1. With no code
    // nothing reaches the log.
    HandleAlarm();
    EXPECT_EQ(instance->timer[4], 1);
    HandleAlarm();
    HandleAlarm();
    EXPECT_EQ(instance->timer[4], -1);
    EXPECT_EQ(Take(), Log{});
}

TEST_F(Alarms, AnAlarmSetInItsOwnEventIsNotCountedAgainInThatPass)
{
    Play({WithEvents("obj_a", {{EVENT_ALARM, 2}})});
    CInstance* instance = Make(0);
    instance->timer[2] = 1;
    // The handler sets the timer again while the pass is running. Counting it once more in that
    // pass would bring it to 0, so the value 1 afterwards shows that it was left alone.
    On(EVENT_ALARM, 2, [](CInstance* self) { self->timer[2] = 1; });
    HandleAlarm();
    EXPECT_EQ(instance->timer[2], 1);
    HandleAlarm();
    EXPECT_EQ(Take(), (Log{"obj_a#0 2,2", "obj_a#0 2,2"}));
}

class KeyboardThroughTheLists : public StepWorld {
protected:
    void TearDown() override
    {
        // The input state is global, and a key left down would fire in later tests.
        std::memset(&g_InputState, 0, sizeof g_InputState);
        StepWorld::TearDown();
    }
};

TEST_F(KeyboardThroughTheLists, KeyCode200NeverFiresSinceNoListExistsForIt)
{
    // The object has code for 200, both held and pressed, so its absence from the log comes from
    // the missing list. Number 1 stands for any key and fires because a key is down.
    Play({WithEvents("obj_keys", {{EVENT_KEYBOARD, 65}, {EVENT_KEYBOARD, 200}, {EVENT_KEYBOARD, 1}, {EVENT_KEYPRESS, 200}})});
    Make(0);
    std::memset(&g_InputState, 0, sizeof g_InputState);
    g_InputState.keyDown[65] = 1;
    g_InputState.keyDown[200] = 1;
    g_InputState.keyPressed[200] = 1;
    Run_KeyboardEvents();
    EXPECT_EQ(Take(), (Log{"obj_keys#0 5,65", "obj_keys#0 5,1"}));
}

TEST_F(KeyboardThroughTheLists, AnInstanceMadeByAKeyEventWaitsForTheNextKeyPass)
{
    Play({WithEvents("obj_keys", {{EVENT_KEYBOARD, 65}})});
    Make(0);
    bool spawned = false;
    On(EVENT_KEYBOARD, 65, [&](CInstance*) {
        if (!std::exchange(spawned, true)) Make(0);
    });
    std::memset(&g_InputState, 0, sizeof g_InputState);
    g_InputState.keyDown[65] = 1;
    Run_KeyboardEvents();
    // The instance made by the handler is absent here and takes part from the next pass on, after
    // the older one.
    EXPECT_EQ(Take(), (Log{"obj_keys#0 5,65"}));
    Run_KeyboardEvents();
    EXPECT_EQ(Take(), (Log{"obj_keys#0 5,65", "obj_keys#1 5,65"}));
}

} // namespace
