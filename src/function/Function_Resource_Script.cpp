// Script execution built-ins: running a function chosen at run time by id,
// script reference or method; testing and naming scripts.
//
// Function ids: 0 .. built-in count - 1 are built-ins, 100000 + i is script
// i; everything else names nothing. A constructor run this way counts as
// called through new, and the counter is restored however the call ends.
#include <algorithm>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/ObjectKinds.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Method.h"
#include "function/Function_Resource_Builtins.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"

namespace {

int32_t ResolveFunction(const RValue* args)
{
    if (Method_FromValue(args[0]) != nullptr) return Method_GetFunctionIndex(&args[0]);
    return Arg_GetRef(args, 0, REFTYPE_SCRIPT, Script_Count(), nullptr, true, false);
}

bool IsBuiltinId(int32_t id) { return id >= 0 && id < kScriptIdBase && id < g_BuiltinFunctionCount; }

// False, after the error, when the id names neither a built-in nor a loaded
// script.
bool CheckCallable(int32_t id)
{
    if (IsBuiltinId(id) || (id >= kScriptIdBase && id - kScriptIdBase < Script_Count() && Script_Exists(id))) return true;
    RaiseScriptError("Trying to execute non-existing script.");
    return false;
}

// Runs script `id` into a temporary that starts as `initial`, then hands
// the temporary to the result.
void RunScriptInto(RValue& result, int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* args, const RValue& initial)
{
    ScopedValue temporary(&initial);
    Script_PerformByIndex(id, self, other, argc, temporary.value, args);
    Value_Assign(&result, &temporary.value);
}

// The copies of script_execute_ext's arguments, released however the call
// ends.
class ArgumentCopies {
public:
    ArgumentCopies(const RValue* source, int32_t n) : m_values(size_t(n))
    {
        for (int32_t i = 0; i < n; ++i) Value_CopyConstruct(&m_values[size_t(i)], &source[i]);
    }
    ~ArgumentCopies()
    {
        for (RValue& v : m_values) {
            Value_Free(&v);
            v.kind = VALUE_UNDEFINED;
        }
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;
    RValue* Data() { return m_values.empty() ? nullptr : m_values.data(); }
    int32_t Count() const { return int32_t(m_values.size()); }

private:
    std::vector<RValue> m_values;
};

} // namespace

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Without the function there is nothing to read or run.
    if (argc < 1) {
        RaiseScriptError("Trying to execute non-existing script.");
        return;
    }
    const int32_t id = ResolveFunction(args);
    if (!CheckCallable(id)) return;
    NewCallScope newCall;
    if (IsBuiltinId(id)) {
        CurrentBuiltinScope builtin(&g_BuiltinFunctions[id]);
        Function_CallHandler(g_BuiltinFunctions[id].handler, g_BuiltinFunctions[id].argc, result, self, other, argc - 1, args + 1);
        return;
    }
    RValue undefined;
    undefined.kind = VALUE_UNDEFINED;
    undefined.flags = 0;
    RunScriptInto(result, id, self, other, argc - 1, args + 1, undefined);
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const bool isArray = argc >= 2 && Value_Kind(&args[1]) == VALUE_ARRAY && args[1].arr != nullptr;
    const RValue* elements = isArray ? args[1].arr->items : nullptr;
    int32_t n = isArray && elements != nullptr ? args[1].arr->length : 0;
    if (argc >= 3) {
        const int32_t offset = Arg_GetInt32(args, 2);
        if (offset < 0 || offset > n) {
            RaiseScriptError("array base offset %d is out of range 0..%d", offset, n);
            return;
        }
        if (elements != nullptr) elements += offset;
        n -= offset;
    }
    // A negative count passes no arguments.
    if (argc >= 4) n = std::max(0, std::min(n, Arg_GetInt32(args, 3)));
    if (argc >= 2 && !isArray) {
        RaiseScriptError("script_execute_ext : argument 2 is not an array");
        return;
    }
    NewCallScope newCall;
    const int32_t id = ResolveFunction(args);
    if (!CheckCallable(id)) return;
    ArgumentCopies copies(elements, n);
    if (IsBuiltinId(id)) {
        Function_CallHandler(g_BuiltinFunctions[id].handler, g_BuiltinFunctions[id].argc, result, self, other, copies.Count(), copies.Data());
        return;
    }
    RValue zero;
    Value_InitReal(&zero, 0);
    zero.flags = 0;
    RunScriptInto(result, id, self, other, copies.Count(), copies.Data(), zero);
}

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = Arg_GetRef(args, 0, REFTYPE_SCRIPT, Script_Count(), nullptr, true, true);
    Value_AssignReal(&result, id >= 0 && Script_Exists(id) ? 1 : 0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CScriptRef* method = Method_FromValue(args[0])) {
        if (method->m_name == nullptr && method->m_compiledFunction != nullptr) {
            const CScript* script = Script_FindByFunction(reinterpret_cast<CompiledCode>(method->m_compiledFunction));
            if (script != nullptr && script->m_name != nullptr) method->m_name = script->m_name;
        }
        if (method->m_name != nullptr) Value_SetStringCopy(&result, method->m_name);
        return;
    }
    const int32_t id = Arg_GetRef(args, 0, REFTYPE_SCRIPT, Script_Count(), nullptr, true, false);
    const char* name = "<unknown>";
    if (id < 0) name = "<undefined>";
    else if (id >= kScriptIdBase) name = Script_GetName(id);
    else if (id < g_BuiltinFunctionCount) name = g_BuiltinFunctions[id].name;
    Value_SetStringCopy(&result, name);
}
