/*
 * Turns a script id, a method value or a code object into a call of whatever carries it out: a
 * compiled function, a built-in handler, an extension function or bytecode. Script_PerformByIndex
 * dispatches on ids, and Method_CallValue and its relatives unpack a method, settle self and other
 * and pass the arguments on as a flat array or as pointers. Code_Execute runs a code object and
 * reads the arguments of bytecode from g_CurrentArgs and g_CurrentArgCount, so these must be set
 * before it is called. The rest builds code objects and keeps them in a table by load position and
 * in a linked list, and creates the static objects of constructors on first use.
 */
#include "code/Code_Main.h"
#include "debug/Profiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "code/Code_Chunk.h"
#include "code/Code_Error.h"
#include "code/Code_Exception.h"
#include "code/Code_Function.h"
#include "code/Code_Interpreter.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/Code_Method.h"
#include "extension/Extension_Native.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

StackTraceFrame* g_StackTraceHead = nullptr;
StackTraceFrame** g_StackTraceHeadAddress = &g_StackTraceHead;
BuiltinFunctionEntry* g_CurrentBuiltin = nullptr;
// Borrowed pointer to the arguments of the call in progress. Script_PerformByIndex sets it
// together with the count, and Code_Execute hands both to the bytecode.
RValue* g_CurrentArgs = nullptr;
int32_t g_CurrentArgCount = 0;
// Constructor_Enter takes one off and raises an error below zero, so a construction has to add one
// before it enters the constructor.
int32_t g_NewCallCounter = 0;
// When set, Method_CallValue gives a bound method the caller's self as its other.
bool g_MethodCallerAsOther = true;
// Member capacity of the locals object made for an interpreted method call; with zero or less no
// such object is made.
int32_t g_CodeMaxLocals = 0;
const InterpreterHooks* g_InterpreterHooks = nullptr;

CCode* g_CodeList = nullptr;
int32_t g_CodeListCount = 0;
// Grows when a code object is created, destroyed or given bytecode, so a remembered value shows
// whether code has changed since.
uint64_t g_CodeEpoch = 1;
CodeTable g_CodeTable{nullptr, 0, 0};
// While set, Code_Execute reports success without running the code or touching the result.
bool g_CodeExecutionOff = false;

namespace {

// Arguments of one call live on the caller's stack up to this many.
constexpr int32_t kStackArgs = 16;

// Puts the previous arguments back when the scope ends, so a nested call doesn't leave its caller
// reading the wrong ones. It owns none of the values.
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
    // The pointers refer to the caller's own slots, so args must outlive this object. With 16
    // arguments the local array serves; 17 take a heap block.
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

// Copies of the values argv points to, as the flat array a built-in
// handler takes; on the stack when small. Bit copies are borrowed; counted
// copies are released with the scope.
class FlatArgs {
public:
    // Without counted, m_count stays 0 and the destructor releases no value, which is right for
    // bit copies whose references still belong to the caller.
    FlatArgs(RValue** argv, int32_t argc, bool counted = false)
        : m_count(counted ? argc : 0),
          m_args(argc <= kStackArgs ? m_local : static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * static_cast<size_t>(argc))))
    {
        for (int32_t i = 0; i < argc; ++i) {
            if (counted) Value_CopyConstruct(&m_args[i], argv[i]);
            else std::memcpy(&m_args[i], argv[i], sizeof(RValue));
        }
    }
    ~FlatArgs()
    {
        for (int32_t i = 0; i < m_count; ++i) Value_Free(&m_args[i]);
        if (m_args != m_local) MEM_FREE(m_args);
    }
    FlatArgs(const FlatArgs&) = delete;
    FlatArgs& operator=(const FlatArgs&) = delete;
    RValue* Get() { return m_args; }

private:
    int32_t m_count; // counted copies to release
    RValue m_local[kStackArgs];
    RValue* m_args;
};

