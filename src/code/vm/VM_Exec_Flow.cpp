// Control-flow, with and call opcodes: branches, the with block
// (pushenv/popenv), calls of built-ins, bytecode scripts and method values,
// and leaving a function (ret, exit).
//
// With records on the value stack, 8-byte words from the top:
//   single form {0, saved other, saved self}: the body runs once;
//   list form {-1, cursor, list, saved other, saved self}: the list (from the
//   memory manager) holds a null end marker in entry 0 and the instances
//   still to run before the cursor.
#include <cstring>
#include "debug/Profiler.h"

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Exception.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_WithLoop.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_Native.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"

uint32_t g_VMBranchCount = 0;

namespace {




// Where a call's result goes: the deepest argument slot, or a new entry when
// there were no arguments.
uint8_t* ResultSlot(uint8_t* args, int32_t n) { return n > 0 ? args + VM_VALUE_BYTES * (n - 1) : args - VM_VALUE_BYTES; }

// Native callees take their arguments as an array of values, but the stack
// may hold them at a 4-byte offset. Such a run is copied aside for the call
// and back after it, also when the callee raises, since a callee may change
// or take over what it was given.
class CAlignedArguments {
public:
    CAlignedArguments(uint8_t* at, int32_t n) : m_at(at), m_n(n), m_values(reinterpret_cast<RValue*>(at))
    {
        if (n <= 0 || reinterpret_cast<uintptr_t>(at) % alignof(RValue) == 0) return;
        m_copy = static_cast<RValue*>(MemoryManager_AllocArray(size_t(n), sizeof(RValue)));
        std::memcpy(static_cast<void*>(m_copy), at, size_t(n) * sizeof(RValue));
        m_values = m_copy;
    }
    ~CAlignedArguments()
    {
        if (m_copy == nullptr) return;
        std::memcpy(m_at, static_cast<const void*>(m_copy), size_t(m_n) * sizeof(RValue));
        MemoryManager_FreePtr(m_copy);
    }
    CAlignedArguments(const CAlignedArguments&) = delete;
    CAlignedArguments& operator=(const CAlignedArguments&) = delete;
    RValue* Values() const { return m_values; }

private:
    uint8_t* m_at;
    int32_t m_n;
    RValue* m_values;
    RValue* m_copy = nullptr;
};

void JumpTo(VMContext* context, int32_t target)
{
    context->pc = target;
    context->nextHandler = context->buffer->m_offsetMap[target / 4];
}

void JumpBranch(VMContext* context, uint32_t word) { JumpTo(context, VM_BranchTarget(context->currentInstruction, word)); }

void CountBranch()
{
    if ((++g_VMBranchCount & 0xFFF) == 0) VM_BranchTick();
}

} // namespace

// ---- branches -----------------------------------------------------------------

uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    CountBranch();
    JumpBranch(context, word);
    return sp;
}

uint8_t* VM_DoBranchTrue(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    CountBranch();
    if (VMStack_Read<int32_t>(sp) != 0) JumpBranch(context, word);
    return sp + 4;
}

uint8_t* VM_DoBranchFalse(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    CountBranch();
    if (VMStack_Read<int32_t>(sp) == 0) JumpBranch(context, word);
    return sp + 4;
}

// ---- with ----------------------------------------------------------------------

