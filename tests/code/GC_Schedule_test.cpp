/*
 * Checks when a collection runs, which generation it takes and how long one slice may last. The
 * tests set the collector's globals by hand, call GC_RunCollection(-1) as a frame does, and read
 * the outcome from the last collected and planned generations or from a watched struct. Watch
 * keeps only the weak reference reachable, so a struct passed straight to it is garbage from the
 * start. The clock stands still unless a test gives it a step, which makes slice lengths exact.
 */
#include <gtest/gtest.h>

#include "code/GCTestKit.h"
#include "run/Run_Globals.h"

namespace {

void SetGameSpeed(bool framesPerSecondMode, double framesPerSecond, int64_t microsecondsPerFrame)
{
    g_GameTiming.enabled = framesPerSecondMode;
    g_GameTiming.fps = framesPerSecond;
    g_GameTiming.lastDelta = microsecondsPerFrame;
}

TEST_F(GCTest, WithCollectionsDisabledOnlyARequestCollectsGenerationThreeAtTheNextFrame)
{
    g_GCCollectionsEnabled = false;
    CWeakRef* watch = Watch(NewStruct());
    // An unchanged frame count shows that the call returned without running a cycle, which a live
    // watch alone would not prove.
    const int32_t frame = g_GCCollectionFrame;
    GC_RunCollection(-1);
    EXPECT_TRUE(IsAlive(watch));
    EXPECT_EQ(g_GCCollectionFrame, frame);
    GC_RequestCollection();
    GC_RunCollection(-1);
    EXPECT_FALSE(IsAlive(watch));
    EXPECT_EQ(g_GCLastCollectedGeneration, 3);
    EXPECT_FALSE(g_GCCollectionRequest);
    CWeakRef* next = Watch(NewStruct());
    GC_RunCollection(-1);
    EXPECT_TRUE(IsAlive(next)) << "the request is one-shot";
}

TEST_F(GCTest, UndefinedOverAGenerationOneReferenceRaisesTheNextCycleOnce)
{
    ZBObjectBase* older = NewStruct();
    older->m_generation = 1;
    Hold("older", older);
    // Cleared after Hold, so the value read below can come from Drop alone. The noted generation 1
    // makes the next cycle collect 1 + 1 = 2; that cycle uses the note up, and the one after falls
    // back to generation 0.
    g_GCOldestOverwrite = -1;
    Drop("older");
    EXPECT_EQ(g_GCOldestOverwrite, 1);
    GC_RunCollection(-1);
    EXPECT_EQ(g_GCLastCollectedGeneration, 2);
    EXPECT_EQ(g_GCOldestOverwrite, -1);
    GC_RunCollection(-1);
    EXPECT_EQ(g_GCLastCollectedGeneration, 0);
}

TEST_F(GCTest, OverwriteAgeIsCappedAtGenerationThree)
{
    g_GCOldestOverwrite = 4;
    GC_RunCollection(-1);
    EXPECT_EQ(g_GCLastCollectedGeneration, 3);
}

TEST_F(GCTest, HeadlessTurnsAutomaticCollectionOffAndCollectDoesNothing)
{
    g_Headless = true;
    GC_Init();
    EXPECT_FALSE(g_GCCollectionsEnabled);
    CWeakRef* watch = Watch(NewStruct());
    GC_RunCollection(-1);
    GC_Collect();
    EXPECT_TRUE(IsAlive(watch));
    g_Headless = false;
    GC_Init();
    EXPECT_TRUE(g_GCCollectionsEnabled);
    GC_Collect();
    EXPECT_FALSE(IsAlive(watch));
}

TEST_F(GCTest, ATargetFrameTimeOfZeroStopsTheSliceAtItsFirstClockCheck)
{
    for (int i = 0; i < 200; ++i) Hold("m" + std::to_string(i), NewStruct());
    // With no budget and a clock that moves by 1 at each read, the first check ends the slice. The
    // marked count must then be a multiple of 32, the interval between clock checks, and short of
    // the 200 held structs.
    g_GCTargetFrameTime = 0;
    g_TestClockStep = 1;
    GC_RunCollection(-1);
    ASSERT_EQ(g_GCCycleState, GC_STATE_MARKING);
    EXPECT_EQ(g_GCMarkedCount % 32, 0);
    EXPECT_LT(g_GCMarkedCount, 200);
    g_GCTargetFrameTime = 100;
    g_TestClockStep = 0;
    while (g_GCCycleState == GC_STATE_MARKING) GC_RunCollection(-1);
    EXPECT_GE(g_GCGenerations[0].lastMarked, 200);
}

TEST_F(GCTest, NegativeTargetFrameTimeUsesTheRestOfTheFrameButNeverLessThanItsMagnitude)
{
    SetGameSpeed(true, 50.0, 0); // 20,000 us frames
    // The last slice ended 4000 + 300 = 4,300 us into its frame. Work lasting 9,300 us therefore
    // leaves 5,000 to deduct, while 4,000 lies before the slice's end and deducts nothing.
    g_FrameStartTime = 1'000'000;
    g_GCSliceDuration = 300;
    g_GCSliceOffset = 4000;
    struct Row {
        int64_t target;
        int64_t lastFrameWork;
        int64_t sliceStart;
        int64_t budget;
    };
    // In the last row 20,000 - 19,000 - 2,000 is negative, so the magnitude 100 is used.
    const Row rows[] = {
        {100, -1, 1'005'000, 100},     // a positive target is the budget
        {-100, -1, 1'005'000, 13'000}, // 20,000 - 5,000 - 2,000
        {-100, 9300, 1'005'000, 8'000}, // minus the 5,000 after the last slice
        {-100, 4000, 1'005'000, 13'000}, // nothing came after the last slice
        {-15'000, -1, 1'005'000, 15'000}, // never below the magnitude
        {-100, -1, 1'019'000, 100},
    };
    for (const Row& row : rows) {
        g_GCTargetFrameTime = row.target;
        g_LastFrameWorkTime = row.lastFrameWork;
        EXPECT_EQ(GC_GetSliceBudget(row.sliceStart), row.budget) << row.target << " " << row.lastFrameWork;
    }
    SetGameSpeed(false, 0.0, 33'333);
    g_GCTargetFrameTime = -100;
    EXPECT_EQ(GC_GetSliceBudget(1'005'000), 100) << "only a game speed in frames per second adapts";
    // TearDown does not restore these globals, so the test does.
    SetGameSpeed(true, 30.0, 0);
    g_FrameStartTime = 0;
    g_LastFrameWorkTime = -1;
}

TEST_F(GCTest, ASurvivorHeavyCycleEscalatesToTheNextGeneration)
{
    for (int i = 0; i < 300; ++i) Hold("s" + std::to_string(i), NewStruct());
    g_GCPlannedGeneration = 0;
    GC_RunCollection(-1);
    // Nothing freed of 300 marked: the freed-to-marked ratio collapsed.
    EXPECT_EQ(g_GCLastCollectedGeneration, 0);
    EXPECT_EQ(g_GCPlannedGeneration, 1);
}

// The shutdown's order: forget the roots, collect everything, reset.
TEST_F(GCTest, ReleaseGlobalsCollectAndResetLeaveNothing)
{
    Hold("kept", NewStruct());
    GC_RunCollection(-1);
    g_GCPlannedGeneration = 2;
    GC_ReleaseGlobals();
    EXPECT_EQ(g_GlobalObject, nullptr);
    EXPECT_EQ(g_RootContainer, nullptr);
    GC_Collect();
    EXPECT_EQ(g_ObjectRegistry.liveCount, 0) << "with the roots forgotten everything goes";
    GC_Reset();
    EXPECT_EQ(g_GCPlannedGeneration, 0);
    EXPECT_EQ(g_GCCollectionFrame, 0);
    for (const GCGeneration& gen : g_GCGenerations) {
        EXPECT_EQ(gen.rememberedSet->Used(), 0);
        EXPECT_EQ(gen.lastFrame, -1);
        EXPECT_EQ(gen.referenceRatio, 4096.0f);
    }
    GC_CreateGlobals();
    EXPECT_NE(g_GlobalObject->m_prototype, nullptr) << "the next game makes its prototypes afresh";
}

} // namespace
