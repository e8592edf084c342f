/*
 * Keeps one thrown value in a global slot and moves it to whoever can take it: an interpreter
 * frame with a try record, a C++ catch, or the runtime error report. Throwing paths store the
 * value with SetPending first and then call Exception_Dispatch, which takes no argument and reads
 * the slot. Try records form a stack linked through `outer`, whose head this code reads and writes
 * through g_InterpreterHooks.
 */
#include "code/Code_Exception.h"

#include <cstring>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Interpreter.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "platform/MemoryManager.h"

RValue g_PendingException = {{0}, 0, VALUE_UNDEFINED};
bool g_ExceptionPending = false;
bool g_ExceptionUnwinding = false;

namespace {

constexpr uint32_t kRuntimeMemberFlags = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

bool IsObjectOfClass(const RValue& v, const char* name)
{
    return Value_Kind(&v) == VALUE_OBJECT && v.obj != nullptr && v.obj->m_class != nullptr && std::strcmp(v.obj->m_class, name) == 0;
}

void SetPending(const RValue& value)
{
    // Copied before the slot is freed, so a `value` that refers to g_PendingException itself
    // survives. The assignment then hands the copy's count to the slot, which is why `copy` is not
    // freed.
    RValue copy;
    Value_CopyConstruct(&copy, &value);
    Value_Free(&g_PendingException);
    g_PendingException = copy;
    g_ExceptionPending = true;
}

// The text a value shows in the no-handler message; false when it has none.
bool ValueTextOf(const RValue& value, std::string* text)
{
    RValue converted;
    Value_InitUnset(&converted);
    const bool done = JS_ToString(&converted, &value) == JS_STATUS_DONE && Value_Kind(&converted) == VALUE_STRING && converted.str != nullptr &&
                      converted.str->text != nullptr;
    if (done) *text = converted.str->text;
    Value_Free(&converted);
    return done;
}

// An error object without a text form (JS_ThrowError's has no prototype)
// still names its message, so that a failed `new` or instanceof outside a
// try region is reported instead of lost.
bool MessageOf(const RValue& value, std::string* text)
{
    if (Value_Kind(&value) != VALUE_OBJECT || value.obj == nullptr) return false;
    const RValue* message = value.obj->FindMember("message");
    if (message == nullptr || Value_Kind(message) != VALUE_STRING) return false;
    *text = Value_GetStringText(message);
    return true;
}

bool ReadTryHead(TryRecord** head)
{
    // True also proves that g_InterpreterHooks is set, which the callers rely on when they use its
    // other entries untested.
    return g_InterpreterHooks != nullptr && g_InterpreterHooks->readTryHead != nullptr && g_InterpreterHooks->readTryHead(head);
}

} // namespace

void Exception_Dispatch()
{
    // When a script handler takes the value, control comes back to the thrower, so code after a
    // dispatch must expect to keep running.
    if (g_InterpreterHooks != nullptr && g_InterpreterHooks->unwindToHandler != nullptr && g_InterpreterHooks->unwindToHandler()) return;
    g_ExceptionUnwinding = false;
    const RValue& pending = g_PendingException;
    if (IsObjectOfClass(pending, "ZBQNLException")) throw ZBQNLException(pending);
    std::string text;
    if (!ValueTextOf(pending, &text) && !MessageOf(pending, &text)) return;
    const RValue* callstack = Value_Kind(&pending) == VALUE_OBJECT && pending.obj != nullptr ? pending.obj->FindMember("callstack") : nullptr;
    if (callstack != nullptr && Value_Kind(callstack) != VALUE_UNSET) {
        std::string stackText;
        ValueTextOf(*callstack, &stackText);
        RaiseScriptError("Unable to find a handler for exception %s\n%s\n", text.c_str(), stackText.c_str());
    } else {
        RaiseScriptError("Unable to find a handler for exception %s\n", text.c_str());
    }
}

void Exception_Raise(const RValue& value)
{
    SetPending(value);
    Exception_Dispatch();
}

void JS_ThrowError(const char* message)
{
    RValue error;
    Struct_New(&error);
    ZBObjectBase* object = error.obj;
    object->m_class = "Error";
    object->m_prototype = nullptr; // the error prototype: none is made
    // Nothing else refers to the new struct while the allocations below can collect. The root is
    // popped before the dispatch, which may leave by a C++ exception and skip a later pop.
    GC_PushRoot(object);
    object->SetMemberString("message", message, VALUE_FLAGS_ALL);
    object->SetMemberString("name", "ReferenceError", VALUE_FLAGS_ALL);
    object->SetMemberString("callstack", "", VALUE_FLAGS_ALL);

    ZBObjectBase* constructorHolder = ObjectBase_Allocate(g_StructMemberCapacity, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    constructorHolder->SetMemberObject("constructor", object, kRuntimeMemberFlags);
    constructorHolder->m_prototype = Struct_CreatePrototype();
    GC_WriteBarrier(constructorHolder, constructorHolder->m_prototype);
    object->SetSlotObject(0, constructorHolder, kRuntimeMemberFlags);
    GC_PopRoot();

    SetPending(error);
    Exception_Dispatch();
}

void F_TryHook(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    TryRecord* head = nullptr;
    if (!ReadTryHead(&head)) return;
    // Filled before it is made: the interpreter raises for offsets it refuses.
    TryRecord filled{};
    // Nested tries chain here: hooking A and then B leaves B as head with B.outer = A, and
    // unhooking B makes A the head again.
    filled.outer = head;
    filled.self = self;
    filled.other = other;
    filled.catchOffset = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    filled.finallyOffset = argc > 1 ? Arg_GetInt32(args, 1) : -1;
    if (!g_InterpreterHooks->fillTryRecord(&filled)) return;
    TryRecord* record = static_cast<TryRecord*>(MEM_ALLOC(sizeof(TryRecord)));
    *record = filled;
    g_InterpreterHooks->writeTryHead(record);
}

void F_TryUnhook(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    TryRecord* record = nullptr;
    if (!ReadTryHead(&record) || record == nullptr) return;
    g_InterpreterHooks->setSelfOther(record->self, record->other);
    g_InterpreterHooks->writeTryHead(record->outer);
    MEM_FREE(record);
}

void F_Throw(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // A plain, uncounted copy of the argument, so it is not freed here; SetPending takes the
    // counted one. Without an argument, undefined is thrown.
    RValue value = {{0}, 0, VALUE_UNDEFINED};
    if (argc > 0) value = args[0];
    SetPending(value);
    Exception_Dispatch();
}

void F_FinishCatch(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // Clears the flag but not the value, which stays in the slot until the next SetPending frees
    // it; a following F_FinishFinally then has nothing to pass on.
    g_ExceptionPending = false;
    if (g_InterpreterHooks != nullptr && g_InterpreterHooks->clearCatch != nullptr) g_InterpreterHooks->clearCatch();
}

void F_FinishFinally(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Nothing pending means the finally block ends normally. Otherwise the exception was only
    // passing through and is dispatched again, to the next handler out.
    if (!g_ExceptionPending) return;
    Exception_Dispatch();
    Value_Assign(&result, &g_PendingException);
}
