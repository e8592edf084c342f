/*
 * Makes, binds, calls and inspects the method values of script code, and makes and tests weak
 * references. F_Method settles the object to bind first, then turns a method object or a function
 * id into a method: ids go through MethodOfId, which tries built-ins, scripts and extension
 * functions in that order. Script methods are filled in by NewScriptMethod, and
 * Method_GetFunctionIndex later reads the same fields to get back to an id. Unbound methods made
 * from ids are shared through one cache, so a bound method must always be a new object. Several
 * handlers leave the result as it was passed in when an argument doesn't fit, instead of raising
 * an error.
 */
#include "code/Code_Method.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "extension/Extension_Main.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

namespace {

// The one context id that may find no instance without an error; F_Method then makes an unbound
// method.
constexpr int32_t kNoInstanceContext = -16;
// Ids with this bit set name no function. Small negative ids have it set too: -16 is 0xFFFFFFF0.
constexpr int32_t kAssetFlagBit = 1 << 24;

// Function id to its unbound method. Made on first use, and null again after
// Method_ForgetUnboundCache.
CIntMap<CScriptRef*>* s_unboundMethods = nullptr;

CIntMap<CScriptRef*>& UnboundMethods()
{
    if (s_unboundMethods == nullptr) s_unboundMethods = new CIntMap<CScriptRef*>(8);
    return *s_unboundMethods;
}

bool IsMethodObject(const RValue* v)
{
    return Value_Kind(v) == VALUE_OBJECT && v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_SCRIPTREF;
}

// What a with statement on `id` would visit first; null when nothing.
ZBObjectBase* WithTarget(int32_t id, CInstance* self, CInstance* other)
{
    WithIterator iterator;
    WithIterator_Init(&iterator, id, self, other, false);
    return WithIterator_Current(&iterator);
}

// The static object a script's methods share: the script's, else its code
// entry's, else a new one named after the script; stored on both.
ZBObjectBase* ScriptStaticObject(CScript* script)
{
    CCode* code = script->m_code;
    ZBObjectBase* shared = script->m_staticObject;
    if (shared == nullptr && code != nullptr) shared = code->m_staticObject;
    if (shared == nullptr) {
        shared = Method_NewStaticObject();
        shared->m_class = script->m_name;
    }
    // Written back even when only one of the two had it, so that script and code entry agree and
    // every later method gets the same object.
    script->m_staticObject = shared;
    if (code != nullptr) code->m_staticObject = shared;
    return shared;
}

// Puts a new, unbound method for the script in the result and returns it, so that the caller can
// still bind or cache it.
CScriptRef* NewScriptMethod(RValue& result, CScript* script)
{
    RValue made;
    Value_NewScriptRef(&made);
    CScriptRef* method = static_cast<CScriptRef*>(made.obj);
    Value_AssignObject(&result, method);
    method->m_class = "method";
    method->m_prototype = Method_GetPrototype();
    GC_WriteBarrier(method, method->m_prototype);
    method->m_name = script->m_name;
    method->m_staticObject = ScriptStaticObject(script);
    GC_WriteBarrier(method, method->m_staticObject);
    if ((uint32_t(script->m_codeIndex) & kCodeIndexConstructor) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    // Just one of the two fields is set, depending on whether the script has a compiled entry.
    // ScriptOfMethod and Method_GetFunctionIndex rely on this to find the script again.
    if (script->m_compiledEntry != nullptr) method->m_compiledFunction = Compiled_AsScript(script->m_compiledEntry->code);
    else method->m_script = script;
    return method;
}

// The script a method object runs, or null for built-ins and extensions.
CScript* ScriptOfMethod(const CScriptRef* method)
{
    if (method->m_script != nullptr) return method->m_script;
    if (method->m_compiledFunction != nullptr) return Script_FindByFunction(Compiled_FromScript(method->m_compiledFunction));
    return nullptr;
}

// A new method or function object for the id; null when it names nothing.
CScriptRef* MethodOfId(RValue& result, int32_t id)
{
    if (id == -1 || (id & kAssetFlagBit) != 0) return nullptr;
    if ((id & 0xFFFFFF) < g_BuiltinFunctionCount && id >= 0) {
        const BuiltinFunctionEntry& entry = g_BuiltinFunctions[id & 0xFFFFFF];
        CScriptRef* function = JS_CreateFunctionObject(entry.handler, entry.argc, false);
        function->m_name = entry.name;
        Value_AssignObject(&result, function);
        return function;
    }
    // From the script base on, an id is a position in the script table: 100003 asks for script 3.
    // A lower id that is no built-in is taken as a code index.
    CScript* script = id >= kScriptIdBase ? Script_GetByIndex(id - kScriptIdBase) : Script_FindByCodeIndex(id);
    if (script != nullptr) return NewScriptMethod(result, script);
    if (id <= kExtensionIdBase) return nullptr;
    const char* name = Extension_GetFunctionName(id - kExtensionIdBase);
    if (name == nullptr) return nullptr;
    RValue made;
    Value_NewScriptRef(&made);
    CScriptRef* function = static_cast<CScriptRef*>(made.obj);
    function->m_extensionIndex = id - kExtensionIdBase;
    function->m_name = name;
    Value_AssignObject(&result, function);
    return function;
}

// Changes the method in place, so it may only be given a method that was just made, never one from
// the cache.
void Bind(CScriptRef* method, ZBObjectBase* bound)
{
    Value_InitObject(&method->m_boundSelf, bound);
    method->m_boundSelf.flags = 0;
    GC_WriteBarrier(method, bound);
}

// The chosen elements of method_call: the start and the walk, every index
// held inside the array.
struct ArgumentRange {
    int32_t start;
    int32_t count;
    int32_t step;
};

// A negative start counts from the end, and a negative count walks backwards. With length 5, start
// -2 and no count give start 3 and count 2, elements 3 and 4; start 4 and count -3 give elements
// 4, 3, 2.
ArgumentRange MethodCallRange(int32_t length, int32_t argc, const RValue* args)
{
    int32_t start = argc > 2 ? Arg_GetInt32(args, 2) : 0;
    if (start < 0) start += length;
    if (start < 0) start = 0;
    if (start > length) start = length;
    int32_t count = argc > 3 ? Arg_GetInt32(args, 3) : length;
    // Comparing with length - start, not start + count with length, can't overflow for a huge
    // count.
    if (count >= 0) return {start, count < length - start ? count : length - start, 1};
    // A backward walk starts on the last element at most.
    if (start > length - 1) start = length - 1;
    // Widened before negating, since the lowest int32 has no positive counterpart. On an empty
    // array start is -1 by now, which gives count 0.
    const int64_t wanted = -int64_t(count);
    return {start, start < 0 ? 0 : int32_t(wanted > start ? start + 1 : wanted), -1};
}

} // namespace

void F_Method(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (argc < 2) return;
    const RValue& context = args[0];
    ZBObjectBase* bound = nullptr;
    const uint32_t contextKind = Value_Kind(&context);
    if (contextKind == VALUE_OBJECT) {
        // An object value without an object binds nothing.
        bound = context.obj;
    } else if (contextKind != VALUE_UNDEFINED) {
        const int32_t id = Arg_GetInt32(args, 0);
        // An id that stands for several instances binds only the first one.
        bound = WithTarget(id, self, other);
        if (bound == nullptr && id != kNoInstanceContext) {
            RaiseScriptError("Unable to find instance for id %d", id);
            return;
        }
    }
    const RValue& function = args[1];
    if (Value_Kind(&function) == VALUE_OBJECT) {
        if (!IsMethodObject(&function)) return;
        CScriptRef* source = static_cast<CScriptRef*>(function.obj);
        CScript* script = ScriptOfMethod(source);
        // A function without a script, such as a built-in, comes back as the same object, without
        // the binding.
        if (script == nullptr) return Value_AssignObject(&result, source);
        // A new method over the same script, so the source keeps its own binding. Without a
        // context the new one is unbound, even if the source was bound.
        CScriptRef* method = NewScriptMethod(result, script);
        if (bound != nullptr) Bind(method, bound);
        return;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    // Only unbound requests may use the cache: binding a shared method would change it for
    // everyone holding it.
    if (bound == nullptr) {
        if (auto* hit = UnboundMethods().Find(id)) return Value_AssignObject(&result, hit->value);
    }
    CScriptRef* method = MethodOfId(result, id);
    if (method == nullptr) return;
    if (bound != nullptr) return Bind(method, bound);
    UnboundMethods().Insert(id, method);
    // The map holds bare pointers; being a root is what keeps the method alive while no script
    // value refers to it.
    GC_AddToRootContainer(method);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RaiseScriptError("method_call : wrong number of arguments");
        return;
    }
    if (argc < 2) {
        Method_CallValue(self, other, result, 0, args[0], nullptr);
        return;
    }
    if (Value_Kind(&args[1]) != VALUE_ARRAY) {
        RaiseScriptError("method_call : argument 1 must be an array");
        return;
    }
    RefArray* array = args[1].arr;
    const int32_t length = array != nullptr ? array->length : 0;
    const ArgumentRange range = MethodCallRange(length, argc, args);
    // The pointers lead to the array's own elements, so no value is copied. An empty range
    // allocates nothing and passes null.
    RValue** argv = range.count > 0 ? static_cast<RValue**>(MEM_ALLOC(sizeof(RValue*) * size_t(range.count))) : nullptr;
    for (int32_t i = 0; i < range.count; ++i) argv[i] = &array->items[range.start + i * range.step];
    Method_CallValue(self, other, result, range.count, args[0], argv);
    MEM_FREE(argv);
}

int32_t Method_GetFunctionIndex(const RValue* value)
{
    if (!IsMethodObject(value)) return -1;
    const CScriptRef* method = static_cast<const CScriptRef*>(value->obj);
    if (method->m_script != nullptr || method->m_compiledFunction != nullptr) {
        for (int32_t i = g_ScriptCount - 1; i >= 0; --i) {
            const CScript* script = g_ScriptTable[i];
            if (script == nullptr) continue;
            // The script's own form decides what to compare, matching the field that
            // NewScriptMethod set.
            const bool matches = script->m_compiledEntry == nullptr
                                     ? script == method->m_script
                                     : Compiled_AsScript(script->m_compiledEntry->code) == method->m_compiledFunction;
            if (matches) return kScriptIdBase + i;
        }
        return -1;
    }
    if (method->m_nativeHandler == nullptr) return -1;
    // Searched from the top, so the id may differ from the one the method was made from: if
    // entries 10 and 12 share a handler, both give 12.
    for (int32_t i = g_BuiltinFunctionCount - 1; i >= 0; --i)
        if (g_BuiltinFunctions[i].handler == method->m_nativeHandler) return i;
    return -1;
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!JS_IsCallable(&args[0])) return;
    // A callable that matches no script or built-in gives a script reference of -1.
    Value_AssignRef(&result, REFTYPE_SCRIPT, Method_GetFunctionIndex(&args[0]));
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!JS_IsCallable(&args[0])) return;
    const RValue& bound = static_cast<const CScriptRef*>(args[0].obj)->m_boundSelf;
    if (Value_Kind(&bound) != VALUE_OBJECT || bound.obj == nullptr) return;
    // Instances are handed out as a reference by id, other objects as the object itself.
    if (bound.obj->m_kind == OBJECT_KIND_INSTANCE) return Value_AssignRef(&result, REFTYPE_INSTANCE, static_cast<CInstance*>(bound.obj)->i_id);
    Value_AssignObject(&result, bound.obj);
}

