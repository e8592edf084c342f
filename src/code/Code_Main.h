// Calls from compiled code: the stack-trace frames that name the script call
// stack, and the calls into built-ins and scripts by index.
//
// Invariant: g_StackTraceHead is the innermost frame of the compiled
// functions running now (null between top-level calls). Every compiled
// function pushes its frame on entry and pops it on every exit, normal return
// or unwinding, through StackFrameGuard, so after a script exception is
// caught the head is the catching function's frame again.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "code/ObjectKinds.h"
#include "debug/Profiler.h"

struct StackTraceFrame {
    StackTraceFrame* next;    // the caller's frame; null at the bottom
    const char* functionName; // borrowed static text
    int32_t line;             // the statement running; -1 marks a built-in frame
};

extern StackTraceFrame* g_StackTraceHead;
// Where readers find the head: the address the compiled module hands over.
extern StackTraceFrame** g_StackTraceHeadAddress;

inline void StackTrace_PushFrame(StackTraceFrame* frame, const char* name)
{
    frame->line = 0;
    frame->next = *g_StackTraceHeadAddress;
    frame->functionName = name;
    *g_StackTraceHeadAddress = frame;
}

inline void StackTrace_PopFrame(StackTraceFrame* frame) { *g_StackTraceHeadAddress = frame->next; }

// A compiled function's name and the line of its first statement, as one
// constant record: a frame takes both in one 16-byte copy.
struct StackFrameSite {
    const char* functionName;
    int32_t line;
};

// Pushes a frame for its scope and pops it however the scope is left. The
// frame goes straight on g_StackTraceHead, the head compiled code maintains
// and whose address the module hands over: on every call of compiled code,
// so without the extra load of going through that address.
class StackFrameGuard {
public:
    StackFrameGuard(const char* name, int32_t line)
    {
        m_frame.next = g_StackTraceHead;
        m_frame.functionName = name;
        m_frame.line = line;
        g_StackTraceHead = &m_frame;
    }
    explicit StackFrameGuard(const StackFrameSite& site)
    {
        static_assert(offsetof(StackTraceFrame, line) == offsetof(StackTraceFrame, functionName) + offsetof(StackFrameSite, line));
        static_assert(sizeof(StackTraceFrame) - offsetof(StackTraceFrame, functionName) >= sizeof(StackFrameSite));
        m_frame.next = g_StackTraceHead;
        std::memcpy(reinterpret_cast<char*>(&m_frame) + offsetof(StackTraceFrame, functionName), &site, sizeof site);
        g_StackTraceHead = &m_frame;
    }
    ~StackFrameGuard() { g_StackTraceHead = m_frame.next; }
    StackFrameGuard(const StackFrameGuard&) = delete;
    StackFrameGuard& operator=(const StackFrameGuard&) = delete;

    // Before each statement: the statement's source line.
    void Line(int32_t line) { m_frame.line = line; }

private:
    StackTraceFrame m_frame;
};

// The frame of a compiled function that calls on with the self and other it
// was called with: it keeps them beside the frame, and the calls read them
// back from there. The head publishes the frame's address, so the compiler
// reloads them after each call rather than holding them in callee-saved
// registers, which the function would save and restore on every call, also
// on the paths that call nothing.
class CallerFrameGuard : public StackFrameGuard {
public:
    CallerFrameGuard(const StackFrameSite& site, CInstance* self, CInstance* other)
        : StackFrameGuard(site), m_self(self), m_other(other)
    {
    }

    CInstance* Self() const { return m_self; }
    CInstance* Other() const { return m_other; }

private:
    CInstance* m_self;
    CInstance* m_other;
};

// ---- Calls into built-ins and scripts -------------------------------------

struct BuiltinFunctionEntry;
struct CompiledFunctionEntry;
class ZBObjectBase;
class VMBuffer;

// The built-in being run (argument readers name it in their messages).
extern BuiltinFunctionEntry* g_CurrentBuiltin;
// The arguments of the script or built-in run through Script_PerformByIndex.
extern RValue* g_CurrentArgs;
extern int32_t g_CurrentArgCount;
// Constructor entries that `new` has allowed; `new` saves it, sets 1 around
// the constructor call and restores it.
extern int32_t g_NewCallCounter;

// Allows one constructor entry for the life of the scope (a `new`, or a
// function run by id); nested scopes get their own.
class NewCallScope {
public:
    NewCallScope() : m_saved(g_NewCallCounter) { g_NewCallCounter = 1; }
    ~NewCallScope() { g_NewCallCounter = m_saved; }
    NewCallScope(const NewCallScope&) = delete;
    NewCallScope& operator=(const NewCallScope&) = delete;

private:
    int32_t m_saved;
};
// The options-chunk flag: a method call passes the caller's self as other.
extern bool g_MethodCallerAsOther;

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

