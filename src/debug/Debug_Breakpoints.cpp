#include "debug/Debug_Breakpoints.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Chunk.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "code/GC.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"
#include "debug/Debug_Data.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Main.h"
#include "debug/Profiler.h"
#include "extension/Extension_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

DebugPatch g_DebugPatches[kDebugPatchCount];
bool g_DebuggerPatchHold = false;
bool g_DebuggerCodeReceived = false;
DebuggerStep g_DebuggerStep;

namespace {

// The last entry is never filled.
constexpr int32_t kUsablePatches = kDebugPatchCount - 1;
constexpr int32_t kPollMicroseconds = 500000;
constexpr const char* kUnableToEvaluate = "Unable to evaluate";
// The word a watch's rewritten offsets get: push of an expression string.
constexpr uint32_t kPushExpressionString = 0xC0070000u;
constexpr uint32_t kVarRefKeptBits = 0xF8000000u;
// A code index no entry of the data file has: watch code binds to none.
constexpr int32_t kWatchCodeIndex = 0x7FFFFFFF;

// Condition evaluation plants nothing: its code may call the code it guards.
int32_t s_applyBlocked = 0;
// The link is being served: a run loop inside (a watch) does not poll again.
bool s_serving = false;
int64_t s_lastPoll = 0;
// Ticks come every 4096 branches: five of them pass more than 20,000 instructions.
constexpr int32_t kTicksPerPoll = 5;
int32_t s_ticks = 0;

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FreeEntry(DebugPatch& patch)
{
    if (patch.target != nullptr) VM_UnmarkWord(patch.target);
    MEM_FREE(patch.condition);
    patch = {0, nullptr, 0, nullptr};
}

// A table emptied between polls would leave break words behind: they go back first.
void EmptyTable()
{
    Debug_RestorePatches();
    for (DebugPatch& patch : g_DebugPatches) FreeEntry(patch);
}

bool IsInstructionStart(const uint8_t* words, int32_t size, int32_t offset)
{
    int32_t at = 0;
    while (at < offset) at += VM_InstructionLength(VM_CodeWord(words + at));
    return at == offset && offset < size;
}

} // namespace

// ---- the patch table ------------------------------------------------------------

DebugPatch* Debug_FindPatch(const uint8_t* target)
{
    for (int32_t i = 0; i < kUsablePatches; ++i)
        if (g_DebugPatches[i].target == target) return &g_DebugPatches[i];
    return nullptr;
}

void Debug_AddPatch(uint8_t* target, int32_t size, const uint8_t* bytes)
{
    if (target == nullptr || Debug_FindPatch(target) != nullptr) return;
    DebugPatch* entry = Debug_FindPatch(nullptr);
    if (entry == nullptr) return;
    entry->target = target;
    entry->savedWord = VM_CodeWord(target);
    entry->conditionSize = size > 0 ? size : 0;
    entry->condition = nullptr;
    if (entry->conditionSize > 0) {
        entry->condition = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
        std::memcpy(entry->condition, bytes, size_t(size));
    }
    VM_MarkWord(target, entry->savedWord);
}

void Debug_RemovePatch(const uint8_t* target)
{
    DebugPatch* patch = target != nullptr ? Debug_FindPatch(target) : nullptr;
    if (patch == nullptr) return;
    std::memcpy(patch->target, &patch->savedWord, 4);
    FreeEntry(*patch);
}

void Debug_ForgetPatchesIn(const uint8_t* words, int32_t size)
{
    for (DebugPatch& patch : g_DebugPatches) {
        if (patch.target == nullptr || patch.target < words || patch.target >= words + size) continue;
        std::memcpy(patch.target, &patch.savedWord, 4);
        FreeEntry(patch);
    }
}

void Debug_RestorePatches()
{
    for (const DebugPatch& patch : g_DebugPatches)
        if (patch.target != nullptr) std::memcpy(patch.target, &patch.savedWord, 4);
}

