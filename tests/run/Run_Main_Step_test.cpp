/*
 * Runs whole steps of a small world and compares the logged events with one fixed order, or with
 * the start of it when a room change cuts the step short. The fixture loads two objects, a time
 * line and a logging function. A test then makes an instance, may queue a call and a time source,
 * and runs the step. Log lines give the instance, event type and event number, and taking the log
 * empties it for the next round.
 */
#include <gtest/gtest.h>

#include "../object/StepWorld.h"
#include "code/Code_Function.h"
#include "code/GC.h"
#include "common/TimeLineFixture.h"
#include "function/Function_Time.h"
#include "run/Run_Async.h"
#include "run/Run_Step.h"
#include "run/TimeSource.h"

TestModule* TestModule::s_current = nullptr;

namespace {

void F_StepLog(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // A queued call has one argument, a time source's callback none.
    StepWorld_Log(argc == 0 ? "time source" : "queued call");
    (void)args;
    Value_InitReal(&result, 0);
}

// One object with an event in every pass that can fire without a device.
class GameStep : public StepWorld {
protected:
    void SetUp() override
    {
        StepWorld::SetUp();
        GC_CreateGlobals();
        // Rebuilding the roots drops sources that an earlier test left behind, which would
        // otherwise add their own lines to the log.
        TimeSource_ShutdownRoots();
        TimeSource_InitRoots();
        Function_Add("step_log", F_StepLog, -1, false);
        room.m_width = room.m_height = 100;
        // The outside-room event is listed so that its absence can be checked: if that test ran
        // before the motion, the instance at x -1 would log it.
        datafile::ObjectRecord all = WithEvents("obj_all", {{EVENT_STEP, 1}, {EVENT_ALARM, 0}, {EVENT_KEYBOARD, 0}, {EVENT_STEP, 0},
                                                            {EVENT_OTHER, 0}, {EVENT_STEP, 2}});
        Play({all, WithEvents("obj_b", {{EVENT_STEP, 0}})});
        TimeLineTable_Load({datafile::TimeLineRecord{"tl", {{0, 0}}}});
        callback = Function_Find("step_log");
    }
    void TearDown() override
    {
        TimeSource_ShutdownRoots();
        TimeLine_FreeAll();
        GC_ReleaseGlobals();
        StepWorld::TearDown();
    }
    // An instance with something due in every pass: a time line at its
    // first moment, an alarm at 1, and a motion that brings it into the room
    // before the outside test.
    CInstance* Busy()
    {
        // Starts one unit left of the room; the speed of 2 set below takes it to x 1 within the
        // step.
        CInstance* instance = Make(0, -1, 50);
        instance->SetTimelineIndex(0);
        instance->SetTimelinePosition(0);
        instance->m_Instflags |= INSTANCE_TIMELINE_RUNNING;
        instance->timer[0] = 1;
        instance->i_hspeed = 2;
        return instance;
    }
    void QueueCallAndTimeSource()
    {
        RValue callee;
        Value_InitReal(&callee, callback);
        Run_QueueScriptCall(callee, nullptr);
        // A period of one frame and a single repetition make it fire in the very next step, and
        // not again.
        CConfigurableTimeSource* source =
            g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL]->AddConfigurableChild(1, TIMESOURCE_UNITS_FRAMES, &callee, nullptr, 1, TIMESOURCE_EXPIRY_AFTER);
        // A failed assertion returns from this helper alone; the calling test goes on.
        ASSERT_NE(source, nullptr);
        source->Start();
    }

    double callback = -1;
};

// The positions matter to the room-change test, which cuts this list by index. The 100000,0 line
// is the time line's moment.
const Log kFullStep = {"obj_all#0 3,1", "obj_all#0 100000,0", "time source", "obj_all#0 2,0", "obj_all#0 5,0",
                       "obj_all#0 3,0", "queued call", "obj_all#0 3,2"};

TEST_F(GameStep, PassesRunInTheirFixedOrder)
{
    CInstance* instance = Busy();
    QueueCallAndTimeSource();
    Run_Step();
    EXPECT_EQ(Take(), kFullStep) << "motion ran before the outside test: no outside-room event";
    EXPECT_EQ(instance->i_x, 1);
    EXPECT_EQ(instance->i_xprevious, -1);
}

TEST_F(GameStep, TheStepEndsAtOnceWhenARoomChangeBecomesPending)
{
    // Entries 2 and 6, the time source and the queued call, have no row because they are not
    // object events a hook can catch. The alarm row has index 3, so four lines are expected.
    const struct {
        int32_t type, number;
        size_t lastRun; // index in kFullStep of the event that asks for the room
    } rows[] = {
        {EVENT_STEP, 1, 0}, {EVENT_TIMELINE_MOMENT, 0, 1}, {EVENT_ALARM, 0, 3}, {EVENT_KEYBOARD, 0, 4}, {EVENT_STEP, 0, 5}, {EVENT_STEP, 2, 7},
    };
    for (const auto& row : rows) {
        CInstance* instance = Busy();
        QueueCallAndTimeSource();
        s_hooks.clear();
        On(row.type, row.number, [](CInstance*) { g_NewRoom = 4; });
        Run_Step();
        Log expected(kFullStep.begin(), kFullStep.begin() + long(row.lastRun) + 1);
        // Each row makes a new instance, so the nine characters of the fixed name are replaced by
        // the name of the current one.
        for (std::string& line : expected) {
            if (line.rfind("obj_all#0", 0) == 0) line.replace(0, 9, Name(instance));
        }
        EXPECT_EQ(Take(), expected) << row.type << "," << row.number;
        // Must be withdrawn before the next row, or its step would begin with a room change
        // already pending.
        g_NewRoom = kNewRoomNone;
        // Drain what the cut step left for later passes.
        instance->m_Instflags |= INSTANCE_DESTROYED;
        s_hooks.clear();
        Run_AsyncPass();
        // Passing the root as its own child empties it, which removes a time source that the cut
        // step never reached.
        g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL]->RemoveChild(g_TimeSourceRoots[TIMESOURCE_ROOT_GLOBAL]);
        Take();
    }
}

TEST_F(GameStep, DeferredObjectChangesAreFlushedBetweenPasses)
{
    Make(0)->timer[0] = -1;
    On(EVENT_STEP, 1, [](CInstance* self) { self->ChangeObject(1); });
    Run_Step();
    const Log log = Take();
    EXPECT_EQ(log.front(), "obj_all#0 3,1");
    // The second object has no other event than the normal step, so this line can appear only if
    // the change was applied before that pass.
    EXPECT_NE(std::find(log.begin(), log.end(), "obj_b#0 3,0"), log.end()) << "the step pass saw the new object's list";
}

} // namespace
