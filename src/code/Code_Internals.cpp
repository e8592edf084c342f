/*
 * Implements the built-ins behind `this`, `other`, literals, `new`, typeof, instanceof and
 * static-object linking, and registers them by name in the built-in table. Handlers free what
 * `result` held before they overwrite it. Objects under construction, or whose code is about to
 * run, are held by a GCRootGuard, and object pointers stored directly into another object are
 * followed by a GC write barrier. For `new`, the struct is linked to the constructor's static
 * object before the constructor body runs; that body can then relink it through F_SetStatic.
 */
#include "code/Code_Internals.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Exception.h"
#include "code/Code_Function.h"
#include "code/Code_Interpreter.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/Code_VariableSlots.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

ZBObjectBase* g_GlobalScope = nullptr;

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;

// A null `object` is allowed and gives a value of object kind with a null pointer, as F_NullObject
// does, so readers must test the pointer as well as the kind.
void SetObject(RValue& result, ZBObjectBase* object)
{
    Value_Free(&result);
    Value_InitObject(&result, object);
    result.flags = 0;
}

void SetKind(RValue& result, uint32_t kind)
{
    // The payload is zeroed as well, so the pointer just freed does not linger in the value.
    Value_Free(&result);
    result.payload = 0;
    result.flags = 0;
    result.kind = kind;
}

// The array record's owner token is none while a literal fills it.
class NoOwnerScope {
public:
    // The destructor restores the token even when storing an element leaves by an exception.
    NoOwnerScope() : m_saved(g_ArrayOwner) { g_ArrayOwner = 0; }
    ~NoOwnerScope() { g_ArrayOwner = m_saved; }
    NoOwnerScope(const NoOwnerScope&) = delete;
    NoOwnerScope& operator=(const NoOwnerScope&) = delete;

private:
    int64_t m_saved;
};

// Does not count the reference it creates: F_NewQNLArray raises refCount itself, while
// Array_CreateFromValues hands the value out without doing so.
RValue NewArrayValue(RefArray* record)
{
    RValue array;
    array.arr = record;
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    return array;
}

// The constructor a `new` names by script id: the global variable named
// after the script, made from the id on first use.
const RValue* ConstructorOfScript(int32_t id, RValue* made, CInstance* self, CInstance* other)
{
    // The returned pointer refers either to a slot of the global object or to the caller's `made`,
    // so `made` must outlive its use. The first lookup only searches; the slot is added when there
    // is a method to store in it, and an unset global counts as missing.
    const char* name = Script_GetName(id);
    const int32_t slot = Variable_FindSlotOrBuiltin(name);
    if (g_GlobalObject != nullptr && slot >= 0) {
        const RValue* global = g_GlobalObject->FindSlot(slot);
        if (global != nullptr && Value_Kind(global) != VALUE_UNSET) return global;
    }
    Method_MakeFromId(made, id, self, other);
    if (g_GlobalObject == nullptr) return made;
    // Stored under the script's name, so the next `new` of the same script returns from the lookup
    // above instead of making another method.
    return g_GlobalObject->SetSlotValue(Variable_FindOrAddSlot(name), made, 0);
}

void F_This(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) { SetObject(result, AsObject(self)); }
void F_Other(RValue& result, CInstance*, CInstance* other, int32_t, RValue*) { SetObject(result, AsObject(other)); }
void F_Global(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObject(result, g_GlobalObject); }
void F_GlobalScope(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObject(result, g_GlobalScope); }
void F_Null(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetKind(result, VALUE_NULL); }
void F_NullObject(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObject(result, nullptr); }

// The text is passed as an argument to "%s", so a percent sign in it is printed and not read as a
// format.
void F_Print(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_DebugConsole.Output("%s", Arg_GetString(args, 0)); }
void F_Fail(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { RaiseScriptErrorText(Arg_GetString(args, 0)); }

void F_Delete(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Changes the caller's argument in place: whoever reads or frees the array afterwards finds
    // undefined and not a released pointer.
    if (argc > 0) {
        Value_Free(&args[0]);
        args[0].payload = 0;
        args[0].kind = VALUE_UNDEFINED;
    }
    SetKind(result, VALUE_UNDEFINED);
}

void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    SetObject(result, Target_FirstInstance(self, other, Arg_GetInt32(args, 0)));
}

void F_NewObject(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_Free(&result);
    Struct_New(&result);
    ZBObjectBase* object = result.obj;
    GCRootGuard root(object);
    // Arguments come as name, value pairs. A last name without a value is ignored: with argc 5 the
    // loop takes i = 0 and 2, and args[4] is not read.
    for (int32_t i = 0; i + 1 < argc; i += 2) {
        RValue* member = Object_GetOrAddSlot(object, Variable_FindOrAddSlot(Value_GetStringText(&args[i])));
        Value_Assign(member, &args[i + 1]);
        member->flags = VALUE_FLAGS_ALL;
    }
}

