/*
 * Drives a tree of time sources tick by tick and checks when callbacks fire and what state is left
 * behind. A source hangs under one of three roots or under another source, counts once started,
 * and fires when its elapsed amount reaches its period. Tick answers the tick numbers, counted
 * from 1 in each call, at which callbacks fired, while g_Fired keeps the details of the calls.
 * Through g_OnFire a test acts from inside a callback, where destroying or reconfiguring a source
 * has to respect the call still running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "code/ObjectKinds.h"
#include "common/ConsoleCapture.h"
#include "common/FakeClock.h"
#include "common/ScriptErrorCapture.h"
#include "common/TimeSourceTestKit.h"

using testing::ElementsAre;
using testing::HasSubstr;
using tskit::g_Fired;
using tskit::g_OnFire;

namespace {

class TimeSourceRun : public tskit::TimeSourceTest {};

TEST_F(TimeSourceRun, RootsHaveFixedIdsAndTheCounterContinuesAfterThem)
{
    EXPECT_EQ(g_TimeSourceRoots[0]->GetKind(), TIMESOURCE_KIND_ROOT);
    // This root alone is checked for a state: sources under it can be paused and resumed together,
    // so it has to start active.
    EXPECT_EQ(g_TimeSourceRoots[1]->GetKind(), TIMESOURCE_KIND_STATEFUL_ROOT);
    EXPECT_EQ(g_TimeSourceRoots[1]->GetState(), TIMESOURCE_STATE_ACTIVE);
    EXPECT_EQ(g_TimeSourceRoots[2]->GetKind(), TIMESOURCE_KIND_ROOT);
    for (int32_t id : {0, 1, 2}) EXPECT_EQ(g_TimeSourceRoots[id]->GetId(), id);
    const int32_t first = Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    const int32_t second = Create(TIMESOURCE_ROOT_GAME, 1, TIMESOURCE_UNITS_FRAMES);
    // The roots hold 0 to 2, so 3 is the first free id, and one counter serves sources under
    // different roots.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);
    TimeSource_Destroy(first);
    // The freed 3 is not handed out again, so an old id held by a script cannot reach a newer
    // source.
    EXPECT_EQ(Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES), 5) << "ids are never reused";
}

TEST_F(TimeSourceRun, FramePeriodThreeFiresEveryThirdTickAndRestartsAtZero)
{
    const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 3, TIMESOURCE_UNITS_FRAMES);
    EXPECT_THAT(Tick(9), ElementsAre(3, 6, 9));
    EXPECT_EQ(Source(id)->m_elapsed, 0);
    EXPECT_EQ(Source(id)->m_repsCompleted, 3);
}

TEST_F(TimeSourceRun, SourcesCountOnlyOnceStarted)
{
    const int32_t id = Create(TIMESOURCE_ROOT_GLOBAL, 2, TIMESOURCE_UNITS_FRAMES);
    EXPECT_EQ(TimeSource_GetState(id), TIMESOURCE_STATE_INITIAL);
    EXPECT_TRUE(Tick(4).empty());
    TimeSource_Start(id);
    // The four earlier ticks left no trace: counting begins at the start, and the source fires on
    // the second and fourth tick after it.
    EXPECT_THAT(Tick(4), ElementsAre(2, 4));
}

TEST_F(TimeSourceRun, SecondsFireWhenTheElapsedTimeReachesThePeriodAndCarryTheOvershoot)
{
    const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 1.0, TIMESOURCE_UNITS_SECONDS);
    // 59 steps of 16,667 us make 983,353 us; the 60th makes 1,000,020.
    EXPECT_THAT(Tick(60), ElementsAre(60));
    EXPECT_EQ(Source(id)->m_elapsed, 20);
    // The next period started 20 us in: 1,000,000 - 20 more microseconds.
    EXPECT_THAT(Tick(60), ElementsAre(60));
    // The 20 us carried over plus 60 x 16,667 make 1,000,040, so 40 remain. Dropping the overshoot
    // would let the firings drift later and later.
    EXPECT_EQ(Source(id)->m_elapsed, 40);
}

TEST_F(TimeSourceRun, NearestFrameExpiryFiresAStepEarlyWithANegativeElapsed)
{
    const struct {
        int32_t expiry;
        int firesAt;
        // Elapsed less the period: 900,000 - 1,000,000 = -100,000 when fired early, 1,200,000 -
        // 1,000,000 = 200,000 when fired late. Carried into the next period, it lengthens or
        // shortens that one to make up for the difference.
        int64_t elapsedAfter;
    } rows[] = {
        // After three 300 ms steps 100 ms remain: less than half a step.
        {TIMESOURCE_EXPIRY_NEAREST, 3, -100000},
        {TIMESOURCE_EXPIRY_AFTER, 4, 200000},
    };
    for (const auto& row : rows) {
        g_Fired.clear();
        // Two repetitions keep the source active after its first firing; a finished source would
        // hold its full period as elapsed instead of the remainder.
        const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 1.0, TIMESOURCE_UNITS_SECONDS, 2, row.expiry);
        EXPECT_THAT(Tick(row.firesAt, 300000), ElementsAre(row.firesAt)) << row.expiry;
        EXPECT_EQ(Source(id)->m_elapsed, row.elapsedAfter) << row.expiry;
        // Left alive, the first row's source would fire during the second row's ticks.
        TimeSource_Destroy(id);
    }
}

TEST_F(TimeSourceRun, NearestFrameExpiryWaitsWhenMoreThanHalfAStepRemains)
{
    // 59 steps of 16,667 us leave 16,647 us: more than half a step.
    Started(TIMESOURCE_ROOT_GLOBAL, 1.0, TIMESOURCE_UNITS_SECONDS, -1, TIMESOURCE_EXPIRY_NEAREST);
    // Half a step is about 8,333 us, so tick 59 does not fire early and tick 60 reaches the
    // period.
    EXPECT_THAT(Tick(60), ElementsAre(60));
}

TEST_F(TimeSourceRun, ExpiryNearestDoesNotApplyToFrames)
{
    Started(TIMESOURCE_ROOT_GLOBAL, 3, TIMESOURCE_UNITS_FRAMES, -1, TIMESOURCE_EXPIRY_NEAREST);
    EXPECT_THAT(Tick(3), ElementsAre(3));
}

TEST_F(TimeSourceRun, SeveralPeriodsInOneStepFireOnce)
{
    const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 0.1, TIMESOURCE_UNITS_SECONDS);
    EXPECT_THAT(Tick(1, 350000), ElementsAre(1));
    EXPECT_EQ(g_Fired.size(), 1u);
    // Three periods of 100,000 us fit into 350,000, but the missed ones are dropped instead of
    // being fired in a burst; the 50,000 left over still count.
    EXPECT_EQ(Source(id)->m_elapsed, 50000);
}

TEST_F(TimeSourceRun, RepetitionsRunOutThenStartRestoresThem)
{
    const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES, 3);
    EXPECT_THAT(Tick(5), ElementsAre(1, 2, 3));
    // Running out of repetitions stops the source by itself, so ticks 4 and 5 do nothing.
    EXPECT_EQ(TimeSource_GetState(id), TIMESOURCE_STATE_STOPPED);
    EXPECT_EQ(TimeSource_GetRepsRemaining(id), 0);
    EXPECT_EQ(TimeSource_GetRepsCompleted(id), 3);
    // A finished source keeps its elapsed amount at the full period, which leaves nothing
    // remaining.
    EXPECT_EQ(TimeSource_GetTimeRemaining(id), 0);
    TimeSource_Start(id);
    // Starting a stopped source begins afresh with the configured count of 3, not with the 0 that
    // was left.
    EXPECT_EQ(TimeSource_GetRepsRemaining(id), 3);
    EXPECT_THAT(Tick(4), ElementsAre(1, 2, 3));
}

// A bad period is corrected with a warning and the source is still created. Fractions of a frame
// are cut off, so 2.7 becomes 2 and not 3, while a fraction of a second is kept.
TEST_F(TimeSourceRun, PeriodWarningsClipAndTruncate)
{
    const struct {
        int32_t units;
        double period;
        const char* warning;
        double stored; // as the period reader gives it
    } rows[] = {
        {TIMESOURCE_UNITS_SECONDS, 0, "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n", 1e-6},
        {TIMESOURCE_UNITS_SECONDS, 2.5, "", 2.5},
        {TIMESOURCE_UNITS_FRAMES, 2.7, "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n", 2},
        {TIMESOURCE_UNITS_FRAMES, 0, "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n", 1},
        {TIMESOURCE_UNITS_FRAMES, 4, "", 4},
    };
    for (const auto& row : rows) {
        ConsoleCapture capture;
        const int32_t id = Create(TIMESOURCE_ROOT_GLOBAL, row.period, row.units);
        EXPECT_EQ(capture.Output(), row.warning) << row.period;
        EXPECT_EQ(TimeSource_GetPeriod(id), row.stored) << row.period;
    }
}

TEST_F(TimeSourceRun, HugeSecondPeriodsStoreTheLargestValue)
{
    const int32_t id = Create(TIMESOURCE_ROOT_GLOBAL, 1e300, TIMESOURCE_UNITS_SECONDS);
    // The period is held in whole microseconds, and 1e306 of them do not fit in 64 bits. The value
    // is 2^63 - 1024, the largest double below 2^63, so converting it to an integer cannot
    // overflow.
    EXPECT_EQ(Source(id)->m_period, 0x7FFFFFFFFFFFFC00);
}

TEST_F(TimeSourceRun, ZeroSecondPeriodFiresEveryStep)
{
    // Zero is raised to 1 us, which any ordinary step passes many times over, yet each step fires
    // once.
    Started(TIMESOURCE_ROOT_GLOBAL, 0, TIMESOURCE_UNITS_SECONDS);
    EXPECT_THAT(Tick(3), ElementsAre(1, 2, 3));
}

TEST_F(TimeSourceRun, InvalidConfigurationsRaiseTheirErrors)
{
    const RValue array = tskit::RealArray({1});
    const RValue notArray = tskit::Real(1);
    const RValue notCallable = tskit::Undefined();
    const RValue callable = Callback();
    // Each row has one bad value among good ones, so the message shows which check refused it.
    // Repetitions of 0 and -2 are refused, while -1, which other tests use for endless firing, is
    // not.
    const struct {
        int32_t units;
        const RValue* callback;
        const RValue* arguments;
        int64_t repetitions;
        int32_t expiry;
        const char* error;
    } rows[] = {
        {2, &callable, nullptr, 1, 1, "Illegal time source unit type: 2"},
        {0, &notCallable, nullptr, 1, 1, "Time source callback must be a method or function"},
        {0, &callable, &notArray, 1, 1, "Time source callback arguments must be an array"},
        {0, &callable, &array, 0, 1, "Illegal time source repetition value: 0"},
        {0, &callable, &array, -2, 1, "Illegal time source repetition value: -2"},
        // A 64-bit count is printed whole.
        {0, &callable, &array, -5000000000LL, 1, "Illegal time source repetition value: -5000000000"},
        {0, &callable, nullptr, 1, 2, "Illegal time source expiry type: 2"},
    };
    for (const auto& row : rows) {
        // Lowered for each row so that the error raised by the row before cannot carry over.
        g_ErrorQuitting = false;
        const int32_t before = g_TimeSourceRoots[1]->ChildCount();
        const std::string error = ScriptError_Capture(
            [&] { TimeSource_Create(TIMESOURCE_ROOT_GLOBAL, 1, row.units, row.callback, row.arguments, row.repetitions, row.expiry); });
        EXPECT_THAT(error, HasSubstr(row.error));
        // A refused configuration must not leave a half-made child in the tree.
        EXPECT_EQ(g_TimeSourceRoots[1]->ChildCount(), before) << row.error;
    }
}

TEST_F(TimeSourceRun, InvalidUnitsAlsoTellTheConsoleThePeriodWasNotValidated)
{
    ConsoleCapture capture;
    const RValue callable = Callback();
    // The script error is caught here so that the test can go on to read the console, which gets a
    // message of its own.
    ScriptError_Capture([&] { TimeSource_Create(TIMESOURCE_ROOT_GLOBAL, 1, 5, &callable, nullptr, 1, 1); });
    EXPECT_THAT(capture.Output(), HasSubstr("Error: Time source units were invalid and so the period could not be validated.\n"));
}

TEST_F(TimeSourceRun, ArgumentsAreCopiedAndPassedWithTheGlobalObjectAsSelfAndOther)
{
    RValue arguments = tskit::RealArray({7, 8});
    const int32_t id = Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES, -1, 1, &arguments);
    // Changed between creation and start, so a source that shared the array would pass 99 instead
    // of 7.
    arguments.arr->items[0].real = 99; // the source holds its own copy
    TimeSource_Start(id);
    Tick(1);
    ASSERT_EQ(g_Fired.size(), 1u);
    EXPECT_THAT(g_Fired[0].args, ElementsAre(7, 8));
    // The callback belongs to no instance, so the global object stands in for both.
    EXPECT_EQ(g_Fired[0].self, reinterpret_cast<CInstance*>(g_GlobalObject));
    EXPECT_EQ(g_Fired[0].other, reinterpret_cast<CInstance*>(g_GlobalObject));
}

TEST_F(TimeSourceRun, AMethodValueCallbackIsKeptByAProxyObject)
{
    auto* method = new CScriptRef(0, int32_t(VALUE_UNSET));
    method->m_nativeHandler = tskit::F_Record;
    RValue callback;
    Value_InitObject(&callback, method);
    const int32_t id = TimeSource_Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES, &callback, nullptr, -1, 1);
    CConfigurableTimeSource* source = Source(id);
    ASSERT_NE(source->m_callbackKeeper, nullptr);
    // A method value is an object, and the source holds on to it through a container that points
    // to it.
    EXPECT_EQ(source->m_callbackKeeper->m_target, method);
    EXPECT_EQ(source->m_callbackKeeper->m_kind, OBJECT_KIND_CONTAINER);
    TimeSource_Start(id);
    Tick(2);
    EXPECT_EQ(g_Fired.size(), 2u);
    // A plain callback needs no keeper.
    const RValue builtin = Callback();
    // Replacing the callback also drops the keeper, so the old method is no longer held by this
    // source.
    source->SetCallback(&builtin);
    EXPECT_EQ(source->m_callbackKeeper, nullptr);
}

TEST_F(TimeSourceRun, PausingRootOnePausesActiveSourcesAndNewOnesWaitForTheirStart)
{
    const int32_t active = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    TimeSource_Pause(TIMESOURCE_ROOT_GLOBAL);
    EXPECT_EQ(TimeSource_GetState(active), TIMESOURCE_STATE_PAUSED);
    // Made under a paused root, it is neither paused nor started. The resume below lifts paused
    // sources only, so this one stays initial until its own start.
    const int32_t later = Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    EXPECT_TRUE(Tick(2).empty());
    TimeSource_Resume(TIMESOURCE_ROOT_GLOBAL);
    EXPECT_EQ(TimeSource_GetState(active), TIMESOURCE_STATE_ACTIVE);
    EXPECT_EQ(TimeSource_GetState(later), TIMESOURCE_STATE_INITIAL);
    TimeSource_Start(later);
    Tick(1);
    // One tick fires both: the resumed source and the one started later.
    EXPECT_EQ(g_Fired.size(), 2u);
}

TEST_F(TimeSourceRun, ChildrenReceiveTimeWhateverTheParentsState)
{
    // Never started, and far from its period anyway; it serves as a link through which time has to
    // pass to reach the child.
    const int32_t parent = Create(TIMESOURCE_ROOT_GLOBAL, 100, TIMESOURCE_UNITS_FRAMES);
    const int32_t child = Create(parent, 2, TIMESOURCE_UNITS_FRAMES);
    TimeSource_Start(child);
    EXPECT_EQ(TimeSource_GetState(parent), TIMESOURCE_STATE_INITIAL);
    EXPECT_THAT(Tick(2), ElementsAre(2));
    EXPECT_EQ(TimeSource_GetParent(child), parent);
}

TEST_F(TimeSourceRun, SubtreeChangesReachEveryDescendant)
{
    const int32_t parent = Create(TIMESOURCE_ROOT_GLOBAL, 5, TIMESOURCE_UNITS_FRAMES);
    const int32_t child = Create(parent, 5, TIMESOURCE_UNITS_FRAMES);
    const int32_t grandchild = Create(child, 5, TIMESOURCE_UNITS_FRAMES);
    // The numbers compared below are states: 0 initial, 1 active, 2 paused, 3 stopped.
    auto states = [&] {
        return std::vector<double>{TimeSource_GetState(parent), TimeSource_GetState(child), TimeSource_GetState(grandchild)};
    };
    TimeSource_Start(parent);
    EXPECT_THAT(states(), ElementsAre(1, 1, 1));
    TimeSource_Pause(child);
    EXPECT_THAT(states(), ElementsAre(1, 2, 2));
    // The parent is already active, but the resume still walks down and lifts the pause of the two
    // below it.
    TimeSource_Resume(parent);
    EXPECT_THAT(states(), ElementsAre(1, 1, 1));
    // Gives the sources two elapsed frames, so that the stop has something to clear.
    Tick(2);
    TimeSource_Stop(parent);
    EXPECT_THAT(states(), ElementsAre(3, 3, 3));
    EXPECT_EQ(Source(grandchild)->m_elapsed, 0);
    TimeSource_Reset(parent);
    EXPECT_THAT(states(), ElementsAre(0, 0, 0));
    // Makes the subtree partly active again, so that the reset done by reconfiguring can be seen
    // in the child and grandchild.
    TimeSource_Start(child);
    const RValue callback = Callback();
    TimeSource_Reconfigure(parent, 3, TIMESOURCE_UNITS_FRAMES, &callback, nullptr, 2, 1);
    EXPECT_THAT(states(), ElementsAre(0, 0, 0)) << "reconfiguring resets the subtree";
    EXPECT_EQ(TimeSource_GetPeriod(parent), 3);
    EXPECT_EQ(TimeSource_GetRepsRemaining(parent), 2);
}

TEST_F(TimeSourceRun, StopLeavesInitialAndFinishedSourcesAlone)
{
    const int32_t initial = Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES, 1);
    const int32_t finished = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES, 1);
    Tick(1);
    TimeSource_Stop(initial);
    TimeSource_Stop(finished);
    EXPECT_EQ(TimeSource_GetState(initial), TIMESOURCE_STATE_INITIAL);
    // Stopping an active source clears its elapsed amount; this one finished on its own at tick 1,
    // and the stop changes nothing.
    EXPECT_EQ(Source(finished)->m_elapsed, Source(finished)->m_period) << "the finished source keeps its last elapsed";
}

TEST_F(TimeSourceRun, DestroyingASourceInItsOwnCallbackDefersTheDeletionToTheEndOfItsWalk)
{
    const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    const int32_t child = Create(id, 1, TIMESOURCE_UNITS_FRAMES);
    TimeSource_Start(child);
    bool destroyed = false;
    g_OnFire = [&] {
        // Destroys on the first firing only; a second one would act on an id that has already
        // gone.
        if (std::exchange(destroyed, true)) return;
        TimeSource_DestroyTree(id);
        EXPECT_FALSE(TimeSource_Exists(id)) << "gone from the registry at once";
        EXPECT_FALSE(TimeSource_Exists(child));
        // The source's own function is still on the call stack, so deleting the object now would
        // pull it from under the running code.
        EXPECT_EQ(g_TimeSourceRoots[1]->ChildCount(), 1) << "still in the tree while its callback runs";
    };
    Tick(1);
    EXPECT_EQ(g_Fired.size(), 1u) << "the marked child does not fire";
    // Once the walk has left the source, the deferred deletion takes it and its child out
    // together.
    EXPECT_EQ(g_TimeSourceRoots[1]->ChildCount(), 0);
}

TEST_F(TimeSourceRun, DestroyingAnotherSourceFromACallbackDeletesItAtOnce)
{
    const int32_t first = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    const int32_t second = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    bool done = false;
    g_OnFire = [&] {
        if (std::exchange(done, true)) return;
        // The second source is not running a callback, so nothing needs it and it goes at once.
        // The walk over the root's children has to cope with the list shrinking under it.
        TimeSource_Destroy(second);
        EXPECT_EQ(g_TimeSourceRoots[1]->ChildCount(), 1);
    };
    Tick(1);
    EXPECT_EQ(g_Fired.size(), 1u) << "the deleted sibling is skipped";
    EXPECT_TRUE(TimeSource_Exists(first));
}

TEST_F(TimeSourceRun, ReconfiguringFromItsOwnCallbackKeepsTheRunningArgumentsAlive)
{
    RValue arguments = tskit::RealArray({1, 2});
    const int32_t id = Create(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES, -1, 1, &arguments);
    TimeSource_Start(id);
    RValue replacement = tskit::RealArray({5});
    bool done = false;
    g_OnFire = [&] {
        if (std::exchange(done, true)) return;
        const RValue callback = Callback();
        TimeSource_Reconfigure(id, 1, TIMESOURCE_UNITS_FRAMES, &callback, &replacement, -1, 1);
        // Reconfiguring put the source back to initial, so without this start the second tick
        // would fire nothing.
        TimeSource_Start(id);
    };
    Tick(2);
    ASSERT_EQ(g_Fired.size(), 2u);
    // The first call saw its own arguments and the second the replacement, so swapping them did
    // not disturb the call in progress.
    EXPECT_THAT(g_Fired[0].args, ElementsAre(1, 2));
    EXPECT_THAT(g_Fired[1].args, ElementsAre(5));
    EXPECT_FALSE(Source(id)->m_firing);
}

TEST_F(TimeSourceRun, CallLaterFiresOnceAndGoesInTheSameStep)
{
    const RValue callback = Callback();
    TimeSource_CallLater(2, TIMESOURCE_UNITS_FRAMES, &callback, false);
    EXPECT_EQ(g_TimeSourceRoots[2]->ChildCount(), 1);
    EXPECT_THAT(Tick(5), ElementsAre(2));
    // A call without looping is removed from root 2 in the step that fires it, so the caller has
    // nothing to destroy.
    EXPECT_EQ(g_TimeSourceRoots[2]->ChildCount(), 0);
}

TEST_F(TimeSourceRun, LoopingCallLaterKeepsFiring)
{
    const RValue callback = Callback();
    const int32_t id = TimeSource_CallLater(1, TIMESOURCE_UNITS_FRAMES, &callback, true);
    EXPECT_THAT(Tick(3), ElementsAre(1, 2, 3));
    // A looping call has the self-destructing kind too, but with endless repetitions it stays
    // until it is cancelled.
    EXPECT_EQ(g_TimeSourceRoots[2]->FindById(id)->GetKind(), TIMESOURCE_KIND_SELF_DESTRUCTING);
    TimeSource_CancelCallLater(id);
    EXPECT_EQ(g_TimeSourceRoots[2]->ChildCount(), 0);
}

TEST_F(TimeSourceRun, CallbackErrorsLeaveTheFiringFlagClear)
{
    const int32_t id = Started(TIMESOURCE_ROOT_GLOBAL, 1, TIMESOURCE_UNITS_FRAMES);
    g_OnFire = [] { throw std::runtime_error("callback failed"); };
    EXPECT_THROW(Tick(1), std::runtime_error);
    // The flag has to be lowered while the exception unwinds as well; left raised, it would make
    // the source look as if its callback were still running.
    EXPECT_FALSE(Source(id)->m_firing);
}

// Roots 0 and 2 count real time from the frame loop.
TEST_F(TimeSourceRun, RealTimeRootsAdvanceByTheClockBetweenFrames)
{
    Timing_SetClockSource(FakeClock);
    g_FakeNow = 5000000;
    const int32_t id = Started(TIMESOURCE_ROOT_GAME, 0.5, TIMESOURCE_UNITS_SECONDS);
    const RValue callback = Callback();
    TimeSource_CallLater(0.25, TIMESOURCE_UNITS_SECONDS, &callback, false);
    std::vector<int> firedAt;
    for (int frame = 1; frame <= 6; ++frame) {
        // Measures the time since the previous frame's start for the real-time roots, so it has to
        // come before the tick that hands the time out.
        Run_TimeSourceFrameStart(); // the first frame has no previous start
        const size_t before = g_Fired.size();
        Run_TimeSourceTick(0); // the step's own delta does not reach root 0
        if (g_Fired.size() > before) firedAt.push_back(frame);
        g_FakeNow += 125000;
    }
    // Frame n starts (n - 1) x 125 ms after the first.
    EXPECT_THAT(firedAt, ElementsAre(3, 5));
    // The second period would end at 1,000 ms, the start of frame 9, which the loop does not
    // reach.
    EXPECT_EQ(Source(id)->m_repsCompleted, 1);
    EXPECT_EQ(g_TimeSourceRoots[2]->ChildCount(), 0);
}

TEST_F(TimeSourceRun, RemoveChildOfItselfEmptiesARoot)
{
    Create(TIMESOURCE_ROOT_GAME, 1, TIMESOURCE_UNITS_FRAMES);
    Create(TIMESOURCE_ROOT_GAME, 1, TIMESOURCE_UNITS_FRAMES);
    // Naming the root as its own child is the request to remove all its children, here two at
    // once.
    g_TimeSourceRoots[0]->RemoveChild(g_TimeSourceRoots[0]);
    EXPECT_EQ(g_TimeSourceRoots[0]->ChildCount(), 0);
}

} // namespace