void Debug_ApplyPatches()
{
    if (g_DebuggerPatchHold || s_applyBlocked > 0) return;
    for (const DebugPatch& patch : g_DebugPatches)
        if (patch.target != nullptr) std::memcpy(patch.target, &VM_BREAKPOINT_WORD, 4);
}

void Debug_ResetPatches()
{
    EmptyTable();
    g_DebuggerPatchHold = false;
}

void Debug_ClearPatches() { EmptyTable(); }

void Debug_HoldPatchesForRestart()
{
    g_DebuggerPatchHold = true;
    Debug_RestorePatches();
}

void Debug_ReapplyAfterRestart()
{
    if (!g_DebuggerPatchHold) return;
    g_DebuggerPatchHold = false;
    if (Debug_RunLoopActive()) Debug_ApplyPatches();
}

// ---- code updates ------------------------------------------------------------------

uint8_t* Debug_FindListedWord(uint64_t target)
{
    for (const CCode* code = g_CodeList; code != nullptr; code = code->m_next) {
        const auto* buffer = static_cast<const VMBuffer*>(code->m_bytecode);
        if (buffer == nullptr) continue;
        const uint64_t words = uint64_t(reinterpret_cast<uintptr_t>(buffer->m_words));
        if (target < words || target >= words + uint64_t(buffer->m_size) || (target - words) % 4 != 0) continue;
        const int32_t offset = int32_t(target - words);
        if (IsInstructionStart(buffer->m_words, buffer->m_size, offset)) return buffer->m_words + offset;
    }
    return nullptr;
}

void Debug_ProcessCodeUpdate(const uint8_t* data, int32_t length)
{
    g_DebuggerCodeReceived = true;
    DebugRequest request(data, length);
    int32_t n = 0;
    // A block is at least its target, kind and size.
    if (!request.Count(16, &n)) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t low = request.U32();
        const uint64_t target = low | uint64_t(request.U32()) << 32;
        const uint32_t kind = request.U32();
        const int32_t size = request.S32();
        const uint8_t* bytes = size > 0 ? request.Take(size) : nullptr;
        if (request.Failed() || size < 0) return;
        uint8_t* word = Debug_FindListedWord(target);
        if (word == nullptr) continue;
        if (kind != 0) Debug_AddPatch(word, size, bytes);
        else Debug_RemovePatch(word);
    }
}

// ---- steps ----------------------------------------------------------------------------

namespace {

int32_t LineAt(const VMContext* context, int32_t offset)
{
    return VMDebug_FindLine(VMDebug_FindInfo(VM_DebugTable(context), offset), VM_SourceText(context), nullptr);
}

int32_t TotalDepth(const VMContext* context)
{
    int32_t depth = 0;
    for (; context != nullptr; context = context->outer) depth += context->depth + 1;
    return depth;
}

} // namespace

void Debug_ForgetStepPlace()
{
    g_DebuggerStep.line = -1;
    g_DebuggerStep.code = nullptr;
    g_DebuggerStep.self = nullptr;
}

void Debug_SetStep(int32_t kind)
{
    Debug_SetPaused(false);
    if (const VMContext* context = g_VMContext) {
        g_DebuggerStep.line = LineAt(context, context->pc);
        g_DebuggerStep.code = context->code;
        g_DebuggerStep.self = context->self;
        g_DebuggerStep.depth = TotalDepth(context);
    } else {
        Debug_ForgetStepPlace();
        g_DebuggerStep.depth = 0;
    }
    g_DebuggerStep.kind = kind;
    // Steps are followed instruction by instruction, outside the loop's forms.
    g_VMLeaveForms = kind >= 0;
}

bool Debug_StepStops(const VMContext* context)
{
    const DebuggerStep& step = g_DebuggerStep;
    if (step.kind < 0) return false;
    const bool sameCode = context->code == step.code && context->self == step.self;
    if (sameCode && LineAt(context, context->pc) == step.line) return false;
    if (step.kind == 0) return true;
    if (TotalDepth(context) > step.depth) return false;
    return step.kind == 1 || !sameCode;
}

