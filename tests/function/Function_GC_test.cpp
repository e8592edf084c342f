/*
 * Runs the collector through GC_RunCollection and checks what the gc_* built-ins report and
 * change. Most tests call the handlers directly through Call; the last one fills the built-in
 * table and looks the names up there. The enabled flag, the frame time target and the statistics
 * outlive a call, so each step sees what the one before it left.
 */
#include <gtest/gtest.h>

#include <string>

#include "code/Code_Function.h"
#include "code/GCTestKit.h"
#include "function/Function_GC.h"
#include "function/Function_Misc.h"

namespace {

RValue Call(BuiltinHandler handler, RValue* args = nullptr, int32_t argc = 0)
{
    // Self and other are passed as null, so this suits only built-ins that need no instance.
    RValue result;
    Value_InitUnset(&result);
    result.flags = 0;
    handler(result, nullptr, nullptr, argc, args);
    return result;
}

double Member(ZBObjectBase* stats, const char* key)
{
    // A missing key gives -1.0, which fails the comparisons below instead of dereferencing null.
    const RValue* cell = stats->FindMember(key);
    return cell != nullptr ? Value_GetReal(cell) : -1.0;
}

TEST_F(GCTest, GetStatsHasExactlyItsEightKeys)
{
    GC_RunCollection(GC_OLDEST_GENERATION);
    // Taken before F_GCGetStats builds its own struct and array, so both sides describe the same
    // collection.
    const GCStats direct = GC_GetStats();
    RValue stats = Call(F_GCGetStats);
    ASSERT_EQ(stats.kind, VALUE_OBJECT);
    ZBObjectBase* s = stats.obj;
    const char* keys[] = {"objects_touched", "objects_collected", "traversal_time", "collection_time",
                          "gc_frame",        "generation_collected", "num_generations", "num_objects_in_generation"};
    for (const char* key : keys) EXPECT_TRUE(s->HasMember(key)) << key;
    // With all eight names found, a count of eight rules out any extra key.
    EXPECT_EQ(s->m_members->Used(), 8);
    EXPECT_EQ(Member(s, "num_generations"), 5.0);
    EXPECT_EQ(Member(s, "generation_collected"), 4.0);
    EXPECT_GT(Member(s, "objects_touched"), 0.0);
    const RValue* perGeneration = s->FindMember("num_objects_in_generation");
    ASSERT_EQ(Value_Kind(perGeneration), VALUE_ARRAY);
    ASSERT_EQ(perGeneration->arr->length, 5);
    for (int g = 0; g < 5; ++g) EXPECT_EQ(Value_GetReal(&perGeneration->arr->items[g]), double(direct.objectsInGeneration[g])) << g;
}

TEST_F(GCTest, TheCycleFiguresReadZeroUnlessTheLastRunCompletedACycle)
{
    GC_RunCollection(GC_OLDEST_GENERATION);
    EXPECT_GT(GC_GetStats().objectsTouched, 0);
    g_GCCollectionsEnabled = false;
    // The first run left a nonzero count, so the zeros below show that this disabled run replaced
    // the old figures.
    GC_RunCollection(-1);
    const GCStats stats = GC_GetStats();
    EXPECT_EQ(stats.objectsTouched, 0);
    EXPECT_EQ(stats.objectsCollected, 0);
    EXPECT_EQ(stats.traversalTime, 0);
}

TEST_F(GCTest, GcEnableAndGcCollectSteerTheNextFrame)
{
    RValue off;
    Value_InitBool(&off, false);
    Call(F_GCEnable, &off, 1);
    EXPECT_EQ(Call(F_GCIsEnabled).real, 0.0);
    CWeakRef* watch = Watch(NewStruct());
    GC_RunCollection(-1);
    EXPECT_TRUE(IsAlive(watch));
    // The request is carried out by the next GC_RunCollection, even though collection is still
    // switched off.
    Call(F_GCCollect);
    GC_RunCollection(-1);
    EXPECT_FALSE(IsAlive(watch));
    EXPECT_EQ(GC_GetStats().generationCollected, 3);
    RValue on;
    Value_InitBool(&on, true);
    Call(F_GCEnable, &on, 1);
    EXPECT_EQ(Call(F_GCIsEnabled).real, 1.0);
}

TEST_F(GCTest, TargetFrameTimeRoundTripsAsAnInt64)
{
    RValue target;
    // A negative value shows that the sign survives and that nothing clamps the target.
    target.i64 = -2500;
    target.flags = 0;
    target.kind = VALUE_INT64;
    Call(F_GCTargetFrameTime, &target, 1);
    const RValue read = Call(F_GCGetTargetFrameTime);
    EXPECT_EQ(read.kind, VALUE_INT64);
    EXPECT_EQ(read.i64, -2500);
}

TEST(FunctionGC, TheMiscGroupRegistersEveryCollectorBuiltIn)
{
    Function_Clear();
    Misc_InitFunctions();
    const struct {
        const char* name;
        int32_t argc;
    } rows[] = {{"gc_collect", 0},           {"gc_enable", 1},
                {"gc_is_enabled", 0},        {"gc_target_frame_time", 1},
                {"gc_get_target_frame_time", 1}, {"gc_get_stats", 0}};
    for (const auto& row : rows) {
        const int32_t index = Function_Find(row.name);
        ASSERT_GE(index, 0) << row.name;
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
        ASSERT_TRUE(Function_GetInfo(index, &name, &handler, &argc));
        EXPECT_EQ(argc, row.argc) << row.name;
    }
    Function_Clear();
}

} // namespace