namespace {

uint8_t* PushWord(uint8_t* sp, int64_t word) { return VMStack_Push<int64_t>(sp, word); }

uint8_t* PushSingleRecord(uint8_t* sp, ZBObjectBase* savedSelf, ZBObjectBase* savedOther)
{
    sp = PushWord(sp, reinterpret_cast<int64_t>(savedSelf));
    sp = PushWord(sp, reinterpret_cast<int64_t>(savedOther));
    return PushWord(sp, 0);
}

uint8_t* SkipBlock(uint8_t* sp, uint32_t word, VMContext* context)
{
    sp = PushSingleRecord(sp, context->self, context->other);
    JumpBranch(context, word);
    return sp;
}

// Runs the block for the targets a with-loop record collected.
uint8_t* EnterLoop(uint8_t* sp, uint32_t word, VMContext* context, WithLoopRecord& record, int32_t count, CInstance* self, CInstance* other)
{
    ZBObjectBase* savedSelf = reinterpret_cast<ZBObjectBase*>(record.savedSelf);
    ZBObjectBase* savedOther = reinterpret_cast<ZBObjectBase*>(record.savedOther);
    if (count <= 0) {
        MEM_FREE(record.list);
        return SkipBlock(sp, word, context);
    }
    context->self = reinterpret_cast<ZBObjectBase*>(self);
    context->other = reinterpret_cast<ZBObjectBase*>(other);
    if (record.list == nullptr || record.cursor == record.list + 1) {
        MEM_FREE(record.list);
        return PushSingleRecord(sp, savedSelf, savedOther);
    }
    sp = PushWord(sp, reinterpret_cast<int64_t>(savedSelf));
    sp = PushWord(sp, reinterpret_cast<int64_t>(savedOther));
    sp = PushWord(sp, reinterpret_cast<int64_t>(record.list));
    sp = PushWord(sp, reinterpret_cast<int64_t>(record.cursor));
    return PushWord(sp, VM_WITH_LIST_MARKER);
}

uint8_t* WithTarget(uint8_t* sp, uint32_t word, VMContext* context, int32_t target)
{
    switch (target) {
    case VM_TARGET_GLOBAL: VM_RaiseFatal(context, "Cannot use global in with statement"); return sp;
    case VM_TARGET_LOCAL: VM_RaiseFatal(context, "Cannot use local in with statement"); return sp;
    case VM_TARGET_NOONE: return SkipBlock(sp, word, context);
    case VM_TARGET_BUILTIN: target = VM_TARGET_SELF; break;
    default: break;
    }
    RValue value;
    Value_InitReal(&value, double(target));
    WithLoopRecord record;
    CInstance* self = AsInstance(context->self);
    CInstance* other = AsInstance(context->other);
    const int32_t count = WithLoop_Begin(&record, &self, &other, &value);
    return EnterLoop(sp, word, context, record, count, self, other);
}

uint8_t* WithObject(uint8_t* sp, VMContext* context, ZBObjectBase* object)
{
    sp = PushSingleRecord(sp, context->self, context->other);
    context->other = context->self;
    context->self = object;
    return sp;
}

} // namespace

uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    if ((word & VM_PUSHENV_STRUCT) != 0) {
        RValue value;
        std::memcpy(&value, sp, sizeof value);
        sp += VM_VALUE_BYTES;
        if (Value_Kind(&value) != VALUE_OBJECT || value.obj == nullptr) {
            Value_Free(&value);
            VM_RaiseFatal(context, "FOo");
            return sp;
        }
        return WithObject(sp, context, value.obj);
    }
    int32_t target = VMStack_Read<int32_t>(sp);
    sp += 4;
    if (target == VM_TARGET_STACK) {
        if (!VMStack_Holds(context, sp, VM_VALUE_BYTES)) {
            VM_RaiseStackUnderflow(context, word);
            return sp;
        }
        RValue value;
        std::memcpy(&value, sp, sizeof value);
        sp += VM_VALUE_BYTES;
        switch (Value_Kind(&value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF: target = Value_ToInt32(&value); break;
        case VALUE_STRING: {
            // A text that is no number raises: the string goes either way.
            const CValueRelease release(&value, 1);
            target = Value_ToInt32(&value);
            break;
        }
        case VALUE_UNDEFINED: return SkipBlock(sp, word, context);
        case VALUE_OBJECT: return WithObject(sp, context, value.obj);
        default:
            Value_Free(&value);
            RaiseScriptError("invalid with reference");
            return SkipBlock(sp, word, context);
        }
    }
    return WithTarget(sp, word, context, target);
}

uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    const int64_t top = VMStack_Read<int64_t>(sp);
    if (top == VM_WITH_LIST_MARKER) {
        if (!VMStack_Holds(context, sp, VM_WITH_LIST_RECORD_BYTES)) {
            VM_RaiseStackUnderflow(context, word);
            return sp;
        }
        auto** cursor = VMStack_Read<CInstance**>(sp + 8);
        auto** list = VMStack_Read<CInstance**>(sp + 16);
        if (VM_TypeByte(word) != 0xF0 && cursor != list) {
            CInstance* next = *--cursor;
            if (next != nullptr) {
                VMStack_Write(sp + 8, cursor);
                context->self = next;
                JumpBranch(context, word);
                return sp;
            }
        }
        MEM_FREE(list);
        sp += 16;
    }
    context->other = VMStack_Read<ZBObjectBase*>(sp + 8);
    context->self = VMStack_Read<ZBObjectBase*>(sp + 16);
    return sp + 24;
}

