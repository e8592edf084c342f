// The table of engine entry points a native extension receives once, at
// its initialisation: 100 pointer-sized slots (800 bytes) whose order,
// argument lists and calling convention are fixed, because extensions are
// built separately from the engine. Slots 54 and 55 hold data addresses,
// every other slot a function. Texts are UTF-8.
#pragma once

#include <cstdint>

inline constexpr int32_t RUNNER_INTERFACE_SLOTS = 100;

struct ZBRunnerInterface {
    void* slots[RUNNER_INTERFACE_SLOTS];
};
static_assert(sizeof(ZBRunnerInterface) == 800);

// A slot's entry: an engine function taken as an address.
template <typename Function> void* RunnerInterface_Slot(Function* function) { return reinterpret_cast<void*>(function); }

// A table filled for this run (the package count of slot 54 as it is now).
ZBRunnerInterface RunnerInterface_Get();
// Slots 45 to 99: data structures, buffers, files, structs and options.
void RunnerInterface_FillServices(ZBRunnerInterface& table);