void F_NewProperty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ZBObjectBase* accessor = ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_ACCESSOR);
    // Slot 0 the getter (argument 1), slot 1 the setter (argument 0).
    for (int32_t slot = 0; slot < 2; ++slot) {
        const int32_t argument = 1 - slot;
        RValue* part = Object_GetOrAddSlot(accessor, slot);
        // Both slots are always filled, with a null part for a missing or non-object argument.
        // With argc 1, slot 0 asks for argument 1 and gets null, and slot 1 takes args[0].
        part->obj = argument < argc && Value_Kind(&args[argument]) == VALUE_OBJECT ? args[argument].obj : nullptr;
        part->flags = 0;
        part->kind = VALUE_ACCESSOR;
        if (part->obj != nullptr) GC_WriteBarrier(accessor, part->obj);
    }
    SetObject(result, accessor);
}

// The static object of the code the interpreter runs, made when missing
// and then also kept by the script at the code's index.
ZBObjectBase* RunningStaticObject()
{
    CCode* code = g_InterpreterHooks != nullptr && g_InterpreterHooks->runningCode != nullptr ? g_InterpreterHooks->runningCode() : nullptr;
    if (code == nullptr) return nullptr;
    if (code->m_staticObject == nullptr) {
        // Code and script must share one static object, so it is created here once and the same
        // pointer is stored in both. Without a script at that index, only the code keeps it.
        code->m_staticObject = Method_NewStaticObject();
        code->m_staticObject->m_class = code->m_name;
        if (CScript* script = Script_GetByIndex(code->m_codeIndex)) script->m_staticObject = code->m_staticObject;
    }
    return code->m_staticObject;
}

void F_CopyStatic(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    ZBObjectBase* running = RunningStaticObject();
    if (running == nullptr) return;
    int32_t id = Arg_GetInt32(args, 0);
    // Accepts a callable id or a plain script index: 100007 becomes 7, and 7 stays 7.
    if (id >= kScriptIdBase) id -= kScriptIdBase;
    CScript* parent = Script_GetByIndex(id);
    if (parent == nullptr || parent->m_code == nullptr) return;
    // Chains the running code's statics to the parent's. The parent's static object is taken as it
    // stands; unlike the running one, it is not made here.
    running->m_prototype = parent->m_code->m_staticObject;
    GC_WriteBarrier(running, running->m_prototype);
}

void F_SetStatic(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    ZBObjectBase* running = RunningStaticObject();
    if (running == nullptr || self == nullptr) return;
    // Replaces whatever prototype the struct had, so when several constructors run on one struct,
    // the last to call this decides it.
    AsObject(self)->m_prototype = running;
    GC_WriteBarrier(AsObject(self), running);
}

} // namespace

// ---- construction ----------------------------------------------------------

