// Calls through method values: the path every method member call of
// compiled code takes (a compiled function, bound or unbound), and a native
// function object reached through Method_CallFunctionObject.
#include <benchmark/benchmark.h>

#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectKinds.h"

namespace {

// Method_CallValue is timed on callees that do almost nothing, so the dispatch dominates the
// figure. The compiled callee gets an array of argument pointers and returns its result, the
// native one a contiguous array of values and returns nothing. Both read the first argument as a
// real without looking at its kind, so callers must pass a real: 1 gives 2.
RValue* Script_AddOne(CInstance*, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_add_one", 1);
    result.real = argc > 0 ? argv[0]->real + 1 : 0;
    result.kind = VALUE_REAL;
    return &result;
}

void Native_AddOne(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    result.real = argc > 0 ? args[0].real + 1 : 0;
    result.kind = VALUE_REAL;
}

void CallCompiled(benchmark::State& state, bool bound)
{
    RValue self;
    Value_NewStruct(&self);
    RValue method;
    // A null object leaves the method unbound. The caller below is the same struct in both cases,
    // so only the binding differs.
    Value_MakeMethod(&method, Script_AddOne, bound ? self.obj : nullptr);
    RValue argument;
    Value_InitReal(&argument, 1);
    RValue* argv[] = {&argument};
    RValue result;
    Value_InitReal(&result, 0);
    CInstance* caller = reinterpret_cast<CInstance*>(self.obj);
    for (auto _ : state) {
        Method_CallValue(caller, caller, result, 1, method, argv);
        benchmark::DoNotOptimize(result);
    }
}

void BM_MethodValueUnbound(benchmark::State& state) { CallCompiled(state, false); }
BENCHMARK(BM_MethodValueUnbound);

void BM_MethodValueBound(benchmark::State& state) { CallCompiled(state, true); }
BENCHMARK(BM_MethodValueBound);

void BM_FunctionObjectNative(benchmark::State& state)
{
    RValue method;
    Value_InitObject(&method, JS_CreateFunctionObject(Native_AddOne, 1, false));
    RValue argument;
    Value_InitReal(&argument, 1);
    RValue* argv[] = {&argument};
    RValue result;
    Value_InitReal(&result, 0);
    for (auto _ : state) {
        // Null instances will do here because Native_AddOne ignores both.
        Method_CallValue(nullptr, nullptr, result, 1, method, argv);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FunctionObjectNative);

} // namespace