// ---- calls ------------------------------------------------------------------------

namespace {

// After a built-in or native call: while an exception is being delivered
// the stack is left to the run loop's hand-over; otherwise what the
// arguments own is released and the result takes the deepest one's place
// (the others lie above the top from now on).
uint8_t* FinishNativeCall(uint8_t* args, int32_t n, RValue& result)
{
    if (g_ExceptionUnwinding) {
        Value_Free(&result);
        return args;
    }
    VMStack_ReleaseOwnedValues(args, n);
    uint8_t* at = ResultSlot(args, n);
    std::memcpy(at, &result, sizeof result);
    return at;
}

// Runs a built-in or native method into `result`. The result reaches the
// stack only when the call returns, so one that raises after it set its
// result (max of a text that is no number) lets it go here.
template <typename Call> void CallNative(RValue& result, Call&& call)
{
    try {
        call();
    } catch (...) {
        Value_Free(&result);
        throw;
    }
}

bool IsKnownFunction(int32_t id)
{
    if (id >= 0 && id < g_BuiltinFunctionCount) return true;
    if (id > VM_EXTENSION_ID_BASE) return Extension_GetFunctionName(id - VM_EXTENSION_ID_BASE) != nullptr;
    return id >= VM_SCRIPT_ID_BASE && id < VM_EXTENSION_ID_BASE && Script_Exists(id);
}

uint8_t* CallBuiltin(int32_t index, int32_t n, uint8_t* sp, VMContext* context)
{
    if (index < 0 || index >= g_BuiltinFunctionCount) {
        RaiseScriptError("attempting to call invalid function with script index %d", index);
        return sp;
    }
    BuiltinFunctionEntry* entry = &g_BuiltinFunctions[index];
    RValue result;
    VMStack_SetUndefined(&result);
    g_VMCallArguments = sp;
    {
        CurrentBuiltinScope scope(entry);
        StackFrameGuard frame(entry->name, -1);
        const ProfilerScope profile(PROFILER_BUILTIN, index);
        CAlignedArguments aligned(sp, n);
        CallNative(result,
                   [&] { Function_CallHandler(entry->handler, entry->argc, result, AsInstance(context->self), AsInstance(context->other), n, aligned.Values()); });
    }
    return FinishNativeCall(sp, n, result);
}

// An extension function: the result stays undefined when the id names no
// native function.
uint8_t* CallExtension(int32_t id, int32_t n, uint8_t* sp, VMContext* context)
{
    RValue result;
    VMStack_SetUndefined(&result);
    {
        CAlignedArguments aligned(sp, n);
        CallNative(result,
                   [&] { Extension_CallFunctionById(AsInstance(context->self), AsInstance(context->other), id, n, aligned.Values(), &result); });
    }
    return FinishNativeCall(sp, n, result);
}

uint8_t* CallById(int32_t id, int32_t n, uint8_t* sp, VMContext* context)
{
    if (id < VM_SCRIPT_ID_BASE) return CallBuiltin(id, n, sp, context);
    if (id == VM_SCRIPT_ID_ON_STACK) {
        // The script id is the first of the counted entries.
        if (n < 1) {
            VM_RaiseFatal(context, "DoCall :: Execution Engine type error");
            return sp;
        }
        RValue callee = VMStack_TakeValue(sp);
        const int32_t scriptId = Value_ToInt32(&callee);
        Value_Free(&callee);
        return VM_CallScript(Script_GetByIndex(scriptId - VM_SCRIPT_ID_BASE), n - 1, sp + VM_VALUE_BYTES, context, nullptr);
    }
    if (id <= VM_EXTENSION_ID_BASE) return VM_CallScript(Script_GetByIndex(id - VM_SCRIPT_ID_BASE), n, sp, context, nullptr);
    return CallExtension(id, n, sp, context);
}

// The object a callv self value selects.
ZBObjectBase* SelectedSelf(const RValue& selfValue, VMContext* context)
{
    switch (Value_Kind(&selfValue)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return context->self;
    case VALUE_OBJECT: return selfValue.obj;
    case VALUE_PTR: return VM_ObjectFromPointer(&selfValue);
    case VALUE_REF: {
        CInstance* instance = CInstance::FindById(Value_RefIndex(&selfValue));
        return instance != nullptr ? instance : context->self;
    }
    default: return nullptr;
    }
}

uint8_t* CallMethodScript(CScriptRef* method, int32_t n, uint8_t* args, VMContext* context, ZBObjectBase* self, ZBObjectBase* other)
{
    CCode* code = method->m_script->m_code;
    ZBObjectBase* locals = nullptr;
    const bool makesLocals = code != nullptr && (code->m_flags & CODE_FLAG_NO_LOCALS) == 0;
    if (makesLocals) {
        locals = Locals_Create(code->m_locals);
        if (locals != nullptr && Value_Kind(&method->m_scope) == VALUE_OBJECT && method->m_scope.obj != nullptr) {
            locals->m_prototype = method->m_scope.obj;
            GC_WriteBarrier(locals, method->m_scope.obj);
        }
    }
    uint8_t* sp = VM_CallScript(method->m_script, n, args, context, locals);
    if (code == nullptr || code->m_bytecode == nullptr) return sp;
    // The call owns the locals it was given here, unless the code keeps them
    // for the collector.
    if (locals != nullptr) context->localsBorrowed = (code->m_flags & CODE_FLAG_KEEP_LOCALS) != 0 ? 1 : 0;
    context->self = self;
    context->other = other;
    g_ArrayOwner = reinterpret_cast<int64_t>(self);
    return sp;
}

uint8_t* CallValue(int32_t n, uint8_t* sp, VMContext* context)
{
    if (uint8_t* frame = VM_EnterMethod(context, sp, n)) return frame;
    RValue callee = VMStack_TakeValue(sp);
    RValue selfValue = VMStack_TakeValue(sp + VM_VALUE_BYTES);
    uint8_t* args = sp + 2 * VM_VALUE_BYTES;
    bool fromId = false;
    const uint32_t kind = Value_Kind(&callee);
    const bool isId = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                      (kind == VALUE_REF && Value_RefType(&callee) == REFTYPE_SCRIPT);
    if (isId) {
        const int32_t id = kind == VALUE_REF ? VM_SCRIPT_ID_BASE + Value_RefIndex(&callee) : Value_ToInt32(&callee);
        if (!IsKnownFunction(id)) {
            Value_Free(&selfValue);
            RaiseScriptError("attempting to call invalid function with script index %d", id);
            return sp;
        }
        Method_MakeFromId(&callee, id, AsInstance(context->self), AsInstance(context->other));
        fromId = true;
    }
    CScriptRef* method = Method_FromValue(callee);
    if (method == nullptr) {
        Value_Free(&callee);
        Value_Free(&selfValue);
        if (kind == VALUE_UNSET) JS_ThrowError("Invalid callv target");
        else if (!g_VMBadRefsIgnore) RaiseScriptError("Invalid callv target #2");
        RValue none;
        VMStack_SetUndefined(&none);
        return FinishNativeCall(args, n, none);
    }
    ZBObjectBase* selected = SelectedSelf(selfValue, context);
    ZBObjectBase* bound = Method_GetBoundSelf(method);
    ZBObjectBase* self = bound != nullptr ? bound : selected;
    ZBObjectBase* other = context->other;
    if (!fromId && g_MethodCallerAsOther) other = bound != nullptr ? selected : context->self;
    Value_Free(&callee);
    Value_Free(&selfValue);
    if (method->m_script != nullptr) return CallMethodScript(method, n, args, context, self, other);
    if (method->m_nativeHandler == nullptr && method->m_compiledFunction == nullptr && method->m_extensionIndex < 0) {
        RaiseScriptError("Invalid callv target #1");
        // A suppressed error returns: the callee and self are let go, so the
        // call ends as one whose target is no method, or later unwinding
        // would release them again.
        RValue none;
        VMStack_SetUndefined(&none);
        return FinishNativeCall(args, n, none);
    }
    RValue result;
    VMStack_SetUndefined(&result);
    {
        CAlignedArguments aligned(args, n);
        CallNative(result, [&] { Method_CallFunctionObject(AsInstance(self), AsInstance(other), result, method, n, aligned.Values()); });
    }
    return FinishNativeCall(args, n, result);
}

} // namespace

