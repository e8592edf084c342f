// The module record of Wendrake's compiled scripts. The scripts themselves
// are not compiled into the game yet, so every table is empty: the data
// file's code then has no compiled function to run.
#include "code/CompiledModule.h"

namespace {

NameSlotRecord* s_variableNames[] = {nullptr};
NameSlotRecord* s_builtinNames[] = {nullptr};

} // namespace

bool Game_FillCompiledModule(CompiledModuleInfo* info)
{
    *info = CompiledModuleInfo{};
    info->variableNames = s_variableNames;
    info->builtinNames = s_builtinNames;
    return true;
}