// Releases what the value held and leaves it undefined.
inline void Value_SetUndefined(RValue& v)
{
    Value_Free(&v);
    v.payload = 0;
    v.kind = VALUE_UNDEFINED;
}
// Compiled code's call of a built-in, by the index resolved at load. Neither
// the index nor the argument count is checked: both come from the binding.
RValue* CallBuiltinByIndex(CInstance* self, CInstance* other, RValue& result, int32_t argc, int32_t index, RValue** argv);
// The same over a flat array of arguments that the caller keeps alive and
// releases: nothing is copied, so the game's scripts, which build their
// arguments in place, pay for none. Inline, so that a caller's fresh result
// is not released again and the handler is reached in one call.
inline RValue* CallBuiltinFlat(CInstance* self, CInstance* other, RValue& result, int32_t argc, int32_t index, RValue* args)
{
    Value_SetUndefined(result);
    BuiltinFunctionEntry& entry = g_BuiltinFunctions[index];
    CurrentBuiltinScope current(&entry);
    const ProfilerScope profile(PROFILER_BUILTIN, index);
    Function_CallHandler(entry.handler, entry.argc, result, self, other, argc, args);
    return &result;
}
// Runs a script (id >= 100000) or a built-in (0 <= id < count); false for
// any other id or a missing script.
bool Script_PerformByIndex(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue& result, RValue* args);
// The same, with the arguments taken from an array record (null: none).
bool Script_PerformWithArgArray(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue& result, RefArray* array);
// Calls a method value, or a number or script reference naming a function.
RValue* Method_CallValue(CInstance* self, CInstance* other, RValue& result, int32_t argc, const RValue& callee, RValue** argv);
class CScriptRef;

// Keeps an object a collector root for the life of the scope, however the
// scope is left.
class GCRootGuard {
public:
    explicit GCRootGuard(ZBObjectBase* object);
    ~GCRootGuard();
    GCRootGuard(const GCRootGuard&) = delete;
    GCRootGuard& operator=(const GCRootGuard&) = delete;
};