// The arguments of an interpreted call, padded with undefined up to the
// method's declared parameter count ("length") when that is larger.
class PaddedArgs {
public:
    // With a "length" of 3 and one argument, slots 1 and 2 become undefined and Count() gives 3. A
    // missing "length", or one that is not a real, counts as 0 and leaves the caller's array in
    // use.
    PaddedArgs(CScriptRef* method, RValue* args, int32_t argc, bool pad) : m_args(args), m_count(argc)
    {
        if (!pad) return;
        const RValue* length = method->FindMember("length");
        const int32_t declared = length != nullptr && Value_Kind(length) == VALUE_REAL ? static_cast<int32_t>(length->real) : 0;
        if (declared <= argc) return;
        m_padded = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * static_cast<size_t>(declared)));
        std::memcpy(m_padded, args, sizeof(RValue) * static_cast<size_t>(argc));
        for (int32_t i = argc; i < declared; ++i) {
            m_padded[i].payload = 0;
            m_padded[i].flags = 0;
            m_padded[i].kind = VALUE_UNDEFINED;
        }
        m_args = m_padded;
        m_count = declared;
    }
    // Frees the block alone: the values in it are bit copies that the caller still owns.
    ~PaddedArgs() { MEM_FREE(m_padded); }
    PaddedArgs(const PaddedArgs&) = delete;
    PaddedArgs& operator=(const PaddedArgs&) = delete;
    RValue* Get() { return m_args; }
    int32_t Count() const { return m_count; }

private:
    RValue* m_padded = nullptr;
    RValue* m_args;
    int32_t m_count;
};

using StaticObjectCache = CIntMap<ZBObjectBase*>;
constexpr int32_t kStaticCacheCapacity = 8;
// Keyed by script index without kScriptIdBase and created on the first lookup. The same pointers
// are also stored in the scripts and code objects.
StaticObjectCache* s_staticObjects = nullptr;

// The answer ends up in m_scriptForm, by which Code_Execute picks the signature for a compiled
// function. A null name is no script form.
bool IsScriptFormName(const char* name)
{
    return name != nullptr && (std::strncmp(name, "qnl_Script", 10) == 0 || std::strncmp(name, "qnl_GlobalScript", 16) == 0);
}

// False means only that the index names no script. A script without code, or one whose code raised
// an error, still counts as handled.
bool RunScript(int32_t scriptIndex, CInstance* self, CInstance* other, int32_t argc, RValue& result, RValue* args)
{
    CScript* script = Script_GetByIndex(scriptIndex);
    if (script == nullptr) return false;
    if (Script_RaiseIfNoCode(script)) return true;
    if (script->m_compiledEntry != nullptr) {
        ArgPointers pointers(args, argc);
        Compiled_AsScript(script->m_compiledEntry->code)(self, other, result, argc, pointers.Get());
        return true;
    }
    if (script->m_code == nullptr) return true;
    // No arguments are passed here because Code_Execute takes them from the globals that
    // Script_PerformByIndex has just set.
    return Code_Execute(self, other, script->m_code, result, 0);
}

} // namespace

RValue* CallBuiltinByIndex(CInstance* self, CInstance* other, RValue& result, int32_t argc, int32_t index, RValue** argv)
{
    FlatArgs args(argv, argc);
    return CallBuiltinFlat(self, other, result, argc, index, args.Get());
}

// Ids from kScriptIdBase up are scripts, and lower ones index the built-in table. Returns false
// when the id names neither, with the result untouched.
bool Script_PerformByIndex(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue& result, RValue* args)
{
    CurrentArgsScope current(args, argc);
    if (id >= kScriptIdBase) return RunScript(id - kScriptIdBase, self, other, argc, result, args);
    if (id < 0 || id >= g_BuiltinFunctionCount) return false;

    BuiltinFunctionEntry& entry = g_BuiltinFunctions[id];
    CurrentBuiltinScope builtin(&entry);
    StackFrameGuard frame(entry.name, -1);
    const ProfilerScope profile(PROFILER_BUILTIN, id);
    Function_CallHandler(entry.handler, entry.argc, result, self, other, argc, args);
    return true;
}

// A null array means a call with no arguments, whatever argc says. Otherwise argc must stay within
// the array's length, since it is passed on as it is.
bool Script_PerformWithArgArray(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue& result, RefArray* array)
{
    if (array == nullptr) return Script_PerformByIndex(id, self, other, 0, result, nullptr);
    return Script_PerformByIndex(id, self, other, argc, result, array->items);
}

