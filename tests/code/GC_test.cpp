#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "code/Code_Array.h"
#include "code/GCTestKit.h"
#include "common/ConsoleCapture.h"

namespace {

using testing::HasSubstr;

ZBObjectBase* NewStructOfGeneration(int32_t generation)
{
    RValue v;
    Value_NewStruct(&v);
    v.obj->m_generation = generation;
    GCGeneration_WidenRange(generation, v.obj->m_slot);
    return v.obj;
}

bool InSet(int32_t generation, ZBObjectBase* object)
{
    return g_GCGenerations[generation].rememberedSet->Find(object) != nullptr;
}

bool IsTaken(int32_t slot) { return (g_ObjectRegistry.usedBits[slot >> 5] & (1u << (slot & 31))) != 0; }

// ---- sweeping ----------------------------------------------------------------

// An array that holds another, both unreachable: one sweep frees both, in
// whichever order, and the outer one's share of the inner must not be
// dropped on a record already freed.
TEST_F(GCTest, NestedArraysThatDieTogetherAreFreedInEitherOrder)
{
    for (const bool innerFirst : {false, true}) {
        RValue outer, inner;
        Value_InitUnset(&outer);
        Value_InitUnset(&inner);
        Array_MakeEmptyValue(innerFirst ? &inner : &outer, g_GlobalObject);
        Array_MakeEmptyValue(innerFirst ? &outer : &inner, g_GlobalObject);
        Array_SetElement(&outer, &inner, nullptr, 0);
        const int32_t outerSlot = outer.arr->holder->m_slot, innerSlot = inner.arr->holder->m_slot;
        Value_Free(&inner);
        Value_Free(&outer);
        GC_RunCollection(GC_OLDEST_GENERATION);
        EXPECT_FALSE(IsTaken(outerSlot)) << innerFirst;
        EXPECT_FALSE(IsTaken(innerSlot)) << innerFirst;
    }
}

// ---- write barrier and remembered sets ----------------------------------------------

TEST_F(GCTest, StoringYoungIntoOldRemembersBothAndKeepsTheYoungAlive)
{
    ZBObjectBase* old = Hold("old", NewStructOfGeneration(2));
    ZBObjectBase* young = NewStruct();
    old->SetMemberObject("young", young, VALUE_FLAGS_ALL);
    EXPECT_EQ(young->m_flags & OBJECT_FLAG_REMEMBERED, OBJECT_FLAG_REMEMBERED);
    EXPECT_EQ(old->m_flags & (OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_REMEMBERED_CONTAINER), 0x60);
    EXPECT_TRUE(InSet(0, young));
    EXPECT_TRUE(InSet(1, old));
    EXPECT_FALSE(InSet(0, old));
    CWeakRef* watch = Watch(young);
    GC_RunCollection(1);
    EXPECT_TRUE(IsAlive(watch));
}

// A value copy's barrier stores into the top of the root stack: the copy
// made inline, the copy by kind and the barrier called with GC_TopRoot()
// remember the same.
TEST_F(GCTest, AValueCopysBarrierIsTheBarrierAgainstTheTopRoot)
{
    struct Row {
        const char* title;
        int32_t containerGeneration; // -1: nothing on the root stack
        int32_t storedGeneration;
        bool remembered;
    };
    const Row rows[] = {
        {"no container on the root stack", -1, 0, false},
        {"a young object copied into an old container", 2, 0, true},
        {"an object as old as its container", 2, 2, false},
        {"an old object copied into a young container", 0, 2, false},
    };
    using Copy = void (*)(ZBObjectBase*);
    const Copy ways[] = {
        [](ZBObjectBase* stored) {
            RValue from, to;
            Value_InitObject(&from, stored);
            Value_CopyObject(&to, &from);
        },
        [](ZBObjectBase* stored) {
            RValue from, to;
            Value_InitObject(&from, stored);
            Value_CopyConstruct(&to, &from);
        },
        [](ZBObjectBase* stored) { GC_WriteBarrier(GC_TopRoot(), stored); },
    };
    for (const Row& row : rows) {
        for (const Copy way : ways) {
            // Not held by the global object: storing them there would remember them.
            ZBObjectBase* container = row.containerGeneration >= 0 ? NewStructOfGeneration(row.containerGeneration) : nullptr;
            ZBObjectBase* stored = NewStructOfGeneration(row.storedGeneration);
            if (container != nullptr) GC_PushRoot(container);
            way(stored);
            if (container != nullptr) GC_PopRoot();
            EXPECT_EQ((stored->m_flags & OBJECT_FLAG_REMEMBERED) != 0, row.remembered) << row.title;
            EXPECT_EQ(InSet(row.storedGeneration, stored), row.remembered) << row.title;
        }
    }
}

// A value copy of the stored object into a member of the container, with the
// container on the root stack as the interpreter's copies have it.
template <auto Copy> void CopyIntoMember(ZBObjectBase* container, ZBObjectBase* stored)
{
    RValue from;
    Value_InitObject(&from, stored);
    GC_PushRoot(container);
    Copy(container->GetOrAddMember("late"), &from);
    GC_PopRoot();
}

// The stores: the member store with its barrier, and the two value copies
// that take the copy barrier against the top root (the run loop's and the
// copy by kind), whose inline exits must not skip the grey push of an object
// no younger than the marked one it goes into.
TEST_F(GCTest, StoringIntoAnObjectMarkedDuringAnIncrementalCycleKeepsTheStoredObject)
{
    struct Store {
        const char* title;
        void (*store)(ZBObjectBase* marked, ZBObjectBase* stored);
    };
    const Store stores[] = {
        {"member store",
         [](ZBObjectBase* marked, ZBObjectBase* stored) { marked->SetMemberObject("late", stored, VALUE_FLAGS_ALL); }},
        {"run loop's copy", CopyIntoMember<Value_CopyObject>},
        {"copy by kind", CopyIntoMember<Value_CopyConstruct>},
    };
    for (const Store& way : stores) {
        std::vector<ZBObjectBase*> held;
        for (int i = 0; i < 100; ++i) held.push_back(Hold("h" + std::to_string(i), NewStruct()));
        ZBObjectBase* stored = NewStruct();
        CWeakRef* storedWatch = Watch(stored);
        g_GCTargetFrameTime = 0;
        g_TestClockStep = 10;
        GC_RunCollection(-1);
        ASSERT_EQ(g_GCCycleState, GC_STATE_MARKING) << "the slice should stop after its first clock check";
        ZBObjectBase* marked = nullptr;
        for (ZBObjectBase* h : held)
            if (h->m_markStamp == g_GCCollectionCounter) marked = h;
        ASSERT_NE(marked, nullptr);
        ASSERT_GE(stored->m_generation, marked->m_generation) << way.title;
        way.store(marked, stored);
        ZBObjectBase* madeDuringCycle = NewStruct();
        CWeakRef* newWatch = Watch(madeDuringCycle);

        g_GCTargetFrameTime = 1'000'000'000;
        g_TestClockStep = 0;
        while (g_GCCycleState == GC_STATE_MARKING) GC_RunCollection(-1);
        EXPECT_TRUE(IsAlive(storedWatch)) << way.title;
        EXPECT_TRUE(IsAlive(newWatch)) << way.title << ": an object made during a cycle is never freed by it";
        GC_RunCollection(GC_OLDEST_GENERATION);
        EXPECT_TRUE(IsAlive(storedWatch)) << way.title;
        EXPECT_FALSE(IsAlive(newWatch)) << way.title;
    }
}

// A cycle given up in the middle of its marking leaves nothing grey: the
// objects it had not marked yet are pushed, marked and kept by the cycles
// after it. Given up by the game's end (GC_AbandonCycle), or by a complete
// collection's reset with the verifier's own mark coming first.
TEST_F(GCTest, ACycleGivenUpLeavesNothingGreySoTheNextCyclesKeepWhatItHadNotMarked)
{
    struct Way {
        const char* title;
        void (*giveUp)();
    };
    const Way ways[] = {
        {"abandoned", [] { GC_AbandonCycle(); }},
        {"reset, then verified",
         [] {
             g_GCCycleState = GC_STATE_IDLE;
             EXPECT_EQ(GC_VerifyHeap(), 0);
         }},
    };
    for (const Way& way : ways) {
        std::vector<ZBObjectBase*> held;
        std::vector<CWeakRef*> watches;
        for (int i = 0; i < 100; ++i) {
            held.push_back(Hold("g" + std::to_string(i), NewStruct()));
            watches.push_back(Watch(held.back()));
        }
        g_GCTargetFrameTime = 0;
        g_TestClockStep = 10;
        GC_RunCollection(-1);
        ASSERT_EQ(g_GCCycleState, GC_STATE_MARKING) << way.title;
        ASSERT_TRUE(std::any_of(held.begin(), held.end(), [](const ZBObjectBase* h) { return (h->m_flags & OBJECT_FLAG_GREY) != 0; }))
            << way.title << ": the slice should stop with entries left to mark";
        way.giveUp();
        EXPECT_EQ(g_GCCycleState, GC_STATE_IDLE) << way.title;
        for (const ZBObjectBase* h : held) EXPECT_EQ(h->m_flags & OBJECT_FLAG_GREY, 0u) << way.title;

        g_GCTargetFrameTime = 100;
        g_TestClockStep = 0;
        GC_RunCollection(GC_OLDEST_GENERATION);
        for (const CWeakRef* watch : watches) EXPECT_TRUE(IsAlive(watch)) << way.title;
        for (int i = 0; i < 100; ++i) Drop("g" + std::to_string(i));
    }
}

// ---- promotion and compaction ----------------------------------------------------------

TEST_F(GCTest, YoungCollectionsPromoteNothingAndGenerationThreePromotesZeroAndOne)
{
    ZBObjectBase* objects[4];
    for (int32_t g = 0; g < 4; ++g) objects[g] = Hold("gen" + std::to_string(g), NewStructOfGeneration(g));
    GC_RunCollection(0);
    GC_RunCollection(1);
    for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(objects[g]->m_generation, g);
    GC_RunCollection(3);
    EXPECT_EQ(objects[0]->m_generation, 1);
    EXPECT_EQ(objects[1]->m_generation, 2);
    EXPECT_EQ(objects[2]->m_generation, 2);
    EXPECT_EQ(objects[3]->m_generation, 3);
}

TEST_F(GCTest, CompactionPacksTheSurvivorsInTheirOldOrder)
{
    std::vector<ZBObjectBase*> survivors;
    for (int i = 0; i < 20; ++i) {
        ZBObjectBase* o = NewStruct();
        if (i % 2 == 0) survivors.push_back(Hold("keep" + std::to_string(i), o));
    }
    GC_RunCollection(2);
    for (size_t i = 1; i < survivors.size(); ++i) EXPECT_LT(survivors[i - 1]->m_slot, survivors[i]->m_slot);
    for (int32_t s = survivors.front()->m_slot; s <= survivors.back()->m_slot; ++s) EXPECT_TRUE(IsTaken(s)) << s;
    for (ZBObjectBase* o : survivors) EXPECT_EQ(g_ObjectRegistry.slots[o->m_slot], o);
}

// ---- dispose methods --------------------------------------------------------------------

int g_DisposeCalls = 0;
bool g_DisposeResurrects = false;

void GCTest_HoldForDispose(ZBObjectBase* object) { g_GlobalObject->SetMemberObject("back", object, VALUE_FLAGS_ALL); }

void CountingDispose(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    ++g_DisposeCalls;
    if (g_DisposeResurrects) GCTest_HoldForDispose(reinterpret_cast<ZBObjectBase*>(self));
}

class GCDisposeTest : public GCTest {
protected:
    void SetUp() override
    {
        GCTest::SetUp();
        g_RunStarted = true;
        g_DisposeCalls = 0;
        g_DisposeResurrects = false;
    }
    static ZBObjectBase* NewDisposable()
    {
        ZBObjectBase* o = NewStruct();
        o->SetMemberObject("@@Dispose@@", JS_CreateFunctionObject(CountingDispose, 0, false), VALUE_FLAGS_ALL);
        return o;
    }
};

TEST_F(GCDisposeTest, TheFirstCycleDisposesAndFreesNothingTheNextFreesWithoutCallingAgain)
{
    CWeakRef* watch = Watch(NewDisposable());
    g_GCPlannedGeneration = 0;
    const int32_t frame = g_GCCollectionFrame;
    GC_RunCollection(-1);
    EXPECT_EQ(g_DisposeCalls, 1);
    EXPECT_TRUE(IsAlive(watch));
    EXPECT_NE(watch->m_target->m_flags & OBJECT_FLAG_DISPOSED, 0);
    EXPECT_EQ(g_GCPlannedGeneration, 0);
    EXPECT_EQ(g_GCCollectionFrame, frame + 1);
    EXPECT_EQ(g_GCCycleState, GC_STATE_IDLE);
    GC_RunCollection(-1);
    EXPECT_EQ(g_DisposeCalls, 1);
    EXPECT_FALSE(IsAlive(watch));
}

TEST_F(GCDisposeTest, AnObjectItsDisposeMadeReachableSurvivesAndIsNoLongerDisposed)
{
    g_DisposeResurrects = true;
    CWeakRef* watch = Watch(NewDisposable());
    GC_RunCollection(0);
    GC_RunCollection(0);
    EXPECT_EQ(g_DisposeCalls, 1);
    ASSERT_TRUE(IsAlive(watch));
    EXPECT_EQ(watch->m_target->m_flags & OBJECT_FLAG_DISPOSED, 0);
}

// ---- freeing ------------------------------------------------------------------------------

TEST_F(GCTest, FreeingARememberedObjectTakesItOutOfTheSets)
{
    ZBObjectBase* o = Hold("r", NewStruct());
    ASSERT_TRUE(InSet(0, o));
    Drop("r");
    GC_FreeObject(o, false);
    EXPECT_FALSE(InSet(0, o));
    EXPECT_EQ(GC_VerifyHeap(), 0);
}

// ---- torture mode and verifier -------------------------------------------------------------

TEST_F(GCTest, VerifierFindsAReachableObjectThatAMissingBarrierLetTheCollectorFree)
{
    ZBObjectBase* old = Hold("old", NewStructOfGeneration(2));
    EXPECT_EQ(GC_VerifyHeap(), 0);
    // A store that skips the barrier: the young object is in no remembered set.
    RValue* cell = old->GetOrAddMember("hidden");
    Value_InitObject(cell, NewStruct());
    ConsoleCapture capture;
    GC_RunCollection(0);
    EXPECT_EQ(GC_VerifyHeap(), 1);
    EXPECT_THAT(capture.Output(), HasSubstr("GC verify: reachable object was freed:"));
    Value_InitUnset(cell);
}

TEST_F(GCTest, TortureModeCollectsAtTheNextSafePointAndPoisonsWhatItFrees)
{
    GC_SetTortureMode(3);
    ZBObjectBase* kept = Hold("kept", NewStruct());
    ZBObjectBase* dead = NewStruct();
    const uint32_t counter = g_GCCollectionCounter;
    g_GCCollectionsEnabled = false; // torture collections run all the same
    GC_TortureSafePoint();
    EXPECT_EQ(g_GCCollectionCounter, counter) << "fewer than 3 objects were made";
    NewStruct();
    GC_TortureSafePoint();
    EXPECT_GT(g_GCCollectionCounter, counter);
    EXPECT_TRUE(GC_IsPoisoned(dead));
    EXPECT_FALSE(GC_IsPoisoned(kept));
    EXPECT_EQ(ObjectBase_Allocate(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT) == dead, false)
        << "a poisoned object is never reused";
}

} // namespace
