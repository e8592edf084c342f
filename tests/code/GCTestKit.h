// A fixture for collector tests: the collector on, the loader's globals, a
// clock the test drives, the thread stopped afterwards, torture mode off
// (these tests count what each cycle does).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/ValueTestKit.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "run/Run_Main.h"

#if defined(QUARNEL_SANITIZE)
#include <sanitizer/allocator_interface.h>
#endif

inline std::atomic<int64_t> g_TestClock{0};
// Each read advances the clock, so budgets run out after a known number of
// clock checks.
inline std::atomic<int64_t> g_TestClockStep{0};

inline int64_t TestClock_Read() { return g_TestClock.fetch_add(g_TestClockStep.load()); }

// What the process holds on the heap, to see that what the collector frees
// is really gone: the sanitizers' allocator counts bytes, the engine's own
// allocator (which takes every request of a test process) its blocks.
inline uint64_t HeapInUse()
{
#if defined(QUARNEL_SANITIZE)
    return __sanitizer_get_current_allocated_bytes();
#else
    return MemoryManager_GetCounters().headerBlocks;
#endif
}

class GCTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedTorture = GC_GetTortureMode();
        GC_SetTortureMode(0);
        g_GCEnabled = true;
        g_Headless = false;
        g_RunStarted = false;
        g_GCThreadedFreeing = g_GCThreadedFreeingRequest = true;
        g_GCCollectionsEnabled = true;
        g_GCTargetFrameTime = 100;
        g_TestClock = 1'000'000;
        g_TestClockStep = 0;
        Timing_SetClockSource(TestClock_Read);
        if (g_GlobalObject == nullptr) GC_CreateGlobals();
        // Whatever earlier tests of this process left goes first.
        GC_RunCollection(GC_OLDEST_GENERATION);
        g_GCPlannedGeneration = 0;
        g_GCOldestOverwrite = -1;
    }
    void TearDown() override
    {
        GC_StopThread();
        Timing_SetClockSource(nullptr);
        g_RunStarted = false;
        g_GCThreadedFreeing = g_GCThreadedFreeingRequest = true;
        GC_SetTortureMode(m_savedTorture);
    }

    static ZBObjectBase* NewStruct()
    {
        RValue v;
        Value_NewStruct(&v);
        return v.obj;
    }
    // Reachable from the global object under a member name.
    static ZBObjectBase* Hold(const std::string& name, ZBObjectBase* object)
    {
        g_GlobalObject->SetMemberObject(name.c_str(), object, VALUE_FLAGS_ALL);
        return object;
    }
    static void Drop(const std::string& name)
    {
        const RValue undefined = kit::Undefined();
        g_GlobalObject->SetMemberValue(name.c_str(), &undefined, VALUE_FLAGS_ALL);
    }
    // A weak reference to the object, itself kept alive, to see whether the
    // collector freed the object.
    static CWeakRef* Watch(ZBObjectBase* object)
    {
        static int watchCount = 0;
        CWeakRef* weak = new CWeakRef;
        weak->SetTarget(object);
        object->AddWeakRef(weak);
        Hold("@watch" + std::to_string(watchCount++), weak);
        return weak;
    }
    static bool IsAlive(const CWeakRef* watch) { return watch->m_target != nullptr; }

private:
    int32_t m_savedTorture = 0;
};