namespace {

// The instruction word a finished step stopped before, while it is about to
// run: a break word there runs the word it replaced instead of stopping a
// second time. Code the instruction calls stops at its own breakpoints.
const uint8_t* s_stoppedBefore = nullptr;

void PauseWhereTheCodeStands()
{
    g_DebuggerStep.kind = -1;
    Profiler_SetSuspended(true);
    if (Debug_RunLoopActive()) Debug_PauseLoop();
}

} // namespace

void Debug_StopHere(const uint8_t* instruction)
{
    PauseWhereTheCodeStands();
    s_stoppedBefore = instruction;
}

void Debug_StoppedInstructionRan() { s_stoppedBefore = nullptr; }

// ---- the interpreter's side ----------------------------------------------------------

bool Debug_RunLoopActive() { return g_DebugLink.server != nullptr; }

void Debug_ServeUnpatched(void (*serve)())
{
    if (s_serving) return;
    s_serving = true;
    s_lastPoll = NowMicroseconds();
    Debug_RestorePatches();
    serve();
    Debug_ApplyPatches();
    s_serving = false;
}

void Debug_RunLoopTick()
{
    if (++s_ticks < kTicksPerPoll) return;
    s_ticks = 0;
    if (!Debug_RunLoopActive() || s_serving || NowMicroseconds() - s_lastPoll < kPollMicroseconds) return;
    Debug_Poll();
    // A pause asked for while code runs stops it where it stands.
    if (g_DebuggerPaused) PauseWhereTheCodeStands();
}

namespace {

// The condition's verdict: stop when it gives more than 0.5 or fails. Its
// bytes are the caller's copy: the debugger may clear the breakpoint while
// the condition runs.
bool ConditionHolds(const std::vector<uint8_t>& condition)
{
    DebugRequest request(condition.data(), int32_t(condition.size()), 0);
    RValue result;
    Value_InitUnset(&result);
    ++s_applyBlocked;
    const bool evaluated = Debug_LinkWatchCode(request, &result);
    --s_applyBlocked;
    const bool holds = !evaluated || Value_GetReal(&result) > 0.5;
    Value_Free(&result);
    return holds;
}

} // namespace

uint8_t* Debug_Breakpoint(uint8_t* sp, uint8_t* operand, VMContext* context)
{
    uint8_t* at = context->codeWords + context->currentInstruction;
    const DebugPatch* patch = Debug_FindPatch(at);
    // What the entry holds is taken now: the debugger may clear it meanwhile.
    const uint32_t saved = patch != nullptr ? patch->savedWord : VM_CodeWord(at);
    const std::vector<uint8_t> condition = patch != nullptr ? std::vector<uint8_t>(patch->condition, patch->condition + patch->conditionSize)
                                                            : std::vector<uint8_t>();
    const bool stoppedAlready = at == s_stoppedBefore;
    s_stoppedBefore = nullptr;
    // The words go back before the condition runs: it may call this code.
    Debug_RestorePatches();
    const bool stop = !stoppedAlready && (condition.empty() || ConditionHolds(condition));
    if (stop) {
        Profiler_SetSuspended(true);
        // The stop is at the instruction, not after it.
        const int32_t pc = context->pc;
        context->pc = context->currentInstruction;
        if (Debug_RunLoopActive()) Debug_PauseLoop();
        Debug_RestorePatches();
        context->pc = pc;
    }
    if (saved != VM_BREAKPOINT_WORD) sp = VM_ChooseHandler(saved, operand)(saved, sp, operand, context);
    Debug_ApplyPatches();
    return sp;
}

// ---- watches ---------------------------------------------------------------------------

