// Variable access by slot: what compiled code does for every read of a
// variable of self or of an instance named by id.
#include <benchmark/benchmark.h>

#include "code/Code_Array.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "object/Instance.h"
#include "platform/Main_Thread.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// The comma expression lets a namespace-scope initialiser make the call, so the marking is done
// before the benchmark bodies here run.
const bool g_MainThreadMarked = (Main_SetMainThread(), true);

// An instance holding a few members, registered under its id.
struct BenchInstance {
    BenchInstance() : instance(new CInstance(0, 0, 100000, -1, false))
    {
        Variable_BuiltIn_Init();
        InstanceIdMap_Insert(instance);
        for (const char* name : {"hp", "speed_bonus", "target", "ammo"}) {
            RValue v;
            Value_InitReal(&v, 1.0);
            Variable_SetOnObject(instance, Variable_FindOrAddSlot(name), ARRAY_INDEX_NONE, &v);
        }
        // The loop above has already added this name, so the lookup finds its slot and adds none.
        slot = Variable_FindOrAddSlot("target");
    }
    ~BenchInstance()
    {
        // Unregistered before the delete, so the id map never holds a dangling pointer.
        InstanceIdMap_Remove(instance);
        delete instance;
        Variable_BuiltIn_Clear();
    }
    CInstance* instance;
    int32_t slot;
};

void BM_VariableReadOnSelf(benchmark::State& state)
{
    BenchInstance world;
    RValue out;
    Value_InitUnset(&out);
    for (auto _ : state) {
        Variable_GetOnObject(world.instance, world.slot, ARRAY_INDEX_NONE, &out, false, false);
        benchmark::DoNotOptimize(out.real);
    }
}
BENCHMARK(BM_VariableReadOnSelf);

void BM_VariableReadOnInstanceId(benchmark::State& state)
{
    BenchInstance world;
    RValue out;
    Value_InitUnset(&out);
    for (auto _ : state) {
        // Takes the id where BM_VariableReadOnSelf passes the pointer, so the gap between the two
        // timings is the cost of resolving the target.
        Variable_GetOnTargetChecked(world.instance->i_id, world.slot, ARRAY_INDEX_NONE, &out, false, false);
        benchmark::DoNotOptimize(out.real);
    }
}
BENCHMARK(BM_VariableReadOnInstanceId);

void BM_VariableWriteOnSelf(benchmark::State& state)
{
    BenchInstance world;
    RValue value;
    Value_InitReal(&value, 2.0);
    for (auto _ : state) {
        // The member already holds the real 1.0, so the first pass overwrites it with 2.0 and
        // later ones store 2.0 again; none adds a member.
        Variable_SetOnObject(world.instance, world.slot, ARRAY_INDEX_NONE, &value);
        // Makes the compiler treat the stored value as observed, so the write is not dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VariableWriteOnSelf);

} // namespace
