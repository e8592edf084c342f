// Rollback game and profiler costs: saving and loading a room of managed
// instances the way a resimulation does, one sync-test frame's save, load
// and compare, a profiler section, and the interpreter's code call with the
// profiler capturing and without.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchObjects.h"
#include "buffer/IBuffer.h"
#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "debug/Profiler.h"
#include "multiplayer/Rollback_Serialize.h"
#include "multiplayer/rollback_deserialize.h"
#include "object/Instance.h"
#include "object/Instance_RollbackFrame.h"
#include "platform/MemoryManager.h"
#include "qnlasm/QnlAsm.h"

namespace {

constexpr const char* kVariableNames[8] = {"rb_a", "rb_b", "rb_c", "rb_d", "rb_e", "rb_f", "rb_g", "rb_h"};

struct SavedFrame {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
};

SavedFrame SaveRoom()
{
    IBuffer buffer(4096, BUFFER_GROW, 1);
    int32_t* idList = nullptr;
    int32_t idListLength = 0;
    int32_t count = 0;
    RollbackState_WriteInstances(&buffer, &idList, &idListLength, &count);
    SavedFrame frame;
    frame.bytes.assign(buffer.m_pAlignedData, buffer.m_pAlignedData + buffer.m_Position);
    frame.ids.assign(idList, idList + idListLength / 4);
    MemoryManager_Free(idList);
    return frame;
}

bool LoadRoom(const SavedFrame& frame)
{
    std::vector<uint8_t> copy = frame.bytes;
    IBuffer buffer(copy.data(), int32_t(copy.size()), BUFFER_FIXED, 1, false);
    return RollbackState_ReadInstances(&buffer, frame.ids.data(), int32_t(frame.ids.size() * 4));
}

// A running room of `count` managed instances with eight real variables each.
class ManagedRoom {
public:
    explicit ManagedRoom(int32_t count)
    {
        datafile::ObjectRecord record;
        record.name = "obj_bench_managed";
        record.managed = true;
        m_objects = Bench_LoadObjects({record});
        g_RunRoom = &m_room;
        Run_SetRollbackFrame(0);
        for (int32_t i = 0; i < count; ++i) {
            auto* instance = new CInstance(float(i), 0, 300000 + i, 0, true);
            instance->SetObjectIndex(0, true);
            instance->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
            InstanceIdMap_Insert(instance);
            m_room.m_Active.Append(instance);
            m_instances.push_back(instance);
        }
        Step(0);
    }
    ~ManagedRoom()
    {
        std::vector<CInstance*> all;
        for (CInstance* i = m_room.m_Active.m_first; i != nullptr; i = i->m_roomNext) all.push_back(i);
        for (CInstance* instance : all) {
            m_room.m_Active.Remove(instance);
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        ObjectLists_Free();
        Object_Free();
        g_RunRoom = nullptr;
    }
    // What a frame of the game does to the state: every variable moves.
    void Step(int32_t frame)
    {
        Run_SetRollbackFrame(uint64_t(frame));
        int32_t n = 0;
        for (CInstance* instance : m_instances) {
            for (int32_t v = 0; v < 8; ++v) {
                RValue value;
                Value_InitReal(&value, double(frame * 8 + v + n));
                instance->SetMemberValue(kVariableNames[v], &value, VALUE_FLAGS_ALL);
            }
            ++n;
        }
    }

private:
    CRoom m_room;
    std::vector<uint8_t> m_objects;
    std::vector<CInstance*> m_instances;
};

// A rollback of eight frames: the confirmed state loaded over the room, then
// eight frames each stepping every variable and saving the state.
void BM_RollbackResimulate(benchmark::State& state)
{
    ManagedRoom room(int32_t(state.range(0)));
    const SavedFrame confirmed = SaveRoom();
    size_t bytes = 0;
    for (auto _ : state) {
        if (!LoadRoom(confirmed)) state.SkipWithError("load failed");
        for (int32_t frame = 1; frame <= 8; ++frame) {
            room.Step(frame);
            SavedFrame saved = SaveRoom();
            bytes = saved.bytes.size();
            benchmark::DoNotOptimize(saved.bytes.data());
        }
    }
    state.counters["state_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(BM_RollbackResimulate)->Arg(300)->Unit(benchmark::kMicrosecond);

// One sync-test frame: save, step, save, load the first state back, step
// again, save and compare the two states byte for byte.
void BM_RollbackSyncTestFrame(benchmark::State& state)
{
    ManagedRoom room(int32_t(state.range(0)));
    int32_t frame = 0;
    for (auto _ : state) {
        const SavedFrame before = SaveRoom();
        room.Step(++frame);
        const SavedFrame first = SaveRoom();
        if (!LoadRoom(before)) state.SkipWithError("load failed");
        room.Step(frame);
        const SavedFrame second = SaveRoom();
        if (first.bytes != second.bytes) state.SkipWithError("states differ");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RollbackSyncTestFrame)->Arg(300)->Unit(benchmark::kMicrosecond);

// A profiler section opened and closed inside a captured frame.
void BM_ProfilerSection(benchmark::State& state)
{
    Profiler_Init("/tmp/qnl_bench_profile.txt", 0);
    Profiler_StartFrame();
    for (auto _ : state) {
        Profiler_PushSection(PROFILER_CODE, 7);
        Profiler_PopSection();
    }
    Profiler_EndFrame();
    Profiler_Shutdown();
}
BENCHMARK(BM_ProfilerSection);

// The interpreter's call of a short piece of code (a local set and read),
// with the profiler capturing (arg 1) and without (arg 0).
void BM_InterpretCallProfiled(benchmark::State& state)
{
    g_VMHandlers = VM_MakeHandlerSet();
    const std::string text = "push.d 1.500000\nconv.d.v\npop.v.v $sum$ {imm=-7 noindex}\npush.l.v $sum$ {imm=-7}\nret.v\n";
    qnlasm::Names names;
    const qnlasm::Program program = qnlasm::Assemble(text, names);
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(program.code.size()));
    std::memcpy(words, program.code.data(), program.code.size());
    auto* buffer = new VMBuffer(words, int32_t(program.code.size()), true);
    CCode* code = Code_CreateInterpreted(0, 0, "bench_profiled", buffer, 0, 1, 0);
    const bool captured = state.range(0) != 0;
    if (captured) {
        Profiler_Init("/tmp/qnl_bench_profile.txt", 0);
        Profiler_StartFrame();
    }
    for (auto _ : state) {
        RValue result;
        Value_InitReal(&result, 0);
        VM_RunCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result.real);
    }
    if (captured) {
        Profiler_EndFrame();
        Profiler_Shutdown();
    }
    delete code;
}
BENCHMARK(BM_InterpretCallProfiled)->Arg(0)->Arg(1);

} // namespace