// The method object a value holds, null for any other value. Inline, as the
// next one: the run loop's method calls ask both on every call.
inline CScriptRef* Method_FromValue(const RValue& value)
{
    if (Value_Kind(&value) != VALUE_OBJECT || value.obj == nullptr || value.obj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
    return static_cast<CScriptRef*>(value.obj);
}
// Whether a value may name a script for a callback slot: a number (a script
// index), a method object or a script reference.
bool Method_IsScriptValue(const RValue& value);
// The object a method is bound to, null when unbound.
inline ZBObjectBase* Method_GetBoundSelf(const CScriptRef* method)
{
    return Value_Kind(&method->m_boundSelf) == VALUE_OBJECT ? method->m_boundSelf.obj : nullptr;
}
// A script slot of a camera or layer: a method object, else a value read as
// a script index (counted from the script base when below 100000); -1 names
// none.
bool Script_SlotNamesScript(const RValue& slot);
// Runs the slot's script with self as self and other and no arguments.
void Script_RunSlot(const RValue& slot, CInstance* self);

// Calls a method object: its interpreted script, native handler, compiled
// function or extension function. 2 when a script exception is being
// delivered (g_ExceptionUnwinding), else 0.
int32_t Method_CallFunctionObject(CInstance* self, CInstance* other, RValue& result, CScriptRef* method, int32_t argc, RValue* args);
// 1 when the value is not a method (nothing called), else the status of
// Method_CallFunctionObject; a bound method runs with its object as self and
// the given self as other.
int32_t Method_CallIfMethod(CInstance* self, CInstance* other, RValue& result, const RValue& value, int32_t argc, RValue* args);
// The same for built-ins that call back into script code: other is always
// the given self.
int32_t Method_CallAsCallback(CInstance* self, RValue& result, const RValue& value, int32_t argc, RValue* args);
// Runs the interpreted script of a method: locals linked to the captured
// scope, arguments padded to the declared "length" when padToLength, an
// arguments object when the code asks for one; the locals object is released
// at return unless the code's flags hold one of keepLocalsFlags.
void Method_CallInterpreted(CScriptRef* method, CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue* args,
                            bool padToLength, int32_t keepLocalsFlags);
// out = the unbound method value of a function id, made by the built-in
// `method`.
void Method_MakeFromId(RValue* out, int32_t id, CInstance* self, CInstance* other);

// The first call of every compiled constructor.
void Constructor_Enter(ZBObjectBase* self, ZBObjectBase* staticObject);
// The static object of a script function (id >= 100000), made on first use
// and cached; null for other ids and missing scripts.
ZBObjectBase* Constructor_GetStaticObject(int32_t id);
// Forgets the cached static objects with the scripts they belong to.
void Constructor_ClearStaticCache();

// out = object value of a new method over a compiled function, bound to
// the object when one is given; a constructor script's method is marked a
// constructor and shares the script's static object.
void Value_MakeMethod(RValue* out, CompiledScriptFunction fn, ZBObjectBase* bound);
// out = object value holding a new empty method object.
void Value_NewScriptRef(RValue* out);
// A locals object of n slots (class "Locals"); null for n <= 0.
ZBObjectBase* Locals_Create(int32_t n);
// The data file's largest local count: the size of interpreted calls' locals.
extern int32_t g_CodeMaxLocals;

// ---- Code objects ---------------------------------------------------------

// The kind a code object is created with (its creation type + 1).
enum : int32_t {
    CODE_KIND_RUN = 1,
    CODE_KIND_RUN_ALT = 2,
    CODE_KIND_CONSTANT = 3,
};

// Bits 0..2 of a code object's flags.
enum : int32_t {
    CODE_FLAG_ARGUMENTS_OBJECT = 1, // calls through function objects build an arguments object
    CODE_FLAG_KEEP_LOCALS = 2,      // calls through method values leave the locals to the collector
    CODE_FLAG_NO_LOCALS = 4,        // bytecode calls make no locals object
};

// A code entry of the data file, bound to the compiled function of the same
// index (compiled-code mode) or to bytecode for the interpreter.
class CCode {
public:
    CCode(int32_t index, uint32_t type);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* m_next = nullptr; // on the list of all code objects, newest first
    int32_t m_kind;
    int32_t m_valid = 1;
    const char* m_source = "";
    RValue m_constant;
    void* m_bytecode = nullptr;    // the interpreter's buffer; null in compiled mode
    void* m_debugBuffer = nullptr; // the interpreter's debug table
    const char* m_codeText = "";
    const char* m_name = nullptr;
    int32_t m_codeIndex;
    CompiledFunctionEntry* m_compiledEntry = nullptr;
    bool m_detached = false;
    int32_t m_scriptForm = 0; // 1: called in the script form
    int32_t m_locals = 0;
    int32_t m_args = 0;
    int32_t m_flags = 0;
    ZBObjectBase* m_staticObject = nullptr;
};

// Moves whenever a code object is made or deleted or given new bytecode
// (never 0): what the interpreter found out about a code object stays true
// while it holds.
extern uint64_t g_CodeEpoch;

// The list of all code objects.
extern CCode* g_CodeList;
extern int32_t g_CodeListCount;

// The code table of rooms and UI layers.
struct CodeTable {
    CCode** entries;
    int32_t capacity;
    int32_t count;
};
extern CodeTable g_CodeTable;

// "-oldexec": code execution is switched off; every run reports success.
extern bool g_CodeExecutionOff;

// The code object's code index (bit 31 cleared).
inline int32_t Code_GetIndex(const CCode* code) { return code->m_codeIndex; }
// Whether code entries get code objects: the data file has a code chunk
// (interpreted mode) or a compiled module is bound.
bool Code_CanMakeObjects();
// The one check of a code index that a record of the data file names, made
// by every loader: -1 (the record's "no code") or an entry of the code table
// (the CODE chunk's entries in interpreted mode, the compiled module's
// functions in compiled mode; bit 31, a constructor's mark, aside). Any
// other index fails the load: "Error on load" and a line naming the record
// (`record` and what follows, printf-style: "SCPT: script 1 (scr_filt)")
// with the index and the table's size, exit code 1. A data file without
// code has no table to check against.
bool Code_CheckRecordIndex(int32_t codeIndex, const char* record, ...) __attribute__((format(printf, 2, 3)));
bool Code_CheckRecordIndexV(int32_t codeIndex, const char* record, va_list args);
// Appends a code object for the index (null for -1) and answers its table
// index. The caller has checked the index.
int32_t Code_Add(int32_t index, uint32_t type);
CCode* Code_Get(int32_t tableIndex);
// The first code object made for a code index; null for none.
CCode* Code_FindByIndex(int32_t codeIndex);
// What the debugger link knows a code object by: the address of its
// bytecode words, 0 when it has none (compiled code).
uint64_t Code_Identity(const CCode* code);
// Empties the code table (its code objects belong to it).
void Code_FreeTable();
// Interpreted mode: a code object over a bytecode buffer, which it then
// owns. startOffset: where its runs begin in the buffer's words (several code
// objects may share one block of words); argWord: the 13-bit declared
// argument count and the three flag bits above it. Bit 31 of index marks a
// constructor.
CCode* Code_CreateInterpreted(int32_t index, uint32_t type, const char* name, VMBuffer* buffer, int32_t startOffset,
                              int32_t locals, int32_t argWord);
// Gives a code object a bytecode buffer (which it then owns) with the CODE
// entry's name, start offset, local count and argument word.
void Code_AttachBytecode(CCode* code, VMBuffer* buffer, const char* name, int32_t startOffset, int32_t locals, int32_t argWord);
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t flag);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t flag);
bool Code_ExecuteSafe(CInstance* self, CInstance* other, CCode* code, RValue& result, int32_t flag);