// The destructor pops the top root without naming it, so guards must end in the reverse order of
// their creation, as block scopes make them do.
GCRootGuard::GCRootGuard(ZBObjectBase* object) { GC_PushRoot(object); }

GCRootGuard::~GCRootGuard() { GC_PopRoot(); }

// Numbers pass by kind alone, even if no function has that id; Method_CallValue makes that check
// when it calls.
bool Method_IsScriptValue(const RValue& value)
{
    switch (Value_Kind(&value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    case VALUE_OBJECT: return Method_FromValue(value) != nullptr;
    case VALUE_REF: return Value_RefType(&value) == REFTYPE_SCRIPT;
    default: return false;
    }
}

// Calls a method value or a function id. An id is first wrapped in a temporary method, so both
// kinds go through the same binding and dispatch; a value that can't be called raises an error and
// returns before the result is reset.
RValue* Method_CallValue(CInstance* self, CInstance* other, RValue& result, int32_t argc, const RValue& callee, RValue** argv)
{
    const uint32_t kind = Value_Kind(&callee);
    if (kind == VALUE_REF && Value_RefType(&callee) != REFTYPE_SCRIPT) {
        RaiseScriptError("argument is not a method, unable to call");
        return &result;
    }
    const RValue* target = &callee;
    RValue made;
    const bool fromId = kind == VALUE_REF || kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    if (fromId) {
        const int32_t id = Value_ToInt32(&callee);
        if (!Value_IsFunction(&callee)) {
            RaiseScriptError("attempting to call invalid function with script index %d", id);
            RaiseScriptError("argument is not a method, unable to call");
            return &result;
        }
        Method_MakeFromId(&made, id, self, other);
        target = &made;
    }
    CScriptRef* method = Method_FromValue(*target);
    if (method == nullptr) {
        RaiseScriptError("argument is not a method, unable to call");
        return &result;
    }
    // Reset before the call, so a function that writes no result yields undefined instead of an
    // old value.
    Value_SetUndefined(result);
    if (ZBObjectBase* bound = Method_GetBoundSelf(method)) {
        // A function named by number keeps the caller's other.
        if (!fromId && g_MethodCallerAsOther) other = self;
        // Must follow the line above, which still needs the caller's self for other.
        self = AsInstance(bound);
    }
    if (method->m_compiledFunction != nullptr) {
        method->m_compiledFunction(self, other, result, argc, argv);
        return &result;
    }
    // The other forms take a flat array. Counted copies hold references of their own until the
    // call is over.
    FlatArgs args(argv, argc, true);
    Method_CallFunctionObject(self, other, result, method, argc, args.Get());
    return &result;
}

// Uses the first form the method has, in the order script, native handler, compiled function,
// extension. Returns 2 while an exception is unwinding and 0 otherwise, including for a method
// with none of these; callers in this group use 1 for a value that is no method.
int32_t Method_CallFunctionObject(CInstance* self, CInstance* other, RValue& result, CScriptRef* method, int32_t argc, RValue* args)
{
    if (method->m_script != nullptr) {
        Method_CallInterpreted(method, self, other, result, argc, args, true, CODE_FLAG_KEEP_LOCALS | CODE_FLAG_ARGUMENTS_OBJECT);
    } else if (method->m_nativeHandler != nullptr) {
        // Keeps self on the collector's root stack until the handler returns.
        GCRootGuard root(AsObject(self));
        Function_CallHandler(method->m_nativeHandler, method->m_nativeArgc, result, self, other, argc, args);
    } else if (method->m_compiledFunction != nullptr) {
        GCRootGuard root(AsObject(self));
        ArgPointers pointers(args, argc);
        method->m_compiledFunction(self, other, result, argc, pointers.Get());
    } else if (method->m_extensionIndex >= 0) {
        Extension_CallFunction(self, other, method->m_extensionIndex, argc, args, &result);
    }
    return g_ExceptionUnwinding ? 2 : 0;
}

// Returns 1, leaving the result alone, when the value is no method. A bound method runs with its
// bound object as self and the caller's self as other, regardless of g_MethodCallerAsOther; an
// unbound one keeps both instances.
int32_t Method_CallIfMethod(CInstance* self, CInstance* other, RValue& result, const RValue& value, int32_t argc, RValue* args)
{
    CScriptRef* method = Method_FromValue(value);
    if (method == nullptr) return 1;
    if (ZBObjectBase* bound = Method_GetBoundSelf(method)) return Method_CallFunctionObject(AsInstance(bound), self, result, method, argc, args);
    return Method_CallFunctionObject(self, other, result, method, argc, args);
}

// Here other is the caller's self in both cases, so an unbound method gets the same instance as
// self and other.
int32_t Method_CallAsCallback(CInstance* self, RValue& result, const RValue& value, int32_t argc, RValue* args)
{
    CScriptRef* method = Method_FromValue(value);
    if (method == nullptr) return 1;
    ZBObjectBase* bound = Method_GetBoundSelf(method);
    return Method_CallFunctionObject(bound != nullptr ? AsInstance(bound) : self, self, result, method, argc, args);
}

// Builds what the bytecode needs in order: the locals, their link to the captured scope, the
// padded arguments and, if the code asks for it, the arguments object. Returns without running
// anything when the script has no code.
void Method_CallInterpreted(CScriptRef* method, CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue* args,
                            bool padToLength, int32_t keepLocalsFlags)
{
    if (Script_RaiseIfNoCode(method->m_script)) return;
    CCode* code = method->m_script->m_code;
    if (code == nullptr) return;
    ZBObjectBase* locals = Locals_Create(g_CodeMaxLocals);
    if (locals != nullptr && Value_Kind(&method->m_scope) == VALUE_OBJECT && method->m_scope.obj != nullptr) {
        // Makes the method's scope the prototype of the locals. The write barrier has to go with
        // the store, so the collector learns of the new reference.
        locals->m_prototype = method->m_scope.obj;
        GC_WriteBarrier(locals, method->m_scope.obj);
    }
    PaddedArgs padded(method, args, argc, padToLength);
    RValue arguments;
    Value_InitUnset(&arguments);
    // Made from the padded array, so it counts the filled-in parameters too: one argument to a
    // method of length 3 gives a count of 3.
    if ((code->m_flags & CODE_FLAG_ARGUMENTS_OBJECT) != 0) JS_CreateArgumentsObject(&arguments, method, padded.Count(), padded.Get(), false);
    ZBObjectBase* argumentsObject = Value_Kind(&arguments) == VALUE_OBJECT ? arguments.obj : nullptr;
    if (g_InterpreterHooks != nullptr && g_InterpreterHooks->run != nullptr) {
        const ProfilerScope profile(PROFILER_CODE, Code_GetIndex(code));
        g_InterpreterHooks->run(code, self, other, result, locals, padded.Count(), padded.Get(), argumentsObject);
    } else {
        Code_Execute(self, other, code, result, 0);
    }
    // Frees the locals at once unless the code has one of the flags in keepLocalsFlags. Freeing
    // them for such code would pull them from under whatever still refers to them after the call.
    if (locals != nullptr && (code->m_flags & keepLocalsFlags) == 0) GC_FreeObject(locals, false);
}

// Calls the built-in F_Method directly with the pair undefined and id. Out is overwritten without
// being released, so it must not hold a counted value on entry.
void Method_MakeFromId(RValue* out, int32_t id, CInstance* self, CInstance* other)
{
    RValue args[2];
    args[0].payload = 0;
    args[0].flags = 0;
    args[0].kind = VALUE_UNDEFINED;
    Value_InitReal(&args[1], double(id));
    out->payload = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    F_Method(*out, self, other, 2, args);
}

// With the counter at 1 the call brings it to 0 and passes; at 0 it drops to -1, which means that
// no construction announced this call.
void Constructor_Enter(ZBObjectBase* self, ZBObjectBase* staticObject)
{
    if (--g_NewCallCounter < 0) RaiseScriptError("calling a constructor directly - constructors should only be called using new\n");
    // Gives the new object the constructor's static object as prototype.
    self->m_prototype = staticObject;
    GC_WriteBarrier(self, staticObject);
}

// Gives the static object of a script id, creating it on first demand. Ids below kScriptIdBase and
// indices that match neither a script nor a code object give null, and a failed lookup is not
// cached.
ZBObjectBase* Constructor_GetStaticObject(int32_t id)
{
    if (id < kScriptIdBase) return nullptr;
    const int32_t index = id - kScriptIdBase;
    StaticObjectCache*& cache = s_staticObjects;
    if (cache == nullptr) cache = new StaticObjectCache(kStaticCacheCapacity);
    if (StaticObjectCache::Element* hit = cache->Find(index)) return hit->value;
    // Points at the field in the script or code object, so a newly made static object is stored
    // with its owner as well as in the cache.
    ZBObjectBase** owner = nullptr;
    if (CScript* script = Script_GetByIndex(index)) {
        owner = &script->m_staticObject;
    } else {
        // Stops at the first match, which is the newest code object with that index, unlike
        // Code_FindByIndex, which gives the oldest.
        for (CCode* code = g_CodeList; code != nullptr && owner == nullptr; code = code->m_next)
            if (code->m_codeIndex == index) owner = &code->m_staticObject;
    }
    if (owner == nullptr) return nullptr;
    if (*owner == nullptr) *owner = Method_NewStaticObject();
    cache->Insert(index, *owner);
    return *owner;
}

// The cache answers before the owners are looked at, so it has to be cleared when scripts or code
// objects go away. The next lookup starts a new map and fills it from the owners' fields.
void Constructor_ClearStaticCache()
{
    delete s_staticObjects;
    s_staticObjects = nullptr;
}

// Wraps a compiled function in a new method object, bound when an object is given. The function is
// then traced back to its script to find the constructor mark and the static object.
void Value_MakeMethod(RValue* out, CompiledScriptFunction fn, ZBObjectBase* bound)
{
    CScriptRef* method = new CScriptRef(g_StructMemberCapacity, int32_t(VALUE_UNSET));
    Value_InitObject(out, method);
    out->flags = 0;
    if (bound != nullptr) {
        Value_InitObject(&method->m_boundSelf, bound);
        GC_WriteBarrier(method, bound);
    }
    method->m_compiledFunction = fn;
    CScript* script = Script_FindByFunction(Compiled_FromScript(fn));
    // A function that belongs to no script stays a plain method without a static object.
    if (script == nullptr) return;
    if ((uint32_t(script->m_codeIndex) & kCodeIndexConstructor) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    // Created once and kept in the script, so all methods made from that script share one static
    // object.
    if (script->m_staticObject == nullptr) {
        script->m_staticObject = Method_NewStaticObject();
        script->m_staticObject->m_class = script->m_name;
    }
    method->m_staticObject = script->m_staticObject;
    GC_WriteBarrier(method, script->m_staticObject);
}

void Value_NewScriptRef(RValue* out)
{
    Value_InitObject(out, new CScriptRef(g_StructMemberCapacity, int32_t(VALUE_UNSET)));
    out->flags = 0;
}

// Gives null for a capacity of zero or less, which callers must allow for. The prototype starts
// empty; Method_CallInterpreted may set it to the method's scope.
ZBObjectBase* Locals_Create(int32_t n)
{
    if (n <= 0) return nullptr;
    ZBObjectBase* locals = ObjectBase_Allocate(n, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    locals->m_class = "Locals";
    locals->m_prototype = nullptr;
    return locals;
}

// The kind is the low byte of type plus 1, so type 0 gives kind 1. The top bit of index is a mark
// and not part of the number: 0x80000005 gives code index 5 with the top bit set in m_flags.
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
    // A compiled entry has precedence; bytecode is looked for only when the module has none for
    // this index.
    if (m_compiledEntry == nullptr) Code_BindInterpreted(this, m_codeIndex);
    // Added at the front, which keeps the list ordered from newest to oldest.
    m_next = g_CodeList;
    g_CodeList = this;
    ++g_CodeListCount;
    ++g_CodeEpoch;
}

// The code object owns its bytecode and debug buffers. A detached one skips the list search and
// leaves the count unchanged.
CCode::~CCode()
{
    ++g_CodeEpoch;
    Value_Free(&m_constant);
    delete static_cast<VMBuffer*>(m_bytecode);
    delete static_cast<VMBuffer*>(m_debugBuffer);
    if (m_detached) return;
    // Walking the links instead of the objects lets the head and a middle entry be removed in the
    // same way.
    for (CCode** link = &g_CodeList; *link != nullptr; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            --g_CodeListCount;
            return;
        }
    }
}

bool Code_CanMakeObjects() { return Code_HasChunk() || CompiledModule_IsActive(); }

namespace {

// The entries a code index may name; -1 when the data file has no code.
int32_t CodeTableSize()
{
    if (g_CompiledModule != nullptr) return g_CompiledModule->functionCount;
    return Code_HasChunk() ? Code_ChunkEntryCount() : -1;
}

} // namespace

// With 10 entries, 0x80000003 is read as 3 and passes, while 12 fails the load. Everything passes
// when the data file has no code.
bool Code_CheckRecordIndexV(int32_t codeIndex, const char* record, va_list args)
{
    const int32_t size = CodeTableSize();
    const int32_t index = int32_t(uint32_t(codeIndex) & 0x7fffffffu);
    // The raw value is compared with -1, since masking turns it into 0x7fffffff, which would be
    // rejected.
    if (codeIndex == -1 || size < 0 || index < size) return true;
    char named[512];
    std::vsnprintf(named, sizeof named, record, args);
    Error_FailLoad("Error on load\n%s names code entry %d of %d\n", named, index, size);
    return false;
}

bool Code_CheckRecordIndex(int32_t codeIndex, const char* record, ...)
{
    va_list args;
    va_start(args, record);
    const bool inside = Code_CheckRecordIndexV(codeIndex, record, args);
    va_end(args);
    return inside;
}

// Appends a slot for each record, even one without code, so table positions follow the order of
// the calls. Returns the position of the new slot.
int32_t Code_Add(int32_t index, uint32_t type)
{
    if (g_CodeTable.count + 1 > g_CodeTable.capacity) {
        // Grows by half, from 10 to 15 for example. An empty table starts at the module's function
        // count, and the last test guarantees room for at least one more.
        int32_t capacity = (g_CodeTable.capacity * 3 + 1) / 2;
        if (capacity == 0) capacity = g_CompiledModule != nullptr ? g_CompiledModule->functionCount : 0;
        if (capacity < g_CodeTable.count + 1) capacity = g_CodeTable.count + 1;
        g_CodeTable.entries = static_cast<CCode**>(MEM_REALLOC(g_CodeTable.entries, sizeof(CCode*) * static_cast<size_t>(capacity)));
        g_CodeTable.capacity = capacity;
    }
    CCode* code = (index != -1 && Code_CanMakeObjects()) ? new CCode(index, type) : nullptr;
    g_CodeTable.entries[g_CodeTable.count] = code;
    return g_CodeTable.count++;
}

// Takes ownership of the buffer and deletes the previous one first, so the buffer already attached
// must not be passed again. Clearing m_compiledEntry makes Code_Execute choose the bytecode.
void Code_AttachBytecode(CCode* code, VMBuffer* buffer, const char* name, int32_t startOffset, int32_t locals, int32_t argWord)
{
    delete static_cast<VMBuffer*>(code->m_bytecode);
    ++g_CodeEpoch;
    code->m_compiledEntry = nullptr;
    code->m_bytecode = buffer;
    code->m_name = name;
    // Holds the start offset for bytecode, but 0 or 1 for a compiled entry; Code_Execute tests it
    // only in the compiled case.
    code->m_scriptForm = startOffset;
    code->m_locals = locals;
    // The low 13 bits are the argument count and the next three are flags: 0x6002 gives 2
    // arguments and flags 3. The mark in the top bit of m_flags is carried over.
    code->m_args = argWord & 0x1FFF;
    code->m_flags = (code->m_flags & static_cast<int32_t>(0x80000000u)) | ((argWord >> 13) & 7);
    buffer->m_locals = locals;
    buffer->m_argWord = argWord;
}

// The object joins g_CodeList but gets no slot in g_CodeTable, so Code_FreeTable doesn't delete it
// and its holder must.
CCode* Code_CreateInterpreted(int32_t index, uint32_t type, const char* name, VMBuffer* buffer, int32_t startOffset,
                              int32_t locals, int32_t argWord)
{
    CCode* code = new CCode(index, type);
    Code_AttachBytecode(code, buffer, name, startOffset, locals, argWord);
    return code;
}

// Takes a table position, not a code index. Null stands for a position out of range as well as for
// a slot without code.
CCode* Code_Get(int32_t tableIndex)
{
    if (tableIndex < 0 || tableIndex >= g_CodeTable.count) return nullptr;
    return g_CodeTable.entries[tableIndex];
}

CCode* Code_FindByIndex(int32_t codeIndex)
{
    CCode* found = nullptr;
    // The list runs from the newest code object back to the first.
    for (CCode* code = g_CodeList; code != nullptr; code = code->m_next) {
        if (code->m_codeIndex == codeIndex) found = code;
    }
    // With duplicate indices the last match of the walk wins, which is the object created first.
    return found;
}

// The address of the bytecode words serves as identity; 0 means a null code object or one without
// bytecode.
uint64_t Code_Identity(const CCode* code)
{
    const auto* buffer = code != nullptr ? static_cast<const VMBuffer*>(code->m_bytecode) : nullptr;
    return buffer != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(buffer->m_words)) : 0;
}