void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (argc != 1) {
        RaiseScriptError("incorrect number of arguments to weak_ref_create");
        return;
    }
    ZBObjectBase* target = nullptr;
    if (Value_Kind(&args[0]) == VALUE_OBJECT) target = args[0].obj;
    else target = WithTarget(Arg_GetInt32(args, 0), self, other);
    if (target == nullptr) {
        RaiseScriptError("invalid argument passed to weak_ref_create");
        return;
    }
    CWeakRef* weakRef = new CWeakRef;
    weakRef->SetTarget(target);
    // The link runs both ways: the reference points at the target, and the target knows the
    // reference. A null m_target is what the alive tests take for a dead target.
    target->AddWeakRef(weakRef);
    Value_AssignObject(&result, weakRef);
}

namespace {

const CWeakRef* AsWeakRef(const RValue* v)
{
    if (Value_Kind(v) != VALUE_OBJECT || v->obj == nullptr || v->obj->m_kind != OBJECT_KIND_WEAKREF) return nullptr;
    return static_cast<const CWeakRef*>(v->obj);
}

} // namespace

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        RaiseScriptError("incorrect number of arguments to weak_ref_alive");
        return;
    }
    // Any other value leaves the result untouched, which is not the same as false.
    if (const CWeakRef* weakRef = AsWeakRef(&args[0])) Value_AssignBool(&result, weakRef->m_target != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        RaiseScriptError("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (Value_Kind(&args[0]) != VALUE_ARRAY) {
        RaiseScriptError("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefArray* array = args[0].arr;
    if (array == nullptr || array->items == nullptr) {
        RaiseScriptError("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int32_t length = array->length;
    int32_t offset = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    // 64 bits wide, so that adding a negative offset to a very low count can't overflow.
    int64_t count = argc > 2 ? Arg_GetInt32(args, 2) : length;
    if (offset < 0) {
        // The part of the window before the array is cut off: offset -2 with count 5 checks
        // elements 0 to 2.
        count += offset;
        offset = 0;
    }
    if (offset >= length || count <= 0) return;
    if (count > length - offset) count = length - offset;
    bool alive = false;
    bool allWeak = true;
    // Runs to the end even after a live target is found, because one element that is no weak
    // reference leaves the result unset.
    for (int32_t i = offset; i < offset + count; ++i) {
        const CWeakRef* weakRef = AsWeakRef(&array->items[i]);
        if (weakRef == nullptr) allWeak = false;
        else alive = alive || weakRef->m_target != nullptr;
    }
    if (allWeak) Value_AssignBool(&result, alive);
}

// Deletes the map, not the methods in it; the next lookup starts an empty one. Entries kept after
// the scripts change would answer an id with a method of the earlier script.
void Method_ForgetUnboundCache()
{
    delete s_unboundMethods;
    s_unboundMethods = nullptr;
}