namespace {

// A watch's code as linked: its words, its strings, whether every variable
// it names was found, and whether every word its offsets name lies inside it.
struct LinkedWatch {
    std::string name;
    std::vector<uint8_t> words;
    std::vector<std::string> strings;
    bool resolved = true;
    bool inside = true;
};

// A word the code's offsets name must be a whole word inside the code; a
// watch naming any other is refused (and read on to its end).
uint8_t* WordAt(LinkedWatch& watch, int64_t offset)
{
    if (offset >= 0 && offset % 4 == 0 && offset + 4 <= int64_t(watch.words.size())) return watch.words.data() + offset;
    watch.inside = false;
    return nullptr;
}

int32_t CallableId(const char* name)
{
    if (const int32_t builtin = Function_Find(name); builtin >= 0) return builtin;
    if (const int32_t script = Script_FindByName(name); script >= 0) return script + VM_SCRIPT_ID_BASE;
    if (const int32_t extension = Extension_FindFunctionId(name); extension >= 0) return extension + VM_EXTENSION_ID_BASE;
    return -1;
}

// The references of one kind: a count, then per name its text and its uses,
// each read by `use` (at least useBytes of them).
template <typename Use>
void ReadReferences(DebugRequest& request, int32_t useBytes, Use use)
{
    int32_t count = 0;
    // A reference is at least its name and its count of uses.
    request.Count(9, &count);
    for (int32_t i = 0; i < count && !request.Failed(); ++i) {
        std::string name;
        int32_t uses = 0;
        request.Text(&name);
        request.Count(useBytes, &uses);
        for (int32_t u = 0; u < uses; ++u) use(name.c_str());
    }
}

// A variable use: its kind and the instruction whose reference word gets the slot id.
void LinkVariables(DebugRequest& request, LinkedWatch& watch)
{
    ReadReferences(request, 8, [&](const char* name) {
        const int32_t kind = request.S32();
        uint8_t* word = WordAt(watch, int64_t(request.U32()) + 4);
        const int32_t id = Variable_FindByKind(name, kind);
        if (id < 0) watch.resolved = false;
        if (word == nullptr || id < 0) return;
        const uint32_t linked = (VM_ReadWord(word) & kVarRefKeptBits) | (uint32_t(id) & VM_VARREF_ID_MASK);
        std::memcpy(word, &linked, 4);
    });
}

// A function use: the call whose operand gets the callable id.
void LinkFunctions(DebugRequest& request, LinkedWatch& watch)
{
    ReadReferences(request, 4, [&](const char* name) {
        const int32_t id = CallableId(name);
        if (uint8_t* word = WordAt(watch, int64_t(request.U32()) + 4)) std::memcpy(word, &id, 4);
    });
}

void LinkStrings(DebugRequest& request, LinkedWatch& watch)
{
    int32_t count = 0;
    request.Count(5, &count);
    watch.strings.resize(size_t(count));
    for (std::string& text : watch.strings) request.Text(&text);
    int32_t rewritten = 0;
    request.Count(4, &rewritten);
    for (int32_t i = 0; i < rewritten; ++i) {
        const int64_t offset = int64_t(request.U32());
        // The word before the offset becomes the push; its string index follows.
        uint8_t* word = WordAt(watch, offset - 4);
        if (word != nullptr && WordAt(watch, offset) != nullptr) std::memcpy(word, &kPushExpressionString, 4);
    }
}

// Reads one watch and links it; false when it cannot run.
bool LinkWatch(DebugRequest& request, LinkedWatch& watch)
{
    int32_t size = 0;
    request.Text(&watch.name);
    request.Count(1, &size);
    const uint8_t* code = size > 0 ? request.Take(size) : nullptr;
    if (code != nullptr) watch.words.assign(code, code + size);
    LinkVariables(request, watch);
    LinkFunctions(request, watch);
    LinkStrings(request, watch);
    return !request.Failed() && code != nullptr && size % 4 == 0 && watch.inside && watch.resolved;
}

// The load's check: every instruction inside the code and known, its
// branches on instruction starts, its stack use sound.
bool PassesBytecodeCheck(const LinkedWatch& watch)
{
    int32_t offset = 0;
    return Code_BytecodeProblem(watch.words.data(), int32_t(watch.words.size()), 0, &offset) == nullptr;
}

// False when it raised an error.
bool RunLinkedWatch(LinkedWatch& watch, RValue* out)
{
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(watch.words.size()));
    std::memcpy(words, watch.words.data(), watch.words.size());
    auto* buffer = new VMBuffer(words, int32_t(watch.words.size()), true);
    CCode* code = Code_CreateInterpreted(kWatchCodeIndex, 0, "watch", buffer, 0, 0, 0);
    std::vector<const char*> strings;
    for (const std::string& text : watch.strings) strings.push_back(text.c_str());
    const char* const* savedStrings = g_VMExpressionStrings;
    const int32_t savedCount = g_VMExpressionStringCount;
    g_VMExpressionStrings = strings.data();
    g_VMExpressionStringCount = int32_t(strings.size());
    const bool evaluated = Debug_EvaluateWatch(code, out);
    g_VMExpressionStrings = savedStrings;
    g_VMExpressionStringCount = savedCount;
    delete code;
    return evaluated;
}