void F_NewQNLObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // The struct is made before any check, so each early exit below leaves an empty struct in
    // `result`; without arguments that is the whole answer.
    Value_Free(&result);
    Struct_New(&result);
    if (argc == 0) return;
    ZBObjectBase* object = result.obj;

    const RValue* constructor = &args[0];
    // Declared at function level because `constructor` may point to it until the method has been
    // read.
    RValue made;
    if (Value_Kind(constructor) == VALUE_UNSET) {
        JS_ThrowError("Trying to find a constructor which does not exist");
        return;
    }
    if (Value_Kind(constructor) != VALUE_OBJECT) {
        // A value that is not an object is read as a callable id. Only ids from 100000 up that
        // name an existing script are resolved; any other value goes on unchanged.
        const int32_t id = Arg_GetInt32(args, 0);
        if (id >= kScriptIdBase && Script_Exists(id)) constructor = ConstructorOfScript(id, &made, self, other);
    }
    CScriptRef* method = Method_FromValue(*constructor);
    if (method == nullptr) {
        RaiseScriptError("Trying to construct something that isn't a function");
        // RaiseScriptError returns while errors are suppressed, and `method` is null from here on.
        return;
    }
    if ((method->m_flags & OBJECT_FLAG_CONSTRUCTOR) == 0) RaiseScriptError("target function for 'new' must be a constructor");

    // Linked before the constructor is called, so its body can already reach the static members
    // through the struct.
    object->m_prototype = method->m_staticObject;
    GC_WriteBarrier(object, method->m_staticObject);
    GCRootGuard root(object);
    ZBObjectBase* bound = Method_GetBoundSelf(method);
    // Inside the constructor, `other` is the struct the method is bound to, or the caller's self
    // when it is bound to none.
    CInstance* callOther = bound != nullptr ? AsInstance(bound) : self;
    if (method->m_script != nullptr) {
        object->m_class = method->m_script->m_name;
        if (method->m_staticObject != nullptr) method->m_staticObject->m_class = method->m_script->m_name;
    }

    const int32_t count = argc - 1;
    // Holds pointers to the arguments after the constructor: argc 3 gives count 2, with argv[0] =
    // &args[1] and argv[1] = &args[2]. One entry is allocated even for count 0, so the size is
    // never zero.
    RValue** argv = static_cast<RValue**>(MEM_ALLOC(sizeof(RValue*) * static_cast<size_t>(count > 0 ? count : 1)));
    // Frees the pointer array also when the constructor throws.
    struct FreeOnExit {
        RValue** p;
        ~FreeOnExit() { MEM_FREE(p); }
    } release{argv};
    for (int32_t i = 0; i < count; ++i) argv[i] = &args[i + 1];

    // The constructor's own return value lands here and is dropped; `new` answers with the struct
    // already in `result`.
    RValue discarded = {{0}, 0, VALUE_UNDEFINED};
    NewCallScope counter;
    if (method->m_compiledFunction != nullptr) {
        method->m_compiledFunction(AsInstance(object), callOther, discarded, count, argv);
    } else {
        // This path needs the values in one contiguous array, whereas a compiled function takes
        // the pointers. Counted copies keep the callee from changing the caller's arguments.
        std::vector<RValue> copies(size_t(count > 0 ? count : 1));
        for (int32_t i = 0; i < count; ++i) Value_CopyConstruct(&copies[size_t(i)], argv[i]);
        // The constructor may raise.
        const CValueRelease release(copies.data(), count);
        Method_CallFunctionObject(AsInstance(object), callOther, discarded, method, count, copies.data());
    }
    Value_Free(&discarded);
}

void F_NewQNLArray(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RValue array = NewArrayValue(Array_CreateEmpty());
    {
        NoOwnerScope owner;
        GCRootGuard root(AsObject(self));
        // From the last to the first, so the record is sized once.
        for (int32_t i = argc - 1; i >= 0; --i) Array_StoreElement(&array, &args[i], self, i);
    }
    // Counts the reference that `result` will hold. The old result is released only now, so it is
    // still intact if storing an element raises.
    ++array.arr->refCount;
    Value_Free(&result);
    result = array;
}

// The variadic arguments must be exactly n RValue pointers. They can only be read forwards, so
// elements are stored from index 0 up. `out` is overwritten without being freed and must hold
// nothing that needs release.
void Array_CreateFromValues(RValue* out, CInstance* self, int32_t n, ...)
{
    RValue array = NewArrayValue(Array_CreateEmpty());
    {
        NoOwnerScope owner;
        GCRootGuard root(AsObject(self));
        va_list values;
        va_start(values, n);
        for (int32_t i = 0; i < n; ++i) Array_StoreElement(&array, va_arg(values, RValue*), self, i);
        va_end(values);
    }
    *out = array;
}

void F_New(RValue& result, CInstance*, CInstance* other, int32_t argc, RValue* args)
{
    if (argc >= 1) {
        if (CScriptRef* function = Method_FromValue(args[0]); function != nullptr && function->m_constructor != nullptr) {
            GCRootGuard root(function);
            // The function object itself is passed as self and its arguments move up by one: with
            // argc 3 the native constructor sees two, starting at args[1].
            function->m_constructor(result, AsInstance(function), other, argc - 1, args + 1);
            return;
        }
    }
    const RValue none = {{0}, 0, VALUE_UNSET};
    const RValue& target = argc >= 1 ? args[0] : none;
    // From here on only the message is chosen. A method is also an object value, so it must be
    // tested first: a method without a constructor, a plain struct and a number each get their own
    // text.
    if (Value_Kind(&target) == VALUE_UNSET) JS_ThrowError("Trying to find a constructor which does not exist");
    else if (Method_FromValue(target) != nullptr) RaiseScriptError("Trying to construct something that does not have a constructor");
    else if (Value_Kind(&target) == VALUE_OBJECT && target.obj != nullptr) RaiseScriptError("Trying to construct something that isn't a function");
    else RaiseScriptError("Trying to construct something which isn't an object");
}

// ---- types -------------------------------------------------------------------

