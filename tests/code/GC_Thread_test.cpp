/*
 * Runs sweeps with the collector thread on and off and checks that both release the same things.
 * The main thread cuts weak references during the sweep and hands the dead objects over as a
 * batch; the thread frees what it may, and strings and member cells come back only when the main
 * thread drains the finished batch. Tests that look at counts therefore call GC_WaitForThread or
 * GC_StopThread first, while RunFrame only waits until the batch is done.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "code/Code_Error.h"
#include "code/GCTestKit.h"
#include "code/ValueTestKit.h"
#include "common/ConsoleCapture.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

namespace {

// Done does not mean drained: after this returns, strings of the dead objects still hold their
// counts, which the inner struct test relies on. GC_WaitForThread goes the whole way.
void WaitUntilBatchDone()
{
    while (GC_IsBatchPending()) std::this_thread::yield();
}

// One frame's slice, then the frame gap in which the thread finishes.
void RunFrame()
{
    GC_RunCollection(-1);
    WaitUntilBatchDone();
}

// RunCensusScenario is a free function and cannot reach the fixture's protected NewStruct.
ZBObjectBase* NewPlainStruct()
{
    RValue v;
    Value_NewStruct(&v);
    return v.obj;
}

// An array value of a copy of the string and a number.
RValue ArrayOfStringAndNumber(const RValue* text)
{
    RefArray* record = Array_CreateEmpty();
    // The new memory holds no values yet, so both cells are constructed rather than assigned. The
    // copy adds a reference to the string, which the sweep of the array has to give back.
    record->items = static_cast<RValue*>(MEM_ALLOC(2 * sizeof(RValue)));
    record->length = record->capacity = 2;
    Value_CopyConstruct(&record->items[0], text);
    Value_InitReal(&record->items[1], 1.0);
    return kit::Make(VALUE_ARRAY, reinterpret_cast<uintptr_t>(record));
}

TEST_F(GCTest, TheThreadIsNamedGCThread)
{
    GC_StartThread();
    bool found = false;
    // Linux lists each thread of the process as a directory here, with its name in the comm file.
    // The name is cut at 15 characters, so a longer one would not compare equal.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found = found || name == "GC Thread";
    }
    EXPECT_TRUE(found);
}

TEST_F(GCTest, AWeakReferenceReadsUndefinedOnceItsTargetIsSwept)
{
    GC_StartThread();
    ZBObjectBase* target = NewStruct();
    target->SetMemberString("s", "text", VALUE_FLAGS_ALL);
    CWeakRef* watch = Watch(target);
    RValue ref;
    Value_InitUnset(&ref);
    ref.flags = 0;
    WeakRef_RefGetter(ref, reinterpret_cast<CInstance*>(watch), nullptr, 0, nullptr);
    EXPECT_EQ(ref.kind, VALUE_OBJECT);
    GC_RunCollection(-1);
    // Cut on the main thread in the sweep, whether or not the thread has
    // released the members yet.
    WeakRef_RefGetter(ref, reinterpret_cast<CInstance*>(watch), nullptr, 0, nullptr);
    EXPECT_EQ(ref.kind, VALUE_UNDEFINED);
    GC_WaitForThread();
}

TEST_F(GCTest, TheThreadLeavesStringsToTheMainThreadAndInnerStructsAreSweptOnTheirOwn)
{
    GC_StartThread();
    RValue shared = kit::Str("shared text");
    ZBObjectBase* dead = NewStruct();
    dead->SetMemberValue("s", &shared, VALUE_FLAGS_ALL);
    dead->SetMemberReal("n", 5.0, VALUE_FLAGS_ALL);
    ZBObjectBase* inner = NewStruct();
    dead->SetMemberObject("inner", inner, VALUE_FLAGS_ALL);
    CWeakRef* innerWatch = Watch(inner);
    ASSERT_EQ(shared.str->refCount, 2);

    RunFrame();
    EXPECT_FALSE(IsAlive(innerWatch));
    EXPECT_EQ(shared.str->refCount, 2) << "the thread never changes a string's count";
    // Read between the end of the batch and the drain, so the growth measured below belongs to the
    // drain alone.
    const uint64_t freeBefore = RValuePool_FreeBytes();
    GC_WaitForThread();
    EXPECT_EQ(shared.str->refCount, 1);
    EXPECT_GT(RValuePool_FreeBytes(), freeBefore) << "the cells come back at the drain";
    Value_Free(&shared);
}

TEST_F(GCTest, ADeadArrayOfStringsIsReleasedWithoutDiagnostics)
{
    GC_StartThread();
    ConsoleCapture capture;
    RValue shared = kit::Str("element");
    for (int round = 0; round < 3; ++round) {
        ZBObjectBase* holder = NewStruct();
        RValue array = ArrayOfStringAndNumber(&shared);
        holder->SetMemberValue("a", &array, VALUE_FLAGS_ALL);
        // Gives up the test's own share, leaving the array to the holder, which nothing reaches.
        Value_Free(&array);
        RunFrame();
    }
    GC_StopThread();
    EXPECT_EQ(shared.str->refCount, 1);
    EXPECT_EQ(capture.Output(), "");
    Value_Free(&shared);
}

// The same objects made and dropped, with the thread freeing them or the
// main thread: the census of live objects per generation comes out the same.
std::array<int64_t, GC_GENERATION_COUNT + 1> RunCensusScenario()
{
    // Counts are compared as differences, because the second run starts with the survivors of the
    // first still alive.
    const GCStats before = GC_GetStats();
    const int32_t liveBefore = g_ObjectRegistry.liveCount;
    for (int frame = 0; frame < 6; ++frame) {
        for (int i = 0; i < 40; ++i) {
            ZBObjectBase* o = NewPlainStruct();
            o->SetMemberString("s", "text", VALUE_FLAGS_ALL);
            o->SetMemberReal("n", double(i), VALUE_FLAGS_ALL);
            RValue inner;
            Value_NewStruct(&inner);
            o->SetMemberValue("inner", &inner, VALUE_FLAGS_ALL);
            // Every fourth struct survives: 10 a frame, 60 in six frames, each keeping its inner
            // struct. The other 180 pairs are garbage.
            if (i % 4 == 0) g_GlobalObject->SetMemberObject(("c" + std::to_string(frame * 40 + i)).c_str(), o, VALUE_FLAGS_ALL);
        }
        RunFrame();
    }
    GC_WaitForThread();
    const GCStats after = GC_GetStats();
    std::array<int64_t, GC_GENERATION_COUNT + 1> census{};
    for (int g = 0; g < GC_GENERATION_COUNT; ++g) census[g] = after.objectsInGeneration[g] - before.objectsInGeneration[g];
    census[GC_GENERATION_COUNT] = g_ObjectRegistry.liveCount - liveBefore;
    return census;
}

TEST_F(GCTest, ThreadedAndMainThreadFreeingGiveTheSameCensus)
{
    ConsoleCapture capture;
    GC_StartThread();
    const auto threaded = RunCensusScenario();
    GC_StopThread();
    g_GCThreadedFreeingRequest = false;
    // The request takes effect only in a sweep, so one has to run before the unthreaded census
    // begins.
    GC_RunCollection(GC_OLDEST_GENERATION);
    ASSERT_FALSE(g_GCThreadedFreeing);
    const auto unthreaded = RunCensusScenario();
    EXPECT_EQ(threaded, unthreaded);
    EXPECT_GT(threaded[GC_GENERATION_COUNT], 0);
    EXPECT_EQ(capture.Output(), "");
}

// An exception's prototype is a plain object that no pool takes back: a sweep
// on either thread deletes it with its exception, so a game that catches
// errors frame after frame keeps a steady heap.
TEST_F(GCTest, DeadExceptionsLeaveNothingOnTheHeapWhicheverThreadFreesThem)
{
    for (const bool threaded : {true, false}) {
        g_GCThreadedFreeingRequest = threaded;
        GC_RunCollection(GC_OLDEST_GENERATION);
        if (threaded) GC_StartThread();
        ASSERT_EQ(g_GCThreadedFreeing, threaded);
        const auto frameOfExceptions = [] {
            for (int i = 0; i < 8; ++i) {
                RValue exception;
                Exception_Create(&exception, "message", "long message", "gml_Script_thrower", 3, nullptr, 0);
                Value_Free(&exception);
            }
            RunFrame();
        };
        // The first frames size the pools, maps and sets the later ones reuse.
        for (int frame = 0; frame < 3; ++frame) frameOfExceptions();
        // Taken after the warm-up, because the comparison is exact: a single pool or map growing
        // later would look like a leak.
        const uint64_t before = HeapInUse();
        for (int frame = 0; frame < 6; ++frame) frameOfExceptions();
        EXPECT_EQ(HeapInUse(), before) << (threaded ? "freed on the thread" : "freed on the main thread");
        GC_StopThread();
    }
}

TEST_F(GCTest, MultithreadGCOffTakesEffectAtTheNextSweep)
{
    GC_StartThread();
    NewStruct();
    RunFrame();
    g_GCThreadedFreeingRequest = false;
    // The request alone changes nothing; a sweep adopts it, so one batch is never split between
    // two ways of freeing.
    EXPECT_TRUE(g_GCThreadedFreeing);
    CWeakRef* watch = Watch(NewStruct());
    GC_RunCollection(-1);
    EXPECT_FALSE(g_GCThreadedFreeing);
    EXPECT_FALSE(IsAlive(watch));
    EXPECT_FALSE(GC_IsBatchPending()) << "the main thread freed this sweep's objects";
}

TEST_F(GCTest, AfterStopAndJoinNoCollectorWorkRunsOnTheThread)
{
    GC_StartThread();
    RunFrame();
    GC_StopThread();
    EXPECT_FALSE(GC_IsThreadRunning());
    const int64_t passes = GC_GetThreadPassCount();
    CWeakRef* watch = Watch(NewStruct());
    GC_RunCollection(-1);
    EXPECT_FALSE(IsAlive(watch)) << "the sweep frees on the main thread";
    EXPECT_FALSE(GC_IsBatchPending());
    // With the real clock back, 60 ms of real time would give a thread that was still running the
    // chance to make another pass and raise the count.
    Timing_SetClockSource(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(GC_GetThreadPassCount(), passes);
    GC_StopThread(); // a second stop does nothing
}

} // namespace
