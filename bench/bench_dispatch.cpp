// Event dispatch to a compiled handler: what every step pass does once per
// instance and event.
#include <benchmark/benchmark.h>

#include <vector>

#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "datafile/DataFile.h"
#include "datafile/Objects.h"
#include "object/Instance.h"
#include "object/Object_Main.h"
#include "platform/Main_Thread.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "runner/Runner_Form.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

int64_t g_steps = 0;

void Event_Step(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_parent_Step_0", 1);
    self->i_x += 1;
    ++g_steps;
}

CompiledFunctionEntry g_functions[] = {{"qnl_Object_obj_parent_Step_0", Compiled_FromEvent(Event_Step), nullptr}};
NameSlotRecord* g_noNames[] = {nullptr};

bool FillModule(CompiledModuleInfo* info)
{
    *info = {nullptr, 0, 0, 0, 1, g_noNames, g_noNames, g_functions, &g_StackTraceHead};
    return true;
}

// obj_parent defines Step; obj_child inherits it.
void LoadObjects()
{
    datafile::ObjectRecord parent;
    parent.name = "obj_parent";
    parent.events = {{EVENT_STEP, 0, 0}};
    datafile::ObjectRecord child;
    child.name = "obj_child";
    child.parent = 0;
    datafile::DataFile file;
    datafile::Objects_AddChunk(file, {parent, child}, 9);
    const std::vector<uint8_t> bytes = file.Build();
    g_FormatVersion = 9;
    Object_Init();
    Object_Load(bytes.data() + 16, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size()));
}

void BM_PerformEventOverInstances(benchmark::State& state)
{
    CompiledModule_Load(FillModule);
    LoadObjects();
    CRoom room;
    g_RunRoom = &room;
    std::vector<CInstance*> instances;
    for (int64_t i = 0; i < state.range(0); ++i) {
        CInstance* instance = new CInstance(0, 0, int32_t(100000 + i), 1, true);
        room.m_Active.Append(instance);
        instances.push_back(instance);
    }
    for (auto _ : state) {
        for (CInstance* instance = room.m_Active.m_first; instance != nullptr; instance = instance->m_roomNext)
            PerformEvent_Safe(instance, instance, EVENT_STEP, 0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(g_steps);
    for (CInstance* instance : instances) {
        room.m_Active.Remove(instance);
        delete instance;
    }
    g_RunRoom = nullptr;
    Object_Free();
    CompiledModule_Free();
}
BENCHMARK(BM_PerformEventOverInstances)->Arg(100)->Arg(10000);

} // namespace
