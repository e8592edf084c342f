#include "code/Code_Main.h"

#include <cstring>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

StackTraceFrame* g_StackTraceHead = nullptr;
StackTraceFrame** g_StackTraceHeadAddress = &g_StackTraceHead;
BuiltinFunctionEntry* g_CurrentBuiltin = nullptr;
RValue* g_CurrentArgs = nullptr;
int32_t g_CurrentArgCount = 0;
int32_t g_NewCallCounter = 0;
bool g_MethodCallerAsOther = true;

CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
CodeTable g_CodeTable{nullptr, 0, 0};
bool g_CodeExecutionOff = false;

namespace {

constexpr int32_t kScriptIdBase = 100000;
// Arguments of one call live on the caller's stack up to this many.
constexpr int32_t kStackArgs = 16;

void Value_SetUndefined(RValue& v)
{
    Value_Free(&v);
    v.payload = 0;
    v.kind = VALUE_UNDEFINED;
}

// Restores the current built-in however the call ends: an exception passing
// through leaves the frames unwound, so the saved state must follow.
class CurrentBuiltinScope {
public:
    explicit CurrentBuiltinScope(BuiltinFunctionEntry* entry) : m_saved(g_CurrentBuiltin) { g_CurrentBuiltin = entry; }
    ~CurrentBuiltinScope() { g_CurrentBuiltin = m_saved; }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

private:
    BuiltinFunctionEntry* m_saved;
};

class CurrentArgsScope {
public:
    CurrentArgsScope(RValue* args, int32_t argc) : m_args(g_CurrentArgs), m_count(g_CurrentArgCount)
    {
        g_CurrentArgs = args;
        g_CurrentArgCount = argc;
    }
    ~CurrentArgsScope()
    {
        g_CurrentArgs = m_args;
        g_CurrentArgCount = m_count;
    }
    CurrentArgsScope(const CurrentArgsScope&) = delete;
    CurrentArgsScope& operator=(const CurrentArgsScope&) = delete;

private:
    RValue* m_args;
    int32_t m_count;
};

// An array of pointers into a flat argument array, on the stack when small.
class ArgPointers {
public:
    ArgPointers(RValue* args, int32_t argc)
        : m_pointers(argc <= kStackArgs ? m_local : static_cast<RValue**>(MEM_ALLOC(sizeof(RValue*) * static_cast<size_t>(argc))))
    {
        for (int32_t i = 0; i < argc; ++i) m_pointers[i] = &args[i];
    }
    ~ArgPointers()
    {
        if (m_pointers != m_local) MEM_FREE(m_pointers);
    }
    ArgPointers(const ArgPointers&) = delete;
    ArgPointers& operator=(const ArgPointers&) = delete;
    RValue** Get() { return m_pointers; }

private:
    RValue* m_local[kStackArgs];
    RValue** m_pointers;
};

// Bit copies of the values argv points to, as the flat array a built-in
// handler takes; on the stack when small. The copies are borrowed.
class FlatArgs {
public:
    FlatArgs(RValue** argv, int32_t argc)
        : m_args(argc <= kStackArgs ? m_local : static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * static_cast<size_t>(argc))))
    {
        for (int32_t i = 0; i < argc; ++i) std::memcpy(&m_args[i], argv[i], sizeof(RValue));
    }
    ~FlatArgs()
    {
        if (m_args != m_local) MEM_FREE(m_args);
    }
    FlatArgs(const FlatArgs&) = delete;
    FlatArgs& operator=(const FlatArgs&) = delete;
    RValue* Get() { return m_args; }

private:
    RValue m_local[kStackArgs];
    RValue* m_args;
};

bool IsScriptFormName(const char* name)
{
    return name != nullptr && (std::strncmp(name, "qnl_Script", 10) == 0 || std::strncmp(name, "qnl_GlobalScript", 16) == 0);
}