uint8_t* g_VMCallArguments = nullptr;

uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* sp, VMContext* context, ZBObjectBase* locals)
{
    if (script == nullptr) {
        VM_RaiseFatal(context, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->m_code;
    if (code == nullptr || code->m_bytecode == nullptr) {
        Script_RaiseIfNoCode(script);
        RValue none;
        VMStack_SetUndefined(&none);
        return FinishNativeCall(sp, n, none);
    }
    if (g_VMTraceCodeNames) g_DebugConsole.Output("script call = %s\n", script->m_name != nullptr ? script->m_name : "");
    if ((uint32_t(code->m_flags) & 0x80000000u) != 0) {
        if (--g_NewCallCounter < 0) {
            ++g_NewCallCounter;
            RaiseScriptError("calling a constructor directly - constructors should only be called using new");
            return sp;
        }
        ++g_NewCallCounter;
    }
    return VM_PushFrame(context, sp, code, n, locals, (code->m_flags & CODE_FLAG_NO_LOCALS) != 0);
}

uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    const int32_t n = VM_Immediate(word);
    const uint32_t type = VM_FirstType(word);
    // A call by id without the operand that holds the id (callv.i) would
    // read the next instruction, or past the code, as the id.
    if (type == VM_TYPE_INT && (word & VM_WORD_OPERAND) != 0) return CallById(VMStack_Read<int32_t>(operand), n, sp, context);
    if (type == VM_TYPE_VARIABLE) return CallValue(n, sp, context);
    VM_RaiseFatal(context, "DoCall :: Execution Engine type error");
    return sp;
}

uint8_t* VM_DoCallBuiltin(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    return CallBuiltin(VMStack_Read<int32_t>(operand), VM_Immediate(word), sp, context);
}

uint8_t* VM_DoCallScript(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    const int32_t id = VMStack_Read<int32_t>(operand);
    return VM_CallScript(Script_GetByIndex(id - VM_SCRIPT_ID_BASE), VM_Immediate(word), sp, context, nullptr);
}

// ---- ret, exit ------------------------------------------------------------------

namespace {

// The returned entry as a value.
RValue ReturnedValue(uint32_t type, const uint8_t* sp)
{
    RValue v;
    VMStack_SetUndefined(&v);
    switch (type) {
    case VM_TYPE_VARIABLE: std::memcpy(&v, sp, sizeof v); break;
    case VM_TYPE_DOUBLE: Value_InitReal(&v, VMStack_Read<double>(sp)); break;
    case VM_TYPE_FLOAT: Value_InitReal(&v, VMStack_Read<float>(sp)); break;
    case VM_TYPE_INT: Value_InitReal(&v, VMStack_Read<int32_t>(sp)); break;
    case VM_TYPE_BOOL: Value_InitBool(&v, VMStack_Read<int32_t>(sp) != 0); break;
    case VM_TYPE_LONG:
        v.i64 = VMStack_Read<int64_t>(sp);
        v.kind = VALUE_INT64;
        break;
    case VM_TYPE_STRING:
        v.str = VMStack_Read<RefString*>(sp);
        v.kind = VALUE_STRING;
        break;
    default: break;
    }
    return v;
}

uint8_t* ReturnValue(VMContext* context, const RValue& value)
{
    uint8_t* at = VM_PopFrame(context) - VM_VALUE_BYTES;
    std::memcpy(at, &value, sizeof value);
    return at;
}

} // namespace

uint8_t* VM_DoRet(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    const uint32_t type = VM_FirstType(word);
    // The bytes of the entry returned (none for the markers).
    const int32_t returned = type <= VM_TYPE_STRING ? VMStack_EntryBytes(type) : 0;
    VM_ReleaseLeftEntries(context, sp, context->currentInstruction, returned);
    if (context->depth == 0) {
        // The run's result is read off the top as a value: a raw entry is
        // turned into one, and it goes right below the frame's header, over
        // what was let go (the entry may sit at a 4-byte offset: written from
        // an aligned value).
        context->pc = context->codeSize;
        const RValue value = ReturnedValue(type, sp);
        sp = context->frame - VM_VALUE_BYTES;
        VMStack_Write(sp, value);
        return sp;
    }
    return ReturnValue(context, ReturnedValue(type, sp));
}

uint8_t* VM_DoExit(uint32_t, uint8_t* sp, uint8_t*, VMContext* context)
{
    VM_ReleaseLeftEntries(context, sp, context->currentInstruction, 0);
    // The run gives no result, whatever the code still held on the stack
    // (a loop's raw counter read as a value would be any bits).
    if (context->depth == 0) {
        context->pc = context->codeSize;
        return context->frame;
    }
    RValue none;
    VMStack_SetUndefined(&none);
    return ReturnValue(context, none);
}