CInstance* ScratchInstance()
{
    if (Debug_WatchInstance == nullptr) Debug_WatchInstance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
    return Debug_WatchInstance;
}

} // namespace

bool Debug_LinkWatchCode(DebugRequest& request, RValue* out)
{
    LinkedWatch watch;
    if (LinkWatch(request, watch) && PassesBytecodeCheck(watch) && RunLinkedWatch(watch, out)) return true;
    Value_SetStringCopy(out, kUnableToEvaluate);
    return false;
}

bool Debug_EvaluateWatch(CCode* code, RValue* out)
{
    CInstance* scratch = ScratchInstance();
    Value_Free(out);
    Value_InitUnset(out);
    const bool reportActive = g_ErrorReportActive, pending = g_ErrorPending, badRefs = g_VMBadRefsIgnore, raised = g_VMErrorRaised;
    g_ErrorReportActive = true;
    g_VMBadRefsIgnore = true;
    g_ErrorPending = false;
    g_VMErrorRaised = false;
    VMContext* context = g_VMContext;
    ZBObjectBase* self = context != nullptr ? context->self : scratch;
    ZBObjectBase* other = context != nullptr ? context->other : scratch;
    ZBObjectBase* locals = context != nullptr && context->locals != nullptr ? context->locals : Locals_Create(1);
    // A step asked for before the watch stays asked for after it.
    const int32_t stepKind = g_DebuggerStep.kind;
    const bool leaveForms = g_VMLeaveForms;
    g_DebuggerStep.kind = -1;
    bool failed = false;
    try {
        VM_RunCode(code, self, other, out, locals, context != nullptr ? context->argCount : 0, context != nullptr ? context->arguments : nullptr);
    } catch (const ZBQNLException&) {
        failed = true;
    }
    g_DebuggerStep.kind = stepKind;
    g_VMLeaveForms = leaveForms;
    if (context == nullptr || context->locals == nullptr) GC_FreeObject(locals, false);
    failed = failed || g_ErrorPending || g_VMErrorRaised;
    g_ErrorReportActive = reportActive;
    g_ErrorPending = pending;
    g_VMBadRefsIgnore = badRefs;
    g_VMErrorRaised = raised;
    return !failed;
}

void Debug_EvaluateWatches(IBuffer* reply, DebugRequest& request)
{
    int32_t n = 0;
    // A watch is at least its id, its name and its code size.
    request.Count(13, &n);
    const uint32_t countAt = reply->m_Position;
    Buffer_WriteU32(reply, 0);
    uint32_t written = 0;
    for (int32_t i = 0; i < n && !request.Failed(); ++i, ++written) {
        const uint32_t id = request.U32();
        RValue result;
        Value_InitUnset(&result);
        Debug_LinkWatchCode(request, &result);
        Buffer_WriteU32(reply, id);
        Debug_WriteValue(reply, &result);
        Value_Free(&result);
    }
    const uint32_t end = reply->m_Position;
    reply->m_Position = countAt;
    Buffer_WriteU32(reply, written);
    reply->m_Position = end;
}