void Code_FreeTable()
{
    // Empty slots are null, which delete accepts. Each destructor also takes its object off
    // g_CodeList.
    for (int32_t i = 0; i < g_CodeTable.count; ++i) delete g_CodeTable.entries[i];
    MEM_FREE(g_CodeTable.entries);
    g_CodeTable = {nullptr, 0, 0};
}

// Returns true in every case, so the return value says nothing about errors. Kinds other than the
// two run kinds and the constant do nothing.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t)
{
    if (g_CodeExecutionOff) return true;
    // Cleared before each run, so an error left from earlier code isn't taken for one of this run.
    g_ErrorPending = false;
    switch (code->m_kind) {
    case CODE_KIND_RUN:
    case CODE_KIND_RUN_ALT: {
        const ProfilerScope profile(PROFILER_CODE, Code_GetIndex(code));
        if (code->m_compiledEntry != nullptr) {
            // The script form can write the result but gets no arguments here; the event form
            // takes only the two instances and leaves the result as it was.
            if (code->m_scriptForm == 1) Compiled_AsScript(code->m_compiledEntry->code)(self, other, result, 0, nullptr);
            else Compiled_AsEvent(code->m_compiledEntry->code)(self, other);
        } else if (code->m_bytecode != nullptr && static_cast<VMBuffer*>(code->m_bytecode)->m_size > 0) {
            // The arguments come from the globals, as this function has no parameters for them.
            VM_RunCode(code, reinterpret_cast<ZBObjectBase*>(self), reinterpret_cast<ZBObjectBase*>(other), &result, nullptr,
                       g_CurrentArgCount, g_CurrentArgs);
        }
        break;
    }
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

// The method test comes first, so a method is accepted without being converted to a number. The
// number -1 marks an empty slot.
bool Script_SlotNamesScript(const RValue& slot) { return Method_FromValue(slot) != nullptr || Value_ToInt32(&slot) != -1; }

// Runs the slot with self also as other and drops the returned value.
void Script_RunSlot(const RValue& slot, CInstance* self)
{
    constexpr int32_t kScriptIndexBase = 100000;
    RValue result;
    result.flags = 0;
    Value_InitUnset(&result);
    if (Method_FromValue(slot) != nullptr) {
        Method_CallIfMethod(self, self, result, slot, 0, nullptr);
    } else {
        int32_t index = Value_ToInt32(&slot);
        // Accepts both numberings: 7 becomes 100007, and 100007 stays. An empty slot's -1 would
        // become 99999, so test the slot with Script_SlotNamesScript first.
        if (index < kScriptIndexBase) index += kScriptIndexBase;
        Script_PerformByIndex(index, self, self, 0, result, nullptr);
    }
    Value_Free(&result);
}
