/*
 * Implements the script function method, which makes a new method value from a function and binds
 * it to an object. F_Method checks the context first, then fills result through CopyMethod for an
 * existing method or MethodOfId for a function id, and binds last. Function_Method_Init has to run
 * before scripts can call it by name.
 */
#include "function/Function_Method.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "code/Code_Prototypes.h"
#include "extension/Extension_Main.h"
#include "script/Script_Main.h"

namespace {

// Ids from 100000 to 499999 are scripts, those above 500000 extension functions, and small ones
// built-ins: 100003 is script 3 and 500007 extension function 7. 500000 itself belongs to neither
// upper range and falls to the built-in test.
constexpr int32_t kScriptIdBase = 100000;
constexpr int32_t kExtensionIdBase = 500000;

CScriptRef* NewMethod(RValue& result)
{
    RValue made;
    Value_NewScriptRef(&made);
    // The old result is released only once the new object exists. The returned pointer is the
    // object result now holds, for the caller to fill in.
    Value_Free(&result);
    result = made;
    return static_cast<CScriptRef*>(made.obj);
}

// A method of the function that id names; false when it names none.
bool MethodOfId(RValue& result, int32_t id)
{
    if (id >= kScriptIdBase && id < kExtensionIdBase) {
        CScript* script = Script_GetByIndex(id - kScriptIdBase);
        if (script == nullptr) return false;
        // A compiled script becomes a method of its code; any other keeps a pointer to the script.
        // Both leave a script reference in result, so the name can be set in one place, from the
        // full id.
        if (script->m_compiledEntry != nullptr) {
            Value_Free(&result);
            Value_MakeMethod(&result, Compiled_AsScript(script->m_compiledEntry->code), nullptr);
        } else {
            NewMethod(result)->m_script = script;
        }
        static_cast<CScriptRef*>(result.obj)->m_name = Script_GetName(id);
        return true;
    }
    if (id > kExtensionIdBase) {
        // The name doubles as the test that the function exists, made before result is touched.
        if (Extension_GetFunctionName(id - kExtensionIdBase) == nullptr) return false;
        CScriptRef* method = NewMethod(result);
        method->m_extensionIndex = id - kExtensionIdBase;
        method->m_name = Extension_GetFunctionName(id - kExtensionIdBase);
        return true;
    }
    if (id < 0 || id >= g_BuiltinFunctionCount) return false;
    CScriptRef* method = NewMethod(result);
    method->m_nativeHandler = g_BuiltinFunctions[id].handler;
    method->m_name = g_BuiltinFunctions[id].name;
    return true;
}

// Binding must not change the method passed in, so a separate object is filled. m_boundSelf is not
// copied; F_Method sets it afterwards.
void CopyMethod(RValue& result, const CScriptRef* source)
{
    CScriptRef* method = NewMethod(result);
    method->m_script = source->m_script;
    method->m_nativeHandler = source->m_nativeHandler;
    method->m_compiledFunction = source->m_compiledFunction;
    Value_CopyConstruct(&method->m_scope, &source->m_scope);
    method->m_staticObject = source->m_staticObject;
    method->m_instanceTest = source->m_instanceTest;
    method->m_constructor = source->m_constructor;
    method->m_name = source->m_name;
    method->m_extensionIndex = source->m_extensionIndex;
    // Only the constructor flag is taken over and added to the new object's own flags.
    method->m_flags |= source->m_flags & OBJECT_FLAG_CONSTRUCTOR;
    // The static object was stored as a plain pointer, so the collector has to be told of the new
    // link.
    if (method->m_staticObject != nullptr) GC_WriteBarrier(method, method->m_staticObject);
}

} // namespace

void F_Method(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The argument reader's message for what is not a function.
    constexpr const char* kNotAFunction = "method :: argument 1 is neither a method or a function";
    if (argc < 2) {
        RaiseScriptError("%s", kNotAFunction);
        return;
    }
    const RValue& context = args[0];
    const RValue& function = args[1];
    // Stays null for an undefined context, and the method is then returned without being bound
    // here.
    ZBObjectBase* bound = nullptr;
    if (Value_Kind(&context) == VALUE_OBJECT) {
        bound = context.obj;
    } else if (Value_Kind(&context) != VALUE_UNDEFINED) {
        // Instance contexts come with the instance table.
        RaiseScriptError("Unable to find instance for id %d", Value_ToInt32(&context));
        return;
    }
    if (Value_Kind(&function) == VALUE_OBJECT && function.obj != nullptr && function.obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        CopyMethod(result, static_cast<const CScriptRef*>(function.obj));
    } else if (!Value_IsFunction(&function) || !MethodOfId(result, Value_ToInt32(&function))) {
        RaiseScriptError("%s", kNotAFunction);
        return;
    }
    if (bound == nullptr) return;
    // Both ways of filling result leave a script reference in it, which makes this cast valid.
    CScriptRef* method = static_cast<CScriptRef*>(result.obj);
    Value_InitObject(&method->m_boundSelf, bound);
    GC_WriteBarrier(method, bound);
}

void Function_Method_Init()
{
    static constexpr struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kBuiltins[] = {
        {"method", F_Method, 2},
    };
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
