// A fixture for time-source tests: fresh roots and registry, the time
// built-ins registered, and a recording callback built-in whose calls the
// tests read (and into which a test can hook an action).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/ObjectBase.h"
#include "function/Function_Time.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "run/Run_Main.h"
#include "run/TimeSource.h"

namespace tskit {

struct FiredCall {
    CInstance* self;
    CInstance* other;
    std::vector<double> args;
};

inline std::vector<FiredCall> g_Fired;
// Run inside the callback, after the call is recorded.
inline std::function<void()> g_OnFire;

inline void F_Record(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    FiredCall call{self, other, {}};
    for (int32_t i = 0; i < argc; ++i) call.args.push_back(Value_GetReal(&args[i]));
    g_Fired.push_back(call);
    Value_InitReal(&result, 1);
    if (g_OnFire) g_OnFire();
}

inline RValue Real(double d)
{
    RValue v;
    Value_InitReal(&v, d);
    return v;
}

inline RValue Undefined()
{
    RValue v;
    v.payload = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

inline RValue Handle(int32_t id)
{
    RValue v;
    v.payload = (uint64_t(uint32_t(REFTYPE_TIME_SOURCE)) << 32) | uint32_t(id);
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
}

// An array value of reals (its record belongs to the collector).
inline RValue RealArray(std::initializer_list<double> values)
{
    RefArray* array = Array_CreateEmpty();
    array->refCount = 1;
    array->length = array->capacity = int32_t(values.size());
    if (values.size() > 0) array->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * values.size()));
    int32_t i = 0;
    for (double d : values) Value_InitReal(&array->items[i++], d);
    RValue v;
    v.arr = array;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

class TimeSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        TimeSource_ShutdownRoots();
        TimeSource_InitRoots();
        Function_Clear();
        Function_Add("ts_record", F_Record, -1, false);
        Function_Time_Init();
        g_Fired.clear();
        g_OnFire = nullptr;
        g_GlobalObject = ObjectBase_Allocate(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        g_NoErrors = true;
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        Run_TimeSourceResetFrameClock();
    }
    void TearDown() override
    {
        g_OnFire = nullptr;
        TimeSource_ShutdownRoots();
        Function_Clear();
        Timing_SetClockSource(nullptr);
        g_GlobalObject = nullptr;
        g_ErrorQuitting = false;
    }

    RValue Callback() const { return Real(Function_Find("ts_record")); }

    int32_t Create(int32_t parent, double period, int32_t units, int64_t repetitions = -1, int32_t expiry = TIMESOURCE_EXPIRY_AFTER,
                   const RValue* arguments = nullptr)
    {
        const RValue callback = Callback();
        return TimeSource_Create(parent, period, units, &callback, arguments, repetitions, expiry);
    }
    // Created and started.
    int32_t Started(int32_t parent, double period, int32_t units, int64_t repetitions = -1, int32_t expiry = TIMESOURCE_EXPIRY_AFTER)
    {
        const int32_t id = Create(parent, period, units, repetitions, expiry);
        TimeSource_Start(id);
        return id;
    }
    CConfigurableTimeSource* Source(int32_t id) { return TimeSource_Find(id)->AsConfigurable(); }

    // Ticks the step pass n times with the same delta; answers the ticks
    // (1-based) after which the callback count had grown.
    std::vector<int> Tick(int n, int64_t delta = 16667)
    {
        std::vector<int> firedAt;
        for (int i = 1; i <= n; ++i) {
            const size_t before = g_Fired.size();
            Run_TimeSourceTick(delta);
            if (g_Fired.size() > before) firedAt.push_back(i);
        }
        return firedAt;
    }

    // Calls a built-in by name as compiled code does.
    RValue Call(const char* name, std::vector<RValue> args)
    {
        std::vector<RValue*> argv;
        for (RValue& a : args) argv.push_back(&a);
        RValue result = Undefined();
        CallBuiltinByIndex(nullptr, nullptr, result, int32_t(args.size()), Function_Find(name), argv.data());
        return result;
    }
};

} // namespace tskit