void F_TypeOf(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const RValue none = {{0}, 0, VALUE_UNDEFINED};
    const RValue& v = argc > 0 ? args[0] : none;
    const char* name;
    // Methods and structs share the object kind and are told apart by Method_FromValue. Null
    // answers "object", as in JavaScript, and kinds not listed, arrays among them, answer
    // "[[unknown]]".
    switch (Value_Kind(&v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: name = "number"; break;
    case VALUE_STRING: name = "string"; break;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: name = "undefined"; break;
    case VALUE_OBJECT: name = Method_FromValue(v) != nullptr ? "function" : "object"; break;
    case VALUE_NULL: name = "object"; break;
    case VALUE_BOOL: name = "boolean"; break;
    default: name = "[[unknown]]"; break;
    }
    Value_SetStringCopy(&result, name);
}

void F_InstanceOf(RValue& result, CInstance*, CInstance* other, int32_t argc, RValue* args)
{
    const RValue none = {{0}, 0, VALUE_UNSET};
    // The right-hand side comes first: `a instanceof b` arrives as args[0] = b and args[1] = a.
    const RValue& rhs = argc > 0 ? args[0] : none;
    const RValue& lhs = argc > 1 ? args[1] : none;
    if (Value_Kind(&lhs) == VALUE_UNSET) {
        JS_ThrowError("lhs of instanceof does not exist");
        // JS_ThrowError comes back when a script handler takes the error, so the function has to
        // stop here itself.
        return;
    }
    if (Value_Kind(&rhs) == VALUE_UNSET) {
        JS_ThrowError("rhs of instanceof does not exist");
        return;
    }
    Value_Free(&result);
    // False is stored before the remaining checks, so it stays the answer whenever one of them
    // reports an error and returns. A null right-hand object gives false without an error.
    Value_InitBool(&result, false);
    result.flags = 0;
    if (Value_Kind(&rhs) != VALUE_OBJECT) {
        RaiseScriptError("Trying to look for instances of something which isn't an object");
        return;
    }
    if (rhs.obj == nullptr) return;
    CScriptRef* function = Method_FromValue(rhs);
    if (function == nullptr) {
        RaiseScriptError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    if (function->m_instanceTest == nullptr) {
        RaiseScriptError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    // The test answers 1 for an instance and 2 when the left side is not an object; other values
    // mean false.
    const int32_t answer = function->m_instanceTest(function, &lhs, other, argc);
    if (answer == 2) RaiseScriptError("Left-hand side of instanceof is not an object");
    else result.real = answer == 1 ? 1.0 : 0.0;
}

// Resolves just the two targets -1 and -2; for any other number @@GetInstance@@ answers a null
// object.
ZBObjectBase* Target_FirstInstance(CInstance* self, CInstance* other, int32_t target)
{
    if (target == kTargetSelf) return AsObject(self);
    if (target == kTargetOther) return AsObject(other);
    return nullptr;
}

// ---- registration -------------------------------------------------------------

void Function_AddInternals()
{
    // The last column sets how far Function_CallHandler pads a short call with undefined. F_Print
    // and F_Fail read args[0] without looking at argc, so their rows need the 1; handlers that
    // read arguments under a 0 row must check argc themselves.
    static constexpr struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kInternals[] = {
        {"@@NewQNLObject@@", F_NewQNLObject, 0},
        {"@@NewQNLArray@@", F_NewQNLArray, 0},
        {"@@This@@", F_This, 0},
        {"@@Global@@", F_Global, 0},
        {"@@try_hook@@", F_TryHook, 2},
        {"@@try_unhook@@", F_TryUnhook, 0},
        {"@@throw@@", F_Throw, 1},
        {"@@finish_catch@@", F_FinishCatch, 0},
        {"@@finish_finally@@", F_FinishFinally, 0},
        {"$PRINT", F_Print, 1},
        {"$FAIL", F_Fail, 1},
        {"$ERROR", F_Fail, 1},
        {"ERROR", F_Fail, 1},
        {"testFailed", F_Fail, 1},
        {"@@typeof@@", F_TypeOf, 1},
        {"@@new@@", F_New, 1},
        {"@@delete@@", F_Delete, 1},
        {"exception_unhandled_handler", F_ExceptionUnhandledHandler, 1},
        {"@@instanceof@@", F_InstanceOf, 2},
        {"@@Null@@", F_Null, 0},
        {"@@NullObject@@", F_NullObject, 0},
        {"@@Other@@", F_Other, 0},
        {"@@GetInstance@@", F_GetInstance, 1},
        {"@@GlobalScope@@", F_GlobalScope, 0},
        {"@@NewObject@@", F_NewObject, 0},
        {"@@NewProperty@@", F_NewProperty, 0},
        {"@@CopyStatic@@", F_CopyStatic, 1},
        {"@@SetStatic@@", F_SetStatic, 0},
    };
    // Indexes follow the order of the rows, so a row inserted in the middle shifts the index of
    // each row after it.
    for (const auto& row : kInternals) Function_Add(row.name, row.handler, row.argc, false);
}
