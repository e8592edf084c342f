/*
 * Covers the time line table, the editing of a single time line's moments, and the step pass that
 * moves instances along their time lines. TimeLineTable tests call the table and CTimeLine
 * directly. TimeLinePass adds one object and instances that play time lines, runs
 * Run_TimelineStep, and reads the moments that ran from the log StepWorld keeps. Time lines are
 * freed before the base fixture tears down its lists and objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ScriptErrorCapture.h"
#include "common/TimeLineFixture.h"
#include "object/TimeLine_Main.h"
#include "StepWorld.h"

namespace {

// Every moment uses code entry 0, the logging function that StepWorld registers, so running a
// moment leaves a line in the log.
datafile::TimeLineRecord Moments(const char* name, std::vector<int32_t> times)
{
    datafile::TimeLineRecord record{name, {}};
    for (int32_t t : times) record.moments.push_back({t, 0});
    return record;
}

class TimeLineTable : public StepWorld {
protected:
    void TearDown() override
    {
        TimeLine_FreeAll();
        StepWorld::TearDown();
    }
};

TEST_F(TimeLineTable, LoadsSlotsNamesAndMomentTimes)
{
    // The empty slot still takes an index: TimeLine_Count gives 3 slots, TimeLine_CountExisting
    // gives 2, and tl_boss keeps index 2.
    ASSERT_TRUE(TimeLineTable_Load({Moments("tl_intro", {0, 10, 20}), std::nullopt, Moments("tl_boss", {5})}));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_CountExisting(), 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(TimeLine_Get(-1), nullptr);
    EXPECT_EQ(TimeLine_Get(3), nullptr);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_intro");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(7), "<undefined>");
    EXPECT_EQ(TimeLine_FindByName("tl_boss"), 2);
    // Names are matched with regard to case.
    EXPECT_EQ(TimeLine_FindByName("tl_Boss"), -1);
    std::vector<int32_t> indices;
    TimeLine_ListIndices(indices);
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 2}));
    const CTimeLine* intro = TimeLine_Get(0);
    ASSERT_EQ(intro->GetMomentCount(), 3);
    EXPECT_EQ(intro->GetMomentTime(1), 10);
    // An index past the end gives time 0, which is also a valid moment time; only the null entry
    // tells the two apart.
    EXPECT_EQ(intro->GetMomentTime(3), 0);
    EXPECT_EQ(intro->GetMomentEntry(3), nullptr);
    EXPECT_NE(intro->GetMomentEntry(0), nullptr);
}

TEST_F(TimeLineTable, AMomentNamingAMissingCompiledFunctionFailsTheLoad)
{
    // Moment 1 names entry 7 while the module holds a single function, so the load fails and
    // reports both numbers.
    datafile::TimeLineRecord record{"tl_bad", {{0, 0}, {10, 7}}};
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(TimeLineTable_Load({record})); }),
              "Error on load\nTMLN: time line 0 moment 1 names code entry 7 of 1\n\n");
}

TEST_F(TimeLineTable, AddedTimeLinesTakeNewSlotsAndDeletedSlotsStayEmpty)
{
    TimeLineTable_LoadNames({"a", "b", "c", "d", "e"});
    EXPECT_EQ(TimeLine_Add(), 5);
    EXPECT_STREQ(TimeLine_GetName(5), "__newtimeline5");
    EXPECT_EQ(TimeLine_FindByName("__newtimeline5"), 5);
    EXPECT_TRUE(TimeLine_Delete(5));
    EXPECT_FALSE(TimeLine_Exists(5));
    EXPECT_EQ(TimeLine_Count(), 6);
    EXPECT_FALSE(TimeLine_Delete(5));
    EXPECT_TRUE(TimeLine_Delete(0)) << "a loaded time line; its name belongs to the data file";
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    // Slots 0 and 5 are empty by now, yet the new time line takes slot 6: a deleted index is not
    // handed out again, so an old index cannot come to mean another time line.
    EXPECT_EQ(TimeLine_Add(), 6);
    EXPECT_FALSE(TimeLine_Delete(-1));
}

// Both searches return moment indices, not times. For 15 the first moment at or after it is index
// 2 (time 20) and the last at or before it is index 1 (time 10). Beyond the ends they give the
// moment count (3 for 20.5) or -1 (for -1), and an empty time line gives 0 and -1, so callers must
// check the range before using the result.
TEST_F(TimeLineTable, IndexSearchesAroundMomentTimes)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20}), Moments("tl_empty", {})});
    const CTimeLine* tl = TimeLine_Get(0);
    const struct {
        double x;
        int32_t firstAtOrAfter, lastAtOrBefore;
    } rows[] = {
        {-1, 0, -1}, {0, 0, 0}, {0.5, 1, 0}, {10, 1, 1}, {15, 2, 1}, {20, 2, 2}, {20.5, 3, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tl->FirstIndexAtOrAfter(row.x), row.firstAtOrAfter) << row.x;
        EXPECT_EQ(tl->LastIndexAtOrBefore(row.x), row.lastAtOrBefore) << row.x;
    }
    EXPECT_EQ(TimeLine_Get(1)->FirstIndexAtOrAfter(5), 0);
    EXPECT_EQ(TimeLine_Get(1)->LastIndexAtOrBefore(5), -1);
    EXPECT_EQ(tl->FindMoment(10), 1);
    EXPECT_EQ(tl->FindMoment(11), -1);
}

TEST_F(TimeLineTable, ScriptMomentsInsertInTimeOrderOrReplaceTheEntry)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CTimeLine* tl = TimeLine_Get(0);
    CEvent* at10 = tl->GetMomentEntry(1);
    // Time 15 falls between 10 and 20, so the new moment becomes index 2 and 20 moves up to index
    // 3.
    tl->AddScriptMoment(15, 4);
    tl->AddScriptMoment(10, 9); // a moment exists there: nothing changes
    ASSERT_EQ(tl->GetMomentCount(), 4);
    EXPECT_EQ(tl->GetMomentTime(2), 15);
    EXPECT_TRUE(CTimeLine::IsScriptEntry(tl->GetMomentEntry(2)));
    EXPECT_EQ(CTimeLine::ScriptOfEntry(tl->GetMomentEntry(2)), 4);
    EXPECT_EQ(tl->GetMomentEntry(1), at10);
    // Unlike AddScriptMoment, this replaces the entry of a moment that already exists, and the
    // time stays as it was.
    tl->SetMomentScript(10, 6);
    EXPECT_EQ(CTimeLine::ScriptOfEntry(tl->GetMomentEntry(1)), 6);
    tl->AddScriptMoment(-5, 2);
    EXPECT_EQ(tl->GetMomentTime(0), -5);
    EXPECT_EQ(tl->GetMomentCount(), 5);
}

TEST_F(TimeLineTable, ClearingAMomentMovesTheLaterOnesDown)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CTimeLine* tl = TimeLine_Get(0);
    // The entry pointers are kept to show that times and entries move down together: after 10 is
    // cleared, index 1 must hold both the time 20 and its old entry.
    CEvent* at0 = tl->GetMomentEntry(0);
    CEvent* at20 = tl->GetMomentEntry(2);
    tl->ClearMoment(5); // no moment at 5
    tl->ClearMoment(10);
    ASSERT_EQ(tl->GetMomentCount(), 2);
    EXPECT_EQ(tl->GetMomentEntry(0), at0);
    EXPECT_EQ(tl->GetMomentEntry(1), at20);
    EXPECT_EQ(tl->GetMomentTime(1), 20);
    tl->AddScriptMoment(30, 1);
    tl->ClearMoment(30);
    EXPECT_EQ(tl->GetMomentCount(), 2);
    tl->Clear();
    EXPECT_EQ(tl->GetMomentCount(), 0);
}

// Instances playing time lines, their moments logged as "<instance> m<time>".
class TimeLinePass : public TimeLineTable {
protected:
    void SetUp() override
    {
        TimeLineTable::SetUp();
        // The object has no events of its own, so the log holds nothing but time line moments.
        Play({Named("obj_player")});
    }
    CInstance* Playing(int32_t timeLine, float position, float speed, bool loop = false)
    {
        CInstance* instance = Make(0);
        instance->SetTimelineIndex(timeLine);
        instance->SetTimelinePosition(position);
        instance->SetTimelineSpeed(speed);
        // The running flag is needed because the pass ignores instances without it.
        instance->m_Instflags |= INSTANCE_TIMELINE_RUNNING | (loop ? INSTANCE_TIMELINE_LOOP : 0);
        return instance;
    }
    // The passes (1-based) in which each logged moment ran, as "pass:time".
    std::vector<std::string> Run(int passes)
    {
        std::vector<std::string> ran;
        for (int pass = 1; pass <= passes; ++pass) {
            Run_TimelineStep();
            // Take empties the log, so each line is credited to the pass that wrote it. The
            // instance name is cut off: "obj_player#0 100000,10" in pass 11 becomes
            // "11:100000,10".
            for (const std::string& line : Take()) ran.push_back(std::to_string(pass) + ":" + line.substr(line.find(' ') + 1));
        }
        return ran;
    }
};

TEST_F(TimeLinePass, ForwardMomentsRunInThePassTheyAreReached)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    Playing(0, 0, 1);
    // A moment at the starting position runs at once, in pass 1. Ten steps of 1 bring the position
    // to 10, and the moment there runs in the pass that starts from it, the eleventh.
    EXPECT_EQ(Run(25), (std::vector<std::string>{"1:100000,0", "11:100000,10", "21:100000,20"}));
}

TEST_F(TimeLinePass, LoopingReturnsToZeroAfterTheLastMoment)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CInstance* instance = Playing(0, 0, 1, true);
    EXPECT_EQ(Run(22), (std::vector<std::string>{"1:100000,0", "11:100000,10", "21:100000,20", "22:100000,0"}));
    // Pass 21 runs the moment at 20 and goes past it, so the position returns to 0. Pass 22 runs
    // the moment at 0 and adds the speed, which leaves 1.
    EXPECT_EQ(instance->pPath->i_timelineposition, 1);
}

// Going backward, the first moment at or after the new position is the bound and does not run.
// From 15 to 5 that is the moment at 10, so nothing runs; from 20 to 10 it is again 10, so only 20
// runs.
TEST_F(TimeLinePass, BackwardMomentsExcludeTheLowerBound)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    const struct {
        float position, speed;
        std::vector<std::string> ran;
    } rows[] = {
        {15, -10, {}},
        {20, -10, {"1:100000,20"}},
        {25, -30, {"1:100000,20", "1:100000,10"}}, // the moment at 0 is the bound
    };
    for (const auto& row : rows) {
        CInstance* instance = Playing(0, row.position, row.speed);
        EXPECT_EQ(Run(1), row.ran) << row.position;
        EXPECT_EQ(instance->pPath->i_timelineposition, row.position + row.speed);
        EXPECT_EQ(instance->pPath->i_timelineprevposition, row.position);
        // Run steps every playing instance, so this row's instance is taken out before the next
        // row starts.
        instance->m_Instflags |= INSTANCE_DESTROYED;
    }
}

TEST_F(TimeLinePass, BackwardLoopingWrapsToTheLastMoment)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CInstance* instance = Playing(0, 5, -10, true);
    Run(1);
    // 5 - 10 gives -5, below the first moment. The position is set to the last moment's time, 20,
    // and the overshoot is not carried over.
    EXPECT_EQ(instance->pPath->i_timelineposition, 20);
}

TEST_F(TimeLinePass, AMomentThatMovesThePositionKeepsTheSpeedFromBeingAdded)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CInstance* instance = Playing(0, 0, 1);
    On(EVENT_TIMELINE_MOMENT, 0, [](CInstance* self) { self->SetTimelinePosition(10); });
    Run(1);
    // Adding the speed as well would give 11 and step past the moment at 10, which the next pass
    // is expected to run.
    EXPECT_EQ(instance->pPath->i_timelineposition, 10);
    EXPECT_EQ(Run(1), (std::vector<std::string>{"1:100000,10"}));
}

TEST_F(TimeLinePass, StandingStillRunsTheMomentsAScriptMovedOver)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CInstance* instance = Playing(0, 1, 0);
    // At speed 0 the pass compares the previous position with the current one, so both start at 1
    // and the first pass sees no movement. Moving to 15 then crosses the moment at 10.
    instance->SetTimelinePrevPosition(1);
    EXPECT_EQ(Run(1), std::vector<std::string>{});
    instance->SetTimelinePosition(15);
    EXPECT_EQ(Run(1), (std::vector<std::string>{"1:100000,10"}));
}

TEST_F(TimeLinePass, APendingRoomChangeRunsNoMomentButThePositionAdvances)
{
    TimeLineTable_Load({Moments("tl", {0, 10, 20})});
    CInstance* instance = Playing(0, 0, 1);
    g_NewRoom = 2;
    EXPECT_EQ(Run(1), std::vector<std::string>{});
    EXPECT_EQ(instance->pPath->i_timelineposition, 1);
}

TEST_F(TimeLinePass, OnlyRunningInstancesWithAnExistingTimeLineTakePart)
{
    // Each instance below misses one condition: it is stopped, its time line has no moments, its
    // time line does not exist, it is deactivated, or it belongs to a later pass. Otherwise the
    // moment at 0 would run in the first pass.
    TimeLineTable_Load({Moments("tl", {0}), Moments("tl_empty", {})});
    CInstance* stopped = Playing(0, 0, 1);
    stopped->m_Instflags &= ~INSTANCE_TIMELINE_RUNNING;
    Playing(1, 0, 1);
    Playing(5, 0, 1);
    CInstance* deactivated = Playing(0, 0, 1);
    deactivated->m_Instflags |= INSTANCE_DEACTIVATED;
    CInstance* later = Playing(0, 0, 1);
    // A creation pass ahead of the counter marks the instance as too new for this pass.
    later->m_createPass = g_PassCounter + 1;
    EXPECT_EQ(Run(1), std::vector<std::string>{});
    EXPECT_EQ(stopped->pPath->i_timelineposition, 0) << "the pass never moves a stopped time line";
}

TEST_F(TimeLinePass, AMomentRunsAsEventType100000OfTheTimeLineAndRestoresTheCurrentEvent)
{
    TimeLineTable_Load({Moments("tl_a", {}), Moments("tl_b", {3})});
    CInstance* instance = Make(0);
    int32_t seenObject = -1;
    // The hook refers to a local variable, so it must not run after this test; StepWorld::SetUp
    // clears the hooks before the next one.
    On(EVENT_TIMELINE_MOMENT, 3, [&](CInstance*) { seenObject = g_EventObject; });
    g_EventType = 8;
    g_EventNumber = 64;
    g_EventObject = 42;
    TimeLine_PerformMoment(instance, instance, 1, 0);
    EXPECT_EQ(Take(), (Log{"obj_player#0 100000,3"}));
    EXPECT_EQ(seenObject, 1);
    EXPECT_EQ(g_EventType, 8);
    EXPECT_EQ(g_EventNumber, 64);
    EXPECT_EQ(g_EventObject, 42);
    // A time line without moments and one that does not exist both run nothing.
    TimeLine_PerformMoment(instance, instance, 0, 0);
    TimeLine_PerformMoment(instance, instance, 9, 0);
    EXPECT_EQ(Take(), Log{});
}

TEST_F(TimeLinePass, PrepareLeavesTheLastMomentCurrent)
{
    TimeLineTable_Load({Moments("tl_a", {1, 2}), std::nullopt, Moments("tl_c", {7, 9})});
    EXPECT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(g_EventType, EVENT_TIMELINE_MOMENT);
    EXPECT_EQ(g_EventObject, 2);
    EXPECT_EQ(g_EventNumber, 9);
    g_EventType = g_EventNumber = 0;
    g_EventObject = -1;
}

} // namespace
