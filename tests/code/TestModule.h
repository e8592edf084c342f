// A small compiled module of the tests' own: functions that follow the
// compiled-code convention (a StackFrameGuard for the frame, line stores per
// statement), and the record that describes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "code/Code_Variable.h"
#include "code/Code_Function.h"
#include "script/Script_Main.h"
#include "variable/Variable_BuiltIn.h"

struct TestModule {
    std::vector<NameSlotRecord> variables;
    std::vector<NameSlotRecord> builtins;
    std::vector<NameSlotRecord*> variablePointers;
    std::vector<NameSlotRecord*> builtinPointers;
    std::vector<NameSlotRecord> functionRecords;
    std::vector<CompiledFunctionEntry> functions;
    int32_t instanceVariables = 0;

    // The record points into this object: keep it alive while bound.
    static TestModule* s_current;
    static bool Fill(CompiledModuleInfo* info)
    {
        TestModule& m = *s_current;
        m.variablePointers.clear();
        for (NameSlotRecord& r : m.variables) m.variablePointers.push_back(&r);
        m.variablePointers.push_back(nullptr);
        m.builtinPointers.clear();
        for (NameSlotRecord& r : m.builtins) m.builtinPointers.push_back(&r);
        m.builtinPointers.push_back(nullptr);
        for (size_t i = 0; i < m.functions.size(); ++i) m.functions[i].record = &m.functionRecords[i];
        *info = {nullptr, 0, m.instanceVariables, m.instanceVariables, static_cast<int32_t>(m.functions.size()),
                 m.variablePointers.data(), m.builtinPointers.data(), m.functions.data(), &g_StackTraceHead};
        return false;
    }

    void AddFunction(const char* name, CompiledCode code)
    {
        functions.push_back({name, code, nullptr});
        functionRecords.push_back({name, 100000 + static_cast<int32_t>(functionRecords.size())});
    }

    CompiledModuleInfo* Load()
    {
        s_current = this;
        return CompiledModule_Load(&TestModule::Fill);
    }
};

// Tears every table down between tests.
inline void TestModule_Reset()
{
    Code_FreeTable();
    Script_Free();
    CompiledModule_Free();
    Variable_FreeNames();
    Variable_BuiltIn_Clear();
    Function_Clear();
}