bool RunScript(int32_t scriptIndex, CInstance* self, CInstance* other, int32_t argc, RValue& result, RValue* args)
{
    CScript* script = Script_GetByIndex(scriptIndex);
    if (script == nullptr) return false;
    if (script->m_compiledEntry != nullptr) {
        ArgPointers pointers(args, argc);
        Compiled_AsScript(script->m_compiledEntry->code)(self, other, result, argc, pointers.Get());
        return true;
    }
    if (script->m_code == nullptr) return true;
    return Code_Execute(self, other, script->m_code, result, 0);
}

} // namespace

RValue* CallBuiltinByIndex(CInstance* self, CInstance* other, RValue& result, int32_t argc, int32_t index, RValue** argv)
{
    FlatArgs args(argv, argc);
    Value_SetUndefined(result);
    BuiltinFunctionEntry& entry = g_BuiltinFunctions[index];
    CurrentBuiltinScope current(&entry);
    entry.handler(result, self, other, argc, args.Get());
    return &result;
}

bool Script_PerformByIndex(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue& result, RValue* args)
{
    CurrentArgsScope current(args, argc);
    if (id >= kScriptIdBase) return RunScript(id - kScriptIdBase, self, other, argc, result, args);
    if (id < 0 || id >= g_BuiltinFunctionCount) return false;

    BuiltinFunctionEntry& entry = g_BuiltinFunctions[id];
    CurrentBuiltinScope builtin(&entry);
    StackFrameGuard frame(entry.name, -1);
    entry.handler(result, self, other, argc, args);
    return true;
}

bool Script_PerformWithArgArray(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue& result, RefArray* array)
{
    if (array == nullptr) return Script_PerformByIndex(id, self, other, 0, result, nullptr);
    return Script_PerformByIndex(id, self, other, argc, result, array->items);
}

RValue* Method_CallValue(CInstance* self, CInstance* other, RValue& result, int32_t argc, const RValue& callee, RValue** argv)
{
    const uint32_t kind = Value_Kind(&callee);
    if (kind == VALUE_REF && Value_RefType(&callee) != REFTYPE_SCRIPT) {
        RaiseScriptError("argument is not a method, unable to call");
        return &result;
    }
    if (kind == VALUE_REF || kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        const int32_t id = kind == VALUE_REF ? Value_RefIndex(&callee) : static_cast<int32_t>(Value_ToReal(&callee));
        if (!Value_IsFunction(&callee)) {
            RaiseScriptError("attempting to call invalid function with script index %d", id);
            RaiseScriptError("argument is not a method, unable to call");
            return &result;
        }
        // A function named by number is called like its method value with
        // no bound self: the caller's self and other stay.
        FlatArgs args(argv, argc);
        Value_SetUndefined(result);
        Script_PerformByIndex(id, self, other, argc, result, args.Get());
        return &result;
    }
    if (kind != VALUE_OBJECT || callee.obj == nullptr || callee.obj->m_kind != OBJECT_KIND_SCRIPTREF) {
        RaiseScriptError("argument is not a method, unable to call");
        return &result;
    }
    CScriptRef* method = static_cast<CScriptRef*>(callee.obj);
    Value_SetUndefined(result);
    if (Value_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.obj != nullptr) {
        if (g_MethodCallerAsOther) other = self;
        self = reinterpret_cast<CInstance*>(method->m_boundSelf.obj);
    }
    if (method->m_compiledFunction != nullptr) {
        method->m_compiledFunction(self, other, result, argc, argv);
    } else if (method->m_nativeHandler != nullptr) {
        FlatArgs args(argv, argc);
        method->m_nativeHandler(result, self, other, argc, args.Get());
    }
    return &result;
}

void Constructor_Enter(ZBObjectBase* self, ZBObjectBase* staticObject)
{
    if (--g_NewCallCounter < 0) RaiseScriptError("calling a constructor directly - constructors should only be called using new\n");
    self->m_prototype = staticObject;
    GC_WriteBarrier(self, staticObject);
}

CCode::CCode(int32_t index, uint32_t type) : m_kind(static_cast<int32_t>(type & 0xff) + 1), m_codeIndex(index & 0x7fffffff)
{
    Value_InitUnset(&m_constant);
    if (CompiledFunctionEntry* entry = CompiledModule_GetEntry(m_codeIndex)) {
        m_compiledEntry = entry;
        m_name = entry->name;
        m_scriptForm = IsScriptFormName(entry->name) ? 1 : 0;
    }
    m_codeText = m_source;
    m_flags = index < 0 ? static_cast<int32_t>(0x80000000u) : 0;
    m_next = g_CodeList;
    g_CodeList = this;
    ++g_CodeListCount;
}

CCode::~CCode()
{
    Value_Free(&m_constant);
    delete static_cast<VMBuffer*>(m_bytecode);
    if (m_detached) return;
    for (CCode** link = &g_CodeList; *link != nullptr; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            --g_CodeListCount;
            return;
        }
    }
}

int32_t Code_Add(int32_t index, uint32_t type)
{
    if (index != -1 && !CompiledModule_CheckCodeIndex(index)) return -1;
    if (g_CodeTable.count + 1 > g_CodeTable.capacity) {
        int32_t capacity = (g_CodeTable.capacity * 3 + 1) / 2;
        if (capacity == 0) capacity = g_CompiledModule != nullptr ? g_CompiledModule->functionCount : 0;
        if (capacity < g_CodeTable.count + 1) capacity = g_CodeTable.count + 1;
        g_CodeTable.entries = static_cast<CCode**>(MEM_REALLOC(g_CodeTable.entries, sizeof(CCode*) * static_cast<size_t>(capacity)));
        g_CodeTable.capacity = capacity;
    }
    // Without a compiled module there is no bytecode reader yet either, so
    // such entries stay empty.
    CCode* code = (index != -1 && CompiledModule_IsActive()) ? new CCode(index, type) : nullptr;
    g_CodeTable.entries[g_CodeTable.count] = code;
    return g_CodeTable.count++;
}

CCode* Code_CreateInterpreted(int32_t index, uint32_t type, const char* name, VMBuffer* buffer, int32_t startOffset,
                              int32_t locals, int32_t argWord)
{
    CCode* code = new CCode(index, type);
    code->m_compiledEntry = nullptr;
    code->m_bytecode = buffer;
    code->m_name = name;
    code->m_scriptForm = startOffset;
    code->m_locals = locals;
    code->m_args = argWord & 0x1FFF;
    code->m_flags = (argWord >> 13) & 7;
    if (index < 0) code->m_flags |= static_cast<int32_t>(0x80000000u);
    buffer->m_locals = locals;
    buffer->m_argWord = argWord;
    return code;
}

CCode* Code_Get(int32_t tableIndex)
{
    if (tableIndex < 0 || tableIndex >= g_CodeTable.count) return nullptr;
    return g_CodeTable.entries[tableIndex];
}

void Code_FreeTable()
{
    for (int32_t i = 0; i < g_CodeTable.count; ++i) delete g_CodeTable.entries[i];
    MEM_FREE(g_CodeTable.entries);
    g_CodeTable = {nullptr, 0, 0};
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t)
{
    if (g_CodeExecutionOff) return true;
    g_ErrorPending = false;
    switch (code->m_kind) {
    case CODE_KIND_RUN:
    case CODE_KIND_RUN_ALT:
        if (code->m_compiledEntry != nullptr) {
            if (code->m_scriptForm == 1) Compiled_AsScript(code->m_compiledEntry->code)(self, other, result, 0, nullptr);
            else Compiled_AsEvent(code->m_compiledEntry->code)(self, other);
        } else if (code->m_bytecode != nullptr && static_cast<VMBuffer*>(code->m_bytecode)->m_size > 0) {
            VM_RunCode(code, reinterpret_cast<ZBObjectBase*>(self), reinterpret_cast<ZBObjectBase*>(other), &result, nullptr,
                       g_CurrentArgCount, g_CurrentArgs);
        }
        break;
    case CODE_KIND_CONSTANT:
        Value_Assign(&result, &code->m_constant);
        break;
    default: break;
    }
    return true;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t flag)
{
    return Code_Execute(self, other, code, result, flag);
}

bool Code_ExecuteSafe(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t flag)
{
    return Code_Execute(self, other, code, result, flag);
}
