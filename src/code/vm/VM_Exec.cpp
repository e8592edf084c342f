#include "code/vm/VM_Exec.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Exception.h"
#include "code/Code_Function.h"
#include "code/Code_Interpreter.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Profiler.h"
#include "linux/MessageBox.h"
#include "linux/StackGuard.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"

VMContext* g_VMContext = nullptr;
int64_t g_VMRunCount = 0;
bool g_VMTraceCodeNames = false;
bool g_VMDisassembleBeforeRun = false;
bool g_VMErrorRaised = false;
void (*g_VMPumpMessages)() = nullptr;
bool g_VMLeaveForms = false;

void VM_BranchTick()
{
    if (g_VMPumpMessages != nullptr) g_VMPumpMessages();
    if (Debug_RunLoopActive()) Debug_RunLoopTick();
}
bool g_VMFatalKeepsProcess = false;

namespace {

constexpr size_t kFatalTextBytes = 1024;

const char* CodeName(const CCode* code) { return code->m_name != nullptr ? code->m_name : "<unknown>"; }

uint8_t* BlockEnd(const VMContext* context) { return context->stackBlock + context->stackSize; }


// A frame's try records go with it.
void FreeTryRecords(uint8_t* frame)
{
    auto* record = static_cast<TryRecord*>(VMFrame_TryRecord(frame));
    while (record != nullptr) {
        TryRecord* outer = record->outer;
        MEM_FREE(record);
        record = outer;
    }
    VMFrame_SetTryRecord(frame, nullptr);
}

// Null when unwinding popped every frame of a context.
bool HasHandler(const uint8_t* frame)
{
    if (frame == nullptr) return false;
    const auto* record = static_cast<const TryRecord*>(VMFrame_TryRecord(frame));
    return record != nullptr && (record->catchOffset != -1 || record->finallyOffset != -1);
}

const uint8_t* CallerFrame(const VMContext* context, const uint8_t* frame)
{
    const int32_t offset = VMFrame_CallerOffset(frame);
    return offset >= 0 ? VMStack_AtOffset(context, offset) : nullptr;
}

// Whether some frame of some run has a try record with a handler.
bool AnyHandler()
{
    for (const VMContext* c = g_VMContext; c != nullptr; c = c->outer)
        for (const uint8_t* frame = c->frame; frame != nullptr; frame = CallerFrame(c, frame))
            if (HasHandler(frame)) return true;
    return false;
}

// Where the exception being delivered resumes: chosen by the handler search,
// read by the loop of the catching run.
struct CatchState {
    VMContext* context;
    int32_t stackOffset;
    int32_t argCount;
    int32_t argsOffset;
    int32_t rootDepth;
};
CatchState s_catch = {nullptr, 0, 0, 0, 0};

// Head-room no stack has: the next instruction goes to the grow path, which
// leaves the loop.
const uint8_t* const kNoHeadroom = reinterpret_cast<const uint8_t*>(UINTPTR_MAX);

void FreeOwnedLocals(ZBObjectBase* locals, int32_t borrowed)
{
    if (locals != nullptr && borrowed == 0) GC_FreeObject(locals, false);
}

// Points the context at a buffer's code and prepared tables, to run on from
// pc (never negative).
void EnterBuffer(VMContext* context, VMBuffer* buffer, int32_t pc)
{
    if (buffer->m_handlers == nullptr) buffer->Prepare();
    int32_t* const offsetMap = buffer->m_offsetMap;
    context->pc = pc;
    context->buffer = buffer;
    context->codeWords = buffer->m_words;
    context->codeSize = buffer->m_size;
    context->fast = buffer->m_fast;
    context->nextHandler = offsetMap[uint32_t(pc) / 4];
}


// What a run changes in process-wide state and puts back however it ends:
// the frames still open (an exception passing through, or a fatal error
// that only ended the code), the locals, the argument globals, the context
// link and the stack block.
class RunScope {
public:
    explicit RunScope(VMContext& context)
        : m_context(context), m_argCount(g_CurrentArgCount), m_args(g_CurrentArgs), m_exceptions(std::uncaught_exceptions())
    {
    }
    ~RunScope()
    {
        // An exception passing through leaves what the frames pushed.
        if (std::uncaught_exceptions() > m_exceptions) VM_UnwindFrames(&m_context, nullptr, nullptr);
        while (m_context.frame != nullptr && !VMFrame_IsBottom(m_context.frame)) VM_PopFrame(&m_context);
        if (m_context.frame != nullptr) FreeTryRecords(m_context.frame);
        if (s_catch.context == &m_context) s_catch.context = nullptr;
        FreeOwnedLocals(m_context.locals, m_context.localsBorrowed);
        g_CurrentArgCount = m_argCount;
        g_CurrentArgs = m_args;
        if (m_context.outer != nullptr) m_context.outer->inner = nullptr;
        g_VMContext = m_context.outer;
        VMStack_FreeChunk(m_context.stackBlock);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    VMContext& m_context;
    int32_t m_argCount;
    RValue* m_args;
    int m_exceptions;
};

void OnStackOverflow() { VM_ReportStackOverflow(); }

// Calls between bytecode functions stay on the value stack, so unbounded
// recursion never reaches the native guard: past this size the run stops
// with the same report, instead of taking memory until the system refuses.
constexpr int64_t kValueStackLimit = 16 * 1024 * 1024;

} // namespace

int32_t VMStack_OffsetOf(const VMContext* context, const void* p) { return int32_t(BlockEnd(context) - static_cast<const uint8_t*>(p)); }

uint8_t* VMStack_AtOffset(const VMContext* context, int32_t offset) { return BlockEnd(context) - offset; }

// With the sanitizers the blocks come from the C heap and go back to it: a
// pooled block keeps the stale entries of earlier runs, which hide a value
// nothing releases from the leak check, and a use after its run from the
// address check.
uint8_t* VMStack_AllocChunk(CVMStackBucket* pool, bool clear)
{
#if !defined(QUARNEL_SANITIZE)
    if (void* block = pool->Alloc(clear)) return static_cast<uint8_t*>(block);
#else
    (void)pool;
#endif
    return static_cast<uint8_t*>(MemoryManager_Alloc(VM_STACK_BLOCK_BYTES, __FILE__, __LINE__, clear));
}

void VMStack_FreeChunk(uint8_t* block)
{
#if !defined(QUARNEL_SANITIZE)
    if (g_VMStackBucket.FreeBlock(block)) return;
#endif
    MEM_FREE(block);
}

uint8_t* VMStack_Grow(uint8_t* sp, VMContext* context, int32_t bytes)
{
    // At least doubling: growing by the asked amount alone copies the whole
    // stack again every few calls, which makes deep recursion quadratic.
    bytes = std::max(bytes, context->stackSize);
    uint8_t* oldBlock = context->stackBlock;
    uint8_t* oldEnd = BlockEnd(context);
    if (int64_t(context->stackSize) + bytes > kValueStackLimit) VM_ReportStackOverflow();
    const int32_t newSize = context->stackSize + bytes;
    auto* newBlock = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(newSize), __FILE__, __LINE__, false));
    std::memcpy(newBlock + bytes, oldBlock, size_t(context->stackSize));
    const ptrdiff_t move = (newBlock + newSize) - oldEnd;
    auto rebase = [&](auto* p) {
        const auto* at = reinterpret_cast<const uint8_t*>(p);
        return at >= oldBlock && at <= oldEnd ? reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + move) : p;
    };
    sp = rebase(sp);
    context->frame = rebase(context->frame);
    context->arguments = rebase(context->arguments);
    g_CurrentArgs = rebase(g_CurrentArgs);
    context->stackBlock = newBlock;
    context->stackSize = newSize;
    VMStack_FreeChunk(oldBlock);
    return sp;
}

void VM_RunCode(CCode* code, ZBObjectBase* self, ZBObjectBase* other, RValue* result, ZBObjectBase* locals, int32_t argc,
                RValue* args)
{
    VM_InstallStackOverflowGuard();
    auto* buffer = static_cast<VMBuffer*>(code->m_bytecode);
    if (g_VMTraceCodeNames) g_DebugConsole.Output("script = %s\n", CodeName(code));
    if (g_VMDisassembleBeforeRun) VM_DisassembleCode(CodeName(code), buffer, &g_DebugConsole);

    VMContext context{};
    context.outer = g_VMContext;
    context.stackBlock = VMStack_AllocChunk(&g_VMStackBucket, false);
    context.stackSize = VM_STACK_BLOCK_BYTES;
    RunScope scope(context);

    const int32_t n = std::max(code->m_args, argc);
    const int32_t argBytes = VM_VALUE_BYTES * n;
    if (BlockEnd(&context) - VM_VALUE_BYTES - argBytes < context.stackBlock + VM_STACK_HEADROOM)
        VMStack_Grow(BlockEnd(&context), &context, argBytes - VM_STACK_BLOCK_BYTES + VM_STACK_HEADROOM);
    auto* argArea = reinterpret_cast<RValue*>(BlockEnd(&context) - VM_VALUE_BYTES - argBytes);
    if (argc > 0) std::memcpy(argArea, args, size_t(argc) * sizeof(RValue));
    for (int32_t i = argc; i < n; ++i) VMStack_SetUndefined(&argArea[i]);

    g_CurrentArgCount = n;
    g_CurrentArgs = argArea;
    g_ArrayOwner = reinterpret_cast<int64_t>(self);

    uint8_t* frame = reinterpret_cast<uint8_t*>(argArea) - VM_FRAME_BYTES;
    std::memset(frame, 0, VM_FRAME_BYTES);
    VMFrameHeader header{};
    header.marker = VM_FRAME_MARKER;
    header.savedFrame = -1;
    header.savedArgCount = n;
    header.savedArgBase = VMStack_OffsetOf(&context, argArea);
    VMFrame_Write(frame, header);
    context.frame = frame;
    context.arguments = argArea;
    context.argCount = n;
    context.self = self;
    context.other = other;
    context.code = code;

    if (g_VMContext != nullptr) g_VMContext->inner = &context;
    g_VMContext = &context;
    EnterBuffer(&context, buffer, code->m_scriptForm);

    if (locals != nullptr) {
        context.locals = locals;
        context.localsBorrowed = 1;
    } else if (code->m_locals >= 1) {
        context.locals = Locals_Create(code->m_locals);
    }
    if (Debug_RunLoopActive()) VM_RunLoopDebug(&context, result);
    else VM_RunLoop(&context, result);
}

namespace {

// Hands a script exception raised by native code inside a handler to the
// try records of the bytecode frames; rethrown when none has a handler.
void DeliverException(const ZBQNLException& exception)
{
    if (!AnyHandler()) throw;
    Exception_Raise(exception.Value());
}

// The catching run resumes at its handler with the exception value on top.
uint8_t* ResumeAtHandler(VMContext* context)
{
    uint8_t* sp = VMStack_AtOffset(context, s_catch.stackOffset) - VM_VALUE_BYTES;
    RValue exception;
    Value_CopyConstruct(&exception, &g_PendingException);
    VMStack_Write(sp, exception);
    g_ExceptionUnwinding = false;
    g_CurrentArgCount = s_catch.argCount;
    g_CurrentArgs = reinterpret_cast<RValue*>(VMStack_AtOffset(context, s_catch.argsOffset));
    context->arguments = g_CurrentArgs;
    context->argCount = s_catch.argCount;
    GC_PopRoots(GC_RootDepth() - (s_catch.rootDepth + 1));
    return sp;
}

} // namespace

namespace {

constexpr uint32_t kKindMask = VALUE_KIND_MASK;

// Kinds a value entry copies as its 16 bytes alone: nothing to count, no
// object behind it.
bool IsPlainNumber(const RValue* v)
{
    const uint32_t kind = v->kind & kKindMask;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The own cell of a member of a (non-null) object, through the access's cache.
RValue* CachedCell(VMLocalCache& cache, ZBObjectBase* object, int32_t id)
{
    const uint64_t epoch = g_ObjectCellEpoch.load(std::memory_order_relaxed);
    // A hit is the rule once an access has run: its way is the straight one.
    if (__builtin_expect(cache.object == object && cache.epoch == epoch, 1)) return cache.cell;
    RValue* cell = object->FindSlot(id);
    if (cell != nullptr) cache = {object, epoch, cell};
    return cell;
}

// An operand of the fast arithmetic and comparison forms: a real (reals and
// bools in values, ".d") or an int32 (int32 values, ".i").
struct FastNumber {
    bool real;
    double d;
    int32_t i;
    double AsReal() const { return real ? d : double(i); }
};

inline __attribute__((always_inline)) bool ReadFastValue(const RValue* v, FastNumber* n)
{
    const uint32_t kind = v->kind & kKindMask;
    if (kind == VALUE_REAL || kind == VALUE_BOOL) *n = {true, v->real, 0};
    else if (kind == VALUE_INT32) *n = {false, 0, v->i32};
    else return false;
    return true;
}

inline __attribute__((always_inline)) bool ReadFastNumber(uint32_t type, const uint8_t* at, FastNumber* n)
{
    switch (type) {
    case VM_TYPE_DOUBLE: *n = {true, VMStack_Read<double>(at), 0}; return true;
    case VM_TYPE_INT: *n = {false, 0, VMStack_Read<int32_t>(at)}; return true;
    default: {
        const RValue value = VMStack_Read<RValue>(at);
        return ReadFastValue(&value, n);
    }
    }
}

// The cell of a group's local operand, or null when it is none (also when
// the local does not exist: *missing is set then).
RValue* FindOperandCell(const VMOperand& operand, ZBObjectBase* locals, bool* missing)
{
    if (operand.source != VM_SOURCE_LOCAL) return nullptr;
    RValue* cell = locals != nullptr ? locals->FindSlot(operand.id) : nullptr;
    if (cell == nullptr) *missing = true;
    return cell;
}

// The cells of the group's locals, looked up once per locals object; null
// while one of them does not exist (the handlers make it or raise the error).
inline __attribute__((always_inline)) const VMGroupCells* GroupCells(VMOperation& operation, ZBObjectBase* locals)
{
    VMGroupCells& cells = operation.cells;
    const uint64_t epoch = g_ObjectCellEpoch.load(std::memory_order_relaxed);
    if (__builtin_expect(cells.locals == locals && cells.epoch == epoch, 1)) return &cells;
    bool missing = false;
    RValue* left = FindOperandCell(operation.left, locals, &missing);
    RValue* right = FindOperandCell(operation.right, locals, &missing);
    if (operation.path == VM_PATH_REAL_PAIR && right == nullptr) right = &operation.rightReal;
    RValue* store = nullptr;
    if (operation.place == VM_RESULT_LOCAL) {
        store = locals != nullptr ? locals->FindSlot(operation.storeId) : nullptr;
        missing = missing || store == nullptr;
    }
    if (missing) return nullptr;
    cells = {locals, epoch, left, right, store};
    return &cells;
}

RValue* IdMemberNumber(int32_t target, int32_t id);

// What the pushes of a grouped operand would have pushed, when that is a
// number the fast forms take; cell: a local operand's.
inline __attribute__((always_inline)) bool ReadOperand(const VMOperand& operand, const RValue* cell, FastNumber* n)
{
    switch (operand.source) {
    case VM_SOURCE_LOCAL: return ReadFastValue(cell, n);
    case VM_SOURCE_ARGUMENT: return operand.id < g_CurrentArgCount && ReadFastValue(&g_CurrentArgs[operand.id], n);
    case VM_SOURCE_INT: *n = {false, 0, operand.integer}; return true;
    case VM_SOURCE_REAL: *n = {true, operand.real, 0}; return true;
    case VM_SOURCE_BUILTIN: return false; // read by the group's own step
    case VM_SOURCE_ID_MEMBER: {
        const RValue* member = IdMemberNumber(operand.integer, operand.id);
        return member != nullptr && ReadFastValue(member, n);
    }
    }
    return false;
}

int32_t ApplyInt32(VMFastOp op, int32_t a, int32_t b)
{
    const auto x = uint32_t(a);
    const auto y = uint32_t(b);
    return int32_t(op == VM_FAST_ADD ? x + y : op == VM_FAST_SUB ? x - y : x * y);
}

// A sum is the common operation: its way is the straight one.
double ApplyReal(VMFastOp op, double a, double b)
{
    if (__builtin_expect(op == VM_FAST_ADD, 1)) return a + b;
    return op == VM_FAST_SUB ? a - b : a * b;
}

bool HasValueOperand(uint32_t word) { return VM_FirstType(word) == VM_TYPE_VARIABLE || VM_SecondType(word) == VM_TYPE_VARIABLE; }

// An operator's result pushed as a value when an operand was one, else as
// a raw entry.
inline __attribute__((always_inline)) uint8_t* PushFastNumber(const FastNumber& result, bool value, uint8_t* sp)
{
    if (!value) {
        if (result.real) return VMStack_Push<double>(sp, result.d);
        return VMStack_Push<int32_t>(sp, result.i);
    }
    RValue v;
    v.flags = 0;
    if (result.real) {
        v.real = result.d;
        v.kind = VALUE_REAL;
    } else {
        v.i64 = 0;
        v.i32 = result.i;
        v.kind = VALUE_INT32;
    }
    return VMStack_Push(sp, v);
}

// add, sub and mul as their handlers compute them for these operands.
inline __attribute__((always_inline)) uint8_t* PushArithmetic(VMFastOp op, const FastNumber& left, const FastNumber& right, bool value,
                                                              uint8_t* sp)
{
    if (left.real || right.real) return PushFastNumber({true, ApplyReal(op, left.AsReal(), right.AsReal()), 0}, value, sp);
    return PushFastNumber({false, 0, ApplyInt32(op, left.i, right.i)}, value, sp);
}

// mod as its handler computes it for these operands; false, with nothing
// pushed, for a divisor the handler refuses (its error is the handler's).
inline __attribute__((always_inline)) bool PushRemainder(uint32_t word, const FastNumber& left, const FastNumber& right, uint8_t** sp)
{
    constexpr double kSmallestDivisor = 1e-10;
    FastNumber result;
    if (left.real || right.real) {
        const double divisor = right.AsReal();
        if (std::fabs(divisor) < kSmallestDivisor) return false;
        result = {true, Real_Remainder(left.AsReal(), divisor), 0};
    } else {
        if (right.i == 0) return false;
        result = {false, 0, right.i == -1 ? 0 : left.i % right.i};
    }
    *sp = PushFastNumber(result, HasValueOperand(word), *sp);
    return true;
}

// The stack operands of add, sub, mul and set; false when one is of another
// kind. *after: the stack without them.
inline __attribute__((always_inline)) bool ReadStackOperands(uint32_t word, uint8_t* sp, FastNumber* left, FastNumber* right,
                                                             uint8_t** after)
{
    const uint32_t rightType = VM_FirstType(word);
    const uint32_t leftType = VM_SecondType(word);
    if (!ReadFastNumber(rightType, sp, right) || !ReadFastNumber(leftType, sp + VMStack_EntryBytes(rightType), left)) return false;
    *after = sp + VMStack_EntryBytes(rightType) + VMStack_EntryBytes(leftType);
    return true;
}

// add, sub or mul (op) of two values that both hold reals, the common case
// of a .v.v operator: the result the general way pushes as a real; false
// for any other operands.
inline __attribute__((always_inline)) bool RealValuesResult(VMFastOp op, uint32_t word, const uint8_t* sp, double* result)
{
    constexpr uint32_t kBothValues = VM_TYPE_VARIABLE << 16 | VM_TYPE_VARIABLE << 20;
    if ((word & 0xFF0000u) != kBothValues || op == VM_FAST_SET) return false;
    const RValue right = VMStack_Read<RValue>(sp);
    const RValue left = VMStack_Read<RValue>(sp + sizeof(RValue));
    if (((left.kind | right.kind) & kKindMask) != VALUE_REAL) return false;
    *result = ApplyReal(op, left.real, right.real);
    return true;
}

// What the operator of the word (add, sub, mul or set) pushes for these
// operands.
inline __attribute__((always_inline)) uint8_t* PushOperatorResult(VMFastOp op, uint32_t word, const FastNumber& left, const FastNumber& right,
                                                                  uint8_t* sp)
{
    if (op == VM_FAST_SET) return VMStack_Push<int32_t>(sp, VM_CompareReals(VM_CompareKind(word), left.AsReal(), right.AsReal()) ? 1 : 0);
    return PushArithmetic(op, left, right, HasValueOperand(word), sp);
}

// Whether a store of a number may overwrite the cell as plain bits: it holds
// nothing or a number.
inline bool HoldsNoObject(const RValue* cell)
{
    const uint32_t kind = cell->kind & kKindMask;
    return kind == VALUE_UNDEFINED || kind == VALUE_UNSET || IsPlainNumber(cell);
}

// The cell a store of a number into a local may overwrite as plain bits:
// one that holds nothing or a number. Null when the handler must store.
inline __attribute__((always_inline)) RValue* PlainLocalCell(ZBObjectBase* locals, VMLocalCache& cache, int32_t id)
{
    if (locals == nullptr) return nullptr;
    RValue* cell = CachedCell(cache, locals, id);
    return cell != nullptr && HoldsNoObject(cell) ? cell : nullptr;
}

// The record of a local's array (no property), or null.
inline __attribute__((always_inline)) RefArray* LocalArray(ZBObjectBase* locals, VMLocalCache& cache, int32_t id)
{
    if (locals == nullptr) return nullptr;
    const RValue* cell = CachedCell(cache, locals, id);
    return cell != nullptr && (cell->kind & kKindMask) == VALUE_ARRAY && !Value_IsProperty(cell) ? cell->arr : nullptr;
}

// The cell of the local that the push at entry reads, through its cache.
inline __attribute__((always_inline)) RValue* PushedLocal(const VMFastEntry& entry, const uint8_t* words, VMLocalCache* caches, ZBObjectBase* locals)
{
    return CachedCell(caches[entry.cache], locals, int32_t(VM_ReadWord(words + entry.at + 4) & VM_VARREF_ID_MASK));
}

// A value holding an array record, no property.
inline bool IsArrayRecord(const RValue* v) { return (v->kind & kKindMask) == VALUE_ARRAY && !Value_IsProperty(v) && v->arr != nullptr; }

// The index conv.v.i makes of the value, where it is an int32 or a whole
// real in range (the rest is the handler's).
inline bool WholeIndex(const RValue* v, int32_t* index)
{
    const uint32_t kind = v->kind & kKindMask;
    if (kind == VALUE_INT32) *index = v->i32;
    else if (kind == VALUE_REAL && v->real >= -2147483648.0 && v->real <= 2147483647.0 && v->real == double(int32_t(v->real))) *index = int32_t(v->real);
    else return false;
    return true;
}

inline void StampArrayOwner(RefArray* record)
{
    if (record->owner == 0) record->owner = g_ArrayOwner;
}

// The element a[i][j] of a local a, with i and j in locals, doing to the
// records what the seven instructions do, when a holds a record that pushac
// writes to as it is (no private copy, no growth), its row is an array and
// the element a number; else null, the instructions run one by one. Kept
// out of the loop, whose dispatch the compiler keeps threaded only while
// the loop stays small.
__attribute__((noinline)) const RValue* GridElement(const VMFastEntry* entry, const uint8_t* words, VMLocalCache* caches, ZBObjectBase* locals)
{
    if (locals == nullptr) return nullptr;
    const RValue* grid = PushedLocal(entry[0], words, caches, locals);
    const RValue* rowCell = PushedLocal(entry[1], words, caches, locals);
    const RValue* columnCell = PushedLocal(entry[4], words, caches, locals);
    int32_t row = 0;
    int32_t column = 0;
    if (grid == nullptr || rowCell == nullptr || columnCell == nullptr || !WholeIndex(rowCell, &row) || !WholeIndex(columnCell, &column))
        return nullptr;
    RefArray* record = IsArrayRecord(grid) ? grid->arr : nullptr;
    if (record == nullptr) return nullptr;
    // push.v of the array stamps its owner where arrays copy on write.
    if (g_ArrayCopyOnWrite) StampArrayOwner(record);
    if ((g_ArrayCopyOnWrite && record->owner != g_ArrayOwner) || (record->flags & REFARRAY_IMMUTABLE) != 0 || row < 0 || row >= record->length)
        return nullptr;
    RefArray* line = IsArrayRecord(&record->items[row]) ? record->items[row].arr : nullptr;
    if (line == nullptr || column < 0 || column >= line->length || !IsPlainNumber(&line->items[column])) return nullptr;
    StampArrayOwner(record);
    VM_NoteArrayHolder(record->holder);
    StampArrayOwner(line);
    g_IndexError.pending = false;
    g_IndexError.instanceMissing = false;
    g_ElementRefContainer = nullptr;
    return &line->items[column];
}

// The global's cell while it holds a number: what the handlers read and
// overwrite in place (a global object without members takes no store).
inline __attribute__((always_inline)) RValue* GlobalNumber(int32_t id)
{
    ZBObjectBase* global = g_GlobalObject;
    if (global == nullptr || global->m_numMembers == 0 || global->m_members == nullptr) return nullptr;
    RValue* cell = global->FindSlot(id);
    return cell != nullptr && IsPlainNumber(cell) ? cell : nullptr;
}

// The own cell of a script variable of an object while it holds a number:
// the handlers read it, and overwrite it with a number, as it is.
inline __attribute__((always_inline)) RValue* OwnCell(ZBObjectBase* object, int32_t id)
{
    return object == nullptr || object->m_members == nullptr ? nullptr : object->FindSlot(id);
}

inline __attribute__((always_inline)) RValue* OwnNumber(ZBObjectBase* object, int32_t id)
{
    RValue* cell = OwnCell(object, id);
    return cell != nullptr && IsPlainNumber(cell) ? cell : nullptr;
}

// A struct or instance held without a property: copied as the handlers copy
// it, through the collector's write barrier.
inline bool IsPlainObject(const RValue* v) { return (v->kind & kKindMask) == VALUE_OBJECT && !Value_IsProperty(v); }

// The statics are made by the handler's first access (none yet: no cell).
inline __attribute__((always_inline)) RValue* MemberNumber(const VMContext* context, int32_t target, int32_t id)
{
    ZBObjectBase* object = target == VM_TARGET_SELF ? context->self : target == VM_TARGET_OTHER ? context->other : context->code->m_staticObject;
    return OwnNumber(object, id);
}

// A struct or instance value whose member `id` is a cell of its own: a
// member named like a built-in variable is one of a struct like any other,
// but an instance's built-in, which the handlers reach by its getter and
// setter. Null for the rest (other values name an instance by id, or are
// refused, by the handlers).
inline __attribute__((always_inline)) ZBObjectBase* MemberHolder(const RValue* instance, int32_t id)
{
    if ((instance->kind & kKindMask) != VALUE_OBJECT || instance->obj == nullptr) return nullptr;
    return id >= kVariableIdBase || instance->obj->m_kind != OBJECT_KIND_INSTANCE ? instance->obj : nullptr;
}

// The same of a struct or instance value.
inline __attribute__((always_inline)) RValue* ObjectMemberNumber(const RValue* instance, int32_t id)
{
    ZBObjectBase* holder = MemberHolder(instance, id);
    return holder != nullptr ? OwnNumber(holder, id) : nullptr;
}

// The own cell of a struct's or instance's member, whatever it holds, through
// the cache of the push that reads it.
inline __attribute__((always_inline)) RValue* CachedMember(VMLocalCache& cache, const RValue* instance, int32_t id)
{
    ZBObjectBase* holder = MemberHolder(instance, id);
    return holder != nullptr ? CachedCell(cache, holder, id) : nullptr;
}

// The members of instances named by id that were found last: the cell of
// member `id` of the instance FindById gave for `target`. Right while no
// instance has joined or left the id map (g_InstanceIdEpoch: the instance
// is still the one the map gives, and alive) and the cell on a
// VMLocalCache's terms; whether an id still reaches the instance is asked
// at every access, since its destruction may be queued without a change of
// the map. A loop over an instance's variables finds each of them once.
struct IdMemberCell {
    uint64_t idEpoch;
    uint64_t cellEpoch;
    CInstance* instance;
    RValue* cell;
    int32_t target;
    int32_t id;
};
IdMemberCell s_idMemberCells[64];

RValue* IdMemberCellOf(int32_t target, int32_t id)
{
    IdMemberCell& cached = s_idMemberCells[(uint32_t(target) * 31u + uint32_t(id)) & 63u];
    const uint64_t idEpoch = g_InstanceIdEpoch;
    const uint64_t cellEpoch = g_ObjectCellEpoch.load(std::memory_order_relaxed);
    if (cached.target == target && cached.id == id && cached.idEpoch == idEpoch && cached.cellEpoch == cellEpoch)
        return Instance_IsReachableById(cached.instance) ? cached.cell : nullptr;
    CInstance* instance = Variable_InstanceById(target);
    RValue* cell = OwnCell(instance, id);
    if (cell != nullptr) cached = {idEpoch, cellEpoch, instance, cell, target, id};
    return cell;
}

// The same of the instance an id target names (the handlers refuse the
// rest, or read an object index's first instance). The flags are left as
// the handlers' successful access leaves them.
__attribute__((noinline)) RValue* IdMemberNumber(int32_t target, int32_t id)
{
    if (target < TARGET_INSTANCE_ID_BASE) return nullptr;
    RValue* cell = IdMemberCellOf(target, id);
    if (cell == nullptr || !IsPlainNumber(cell)) return nullptr;
    g_IndexError.pending = false;
    g_IndexError.instanceMissing = false;
    return cell;
}

// The first callback of a kind along the object's prototypes: the one the
// property reads and stores call.
template <typename Callback> Callback FirstCallback(const ZBObjectBase* object, Callback ZBObjectBase::*field)
{
    for (const ZBObjectBase* o = object; o != nullptr; o = o->m_prototype)
        if (o->*field != nullptr) return o->*field;
    return nullptr;
}

// Object_IsArrayClass without its call for the classes named otherwise
// (a struct's, a constructor's): the key forms ask it at every access.
inline bool IsArrayClass(const ZBObjectBase* object)
{
    return object->m_class != nullptr && object->m_class[0] == 'A' && Object_IsArrayClass(object);
}

// A struct whose members a key names as its own cells: the container-key
// handlers reach them through the default property read (and, to store,
// the default definition); an array's elements and other callbacks are
// the handlers'.
inline __attribute__((always_inline)) bool KeysOwnCells(const ZBObjectBase* object, bool store)
{
    if (object->m_members == nullptr || FirstCallback(object, &ZBObjectBase::m_getOwnProperty) != Object_GetOwnPropertyDefault ||
        IsArrayClass(object))
        return false;
    const DefineOwnPropertyCallback define = FirstCallback(object, &ZBObjectBase::m_defineOwnProperty);
    return !store || define == nullptr || define == Object_DefineOwnPropertyDefault;
}

// Whether the cache holds the key of `length` bytes for the object (a loop:
// keys are short, and memcmp's call would cost more than they do).
inline bool HoldsKey(const VMKeyCache& cache, const ZBObjectBase* object, uint64_t epoch, const char* text, uint32_t length)
{
    if (cache.object != object || cache.epoch != epoch || cache.length != length) return false;
    for (uint32_t i = 0; i < length; ++i)
        if (cache.key[i] != text[i]) return false;
    return true;
}

// The same for a zero-terminated text, its end compared too, so that a hit
// needs no strlen (a kept key ends with a zero).
inline bool HoldsText(const VMKeyCache& cache, const ZBObjectBase* object, uint64_t epoch, const char* text)
{
    if (cache.object != object || cache.epoch != epoch) return false;
    for (uint32_t i = 0;; ++i) {
        if (cache.key[i] != text[i]) return false;
        if (text[i] == '\0') return i == cache.length;
    }
}

// The cell of the object's member named by the key's text, kept in the
// access's key cache; null when it has none.
__attribute__((noinline)) RValue* LookUpKey(VMKeyCache& cache, ZBObjectBase* object, uint64_t epoch, const char* text, uint32_t length)
{
    // A name never seen names no member (the handler's read would only add the name).
    const int32_t id = Variable_FindSlotOrBuiltin(text);
    RValue* cell = id >= 0 ? object->FindSlot(id) : nullptr;
    if (cell != nullptr && length < sizeof cache.key) {
        cache.object = object;
        cache.epoch = epoch;
        cache.cell = cell;
        cache.length = length;
        std::memcpy(cache.key, text, length);
        cache.key[length] = '\0';
    }
    return cell;
}

// The member cell a container and a key taken from the stack name, where
// the container is such a struct and the key a string; else null.
inline __attribute__((always_inline)) RValue* StackKeyedCell(VMKeyCache& cache, const RValue* container, const RValue* key, bool store)
{
    if (!IsPlainObject(container) || container->obj == nullptr || (key->kind & kKindMask) != VALUE_STRING || key->str == nullptr ||
        key->str->text == nullptr || !KeysOwnCells(container->obj, store))
        return nullptr;
    const uint64_t epoch = g_ObjectCellEpoch.load(std::memory_order_relaxed);
    const uint32_t length = key->str->length & REFSTRING_LENGTH_MASK;
    if (HoldsKey(cache, container->obj, epoch, key->str->text, length)) return cache.cell;
    return LookUpKey(cache, container->obj, epoch, key->str->text, length);
}

// Lets go of a key's string. While another holds a share of the record (a
// constant string pair keeps one), the count drops as a copy raises it,
// without the memory manager.
inline void DropKey(RValue* key)
{
    if (key->str->refCount > 1) --key->str->refCount;
    else Value_Free(key);
}

// The flags as a successful access leaves them.
inline void ClearIndexError()
{
    g_IndexError.pending = false;
    g_IndexError.instanceMissing = false;
}

// push.v of a number member, the container on the key: the stack after it,
// or null for the handler. The key is let go as the handler lets it go; the
// container, a struct, belongs to the collector.
__attribute__((noinline)) uint8_t* PushKeyMember(uint8_t* sp, VMKeyCache& cache)
{
    const RValue container = VMStack_Read<RValue>(sp);
    RValue key = VMStack_Read<RValue>(sp + sizeof(RValue));
    const RValue* cell = StackKeyedCell(cache, &container, &key, false);
    if (cell == nullptr || !IsPlainNumber(cell)) return nullptr;
    const RValue out = *cell;
    ClearIndexError();
    DropKey(&key);
    sp += sizeof(RValue);
    VMStack_Write(sp, out);
    return sp;
}

// pop.v.v of a number over a writable number member, the value on the
// container on the key: stored as the default definition stores it (its
// attribute flags kept), the key let go as in PushKeyMember.
__attribute__((noinline)) bool PopKeyMember(const uint8_t* sp, VMKeyCache& cache)
{
    const RValue value = VMStack_Read<RValue>(sp);
    const RValue container = VMStack_Read<RValue>(sp + sizeof(RValue));
    RValue key = VMStack_Read<RValue>(sp + 2 * sizeof(RValue));
    if (!IsPlainNumber(&value)) return false;
    RValue* cell = StackKeyedCell(cache, &container, &key, true);
    if (cell == nullptr || !IsPlainNumber(cell) || (cell->flags & VALUE_FLAG_WRITABLE) == 0) return false;
    cell->payload = value.payload;
    cell->kind = value.kind;
    cell->flags &= VALUE_FLAGS_ALL;
    ClearIndexError();
    DropKey(&key);
    return true;
}

// The cell of the object's member named by a zero-terminated text, through
// the access's key cache; null when it has none.
inline RValue* KeyCell(VMKeyCache& cache, ZBObjectBase* object, const char* text)
{
    const uint64_t epoch = g_ObjectCellEpoch.load(std::memory_order_relaxed);
    return HoldsText(cache, object, epoch, text) ? cache.cell : LookUpKey(cache, object, epoch, text, uint32_t(std::strlen(text)));
}

// The number member that push.s of a key, conv.s.v, push.v of a local's
// struct and its key member read (at entry) give, found without making the
// key's string; null: the instructions run one by one.
__attribute__((noinline)) const RValue* LocalKeyMember(const VMFastEntry* entry, const uint8_t* words, VMLocalCache* caches, VMKeyCache* keyCaches,
                                                       ZBObjectBase* locals)
{
    const char* text = VM_StringTableText(int32_t(VM_ReadWord(words + entry->at + 4)));
    if (locals == nullptr || text == nullptr) return nullptr;
    const RValue* holder = PushedLocal(entry[2], words, caches, locals);
    if (holder == nullptr || !IsPlainObject(holder) || holder->obj == nullptr || !KeysOwnCells(holder->obj, false)) return nullptr;
    const RValue* cell = KeyCell(keyCaches[entry[3].cache], holder->obj, text);
    if (cell == nullptr || !IsPlainNumber(cell)) return nullptr;
    ClearIndexError();
    return cell;
}

// Made again for a text of another table: the old record stays with the
// values that share it.
__attribute__((noinline)) void RenewConstant(VMConstantString& constant, const char* text)
{
    if (constant.record != nullptr) RefString_Release(constant.record);
    constant.text = text;
    constant.record = text != nullptr ? VMStack_NewString(text) : nullptr;
}

// The record a constant string pair shares out for the table's text; null
// where there is no text (the handlers' null string).
inline RefString* ConstantRecord(VMConstantString& constant, const char* text)
{
    if (text != constant.text || constant.record == nullptr) RenewConstant(constant, text);
    return constant.record;
}

// The built-in forms as handlers would take them (null: the handler's),
// out of the loop: their values held aside would cost every other form.
__attribute__((noinline)) uint8_t* PushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context)
{
    RValue out;
    if (!VM_PushInstanceBuiltin(context, VM_Immediate(word), int32_t(VM_ReadWord(operand) & VM_VARREF_ID_MASK), &out)) return nullptr;
    sp -= sizeof(RValue);
    VMStack_Write(sp, out);
    return sp;
}

__attribute__((noinline)) uint8_t* PopBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context)
{
    const RValue value = VMStack_Read<RValue>(sp);
    if (!VM_StoreInstanceBuiltin(context, VM_Immediate(word), int32_t(VM_ReadWord(operand) & VM_VARREF_ID_MASK), &value)) return nullptr;
    return sp + sizeof(RValue);
}

// The value add, sub or mul of a value and a number pushes.
inline RValue OperatorValue(VMFastOp op, const FastNumber& left, const FastNumber& right)
{
    uint8_t pushed[sizeof(RValue)];
    PushArithmetic(op, left, right, true, pushed + sizeof pushed);
    RValue value;
    std::memcpy(&value, pushed, sizeof value);
    return value;
}

// st.m = st.m op x (or x op st.m) of a local st in place, when the member holds a number the
// operator takes, and so does the operand: the copy of st the two pushes
// would make and let go again holds nothing else, and the store of a number
// over a number is what the member store does. False: the instructions run
// one by one.
__attribute__((noinline)) bool UpdateLocalMember(VMOperation& operation, ZBObjectBase* locals)
{
    if (g_RollbackSessionRunning) return false; // the store's handler applies the managed-object rules
    const VMGroupCells* cells = GroupCells(operation, locals);
    if (cells == nullptr || !IsPlainObject(cells->left)) return false;
    RValue* member = ObjectMemberNumber(cells->left, operation.storeId);
    FastNumber held;
    FastNumber operand;
    if (member == nullptr || !ReadFastValue(member, &held) || !ReadOperand(operation.right, cells->right, &operand)) return false;
    *member = operation.place == VM_RESULT_MEMBER_MIRRORED ? OperatorValue(operation.op, operand, held) : OperatorValue(operation.op, held, operand);
    return true;
}

// st[$ k] = st[$ k] op x of a local st and a constant key k in place (the
// group at entry; the cell found through the key cache of its read, at
// entry[6]), when st holds a struct whose own cells the key names, the
// member is a writable number the operator takes and so is the operand:
// the read and the store would find that same cell and store what the
// operator pushes, and the key's string and st's copies, made and let go
// again, hold nothing else. False: the instructions run one by one.
__attribute__((noinline)) bool UpdateKeyMember(VMOperation& operation, const VMFastEntry* entry, const uint8_t* words, VMKeyCache* keyCaches,
                                               ZBObjectBase* locals)
{
    const char* text = VM_StringTableText(int32_t(VM_ReadWord(words + entry->at + 4)));
    const VMGroupCells* cells = text != nullptr ? GroupCells(operation, locals) : nullptr;
    if (cells == nullptr || !IsPlainObject(cells->left) || cells->left->obj == nullptr || !KeysOwnCells(cells->left->obj, true)) return false;
    RValue* member = KeyCell(keyCaches[entry[6].cache], cells->left->obj, text);
    FastNumber left;
    FastNumber right;
    if (member == nullptr || (member->flags & VALUE_FLAG_WRITABLE) == 0 || !ReadFastValue(member, &left) ||
        !ReadOperand(operation.right, cells->right, &right))
        return false;
    const RValue value = OperatorValue(operation.op, left, right);
    // As the key member store stores it: the member's attribute flags kept.
    member->payload = value.payload;
    member->kind = value.kind;
    member->flags &= VALUE_FLAGS_ALL;
    ClearIndexError();
    return true;
}

// The cells of a group over two reals (the right one a constant's real
// unless kRightLocal) while both hold reals, and so does the store's local
// with kStore: whatever the operator, the result is a real, and it may
// overwrite the local as bits. Null: the group goes the general way (which
// also stores over what a real store must let go).
template <bool kRightLocal, bool kStore>
inline __attribute__((always_inline)) const VMGroupCells* RealPairCells(VMOperation& operation, ZBObjectBase* locals)
{
    const VMGroupCells* cells = GroupCells(operation, locals);
    if (cells == nullptr) return nullptr;
    uint32_t kinds = cells->left->kind;
    if constexpr (kRightLocal) kinds |= cells->right->kind;
    if constexpr (kStore) kinds |= cells->store->kind;
    return (kinds & kKindMask) == VALUE_REAL ? cells : nullptr;
}

// The right operand's real of such cells: a constant's is the group's own.
template <bool kRightLocal>
inline __attribute__((always_inline)) double RightReal(const VMOperation& operation, const VMGroupCells* cells)
{
    return kRightLocal ? cells->right->real : operation.rightReal.real;
}

// The result of operator kOp stored in its local.
template <VMFastOp kOp> inline __attribute__((always_inline)) void StoreRealPair(const VMGroupCells* cells)
{
    RValue* cell = cells->store;
    cell->real = ApplyReal(kOp, cells->left->real, cells->right->real);
    cell->flags = 0;
    cell->kind = VALUE_REAL;
}

// The outcome of a grouped comparison of two reals whose difference is d,
// as VMOperation::onOutcome is indexed: 0 below the epsilon, which is never
// below 0, 1 within it, 2 above it, as the comparison's kinds tell them
// apart; not a number, kNotANumber. Only the last test meets not a number.
constexpr int32_t kNotANumber = 3;
inline __attribute__((always_inline)) int32_t RealOutcome(double d)
{
    const double e = g_MathEpsilon;
    if (d < -e) return 0;
    if (d > e) return 2;
    return __builtin_expect(d <= e, 1) ? 1 : kNotANumber;
}

// The two reals of a group over an argument and an argument or a constant,
// while both hold reals (false: the general way).
inline __attribute__((always_inline)) bool ArgumentPairReals(const VMOperation& operation, double* left, double* right)
{
    const int32_t count = g_CurrentArgCount;
    if (operation.left.id >= count) return false;
    const RValue* a = &g_CurrentArgs[operation.left.id];
    const RValue* b = &operation.rightReal;
    if (operation.right.source == VM_SOURCE_ARGUMENT) {
        if (operation.right.id >= count) return false;
        b = &g_CurrentArgs[operation.right.id];
    }
    if (((a->kind | b->kind) & kKindMask) != VALUE_REAL) return false;
    *left = a->real;
    *right = b->real;
    return true;
}

// The operator's value of an argument group, while both operands hold reals.
inline __attribute__((always_inline)) bool ArgumentPairValue(const VMOperation& operation, double* value)
{
    double a;
    double b;
    if (!ArgumentPairReals(operation, &a, &b)) return false;
    *value = ApplyReal(operation.op, a, b);
    return true;
}

// A real as the operators push one.
inline __attribute__((always_inline)) RValue PushedRealValue(double value)
{
    RValue v;
    v.real = value;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

inline __attribute__((always_inline)) uint8_t* PushReal(uint8_t* sp, double value) { return VMStack_Push(sp, PushedRealValue(value)); }

// A built-in of self or other read straight from its instance's field,
// where its getter reads that field alone (the entry's floatField): the
// access flags cleared and the real made as the getter's call would. Such a
// read can raise nothing. False, with nothing done, for any other built-in
// or owner: the getter's. Kept out of the loop: inlined into push.v and the
// grouped operations, its owner lookup took registers from the local forms,
// which ran 5 to 7 % slower for it.
__attribute__((noinline)) bool ReadFloatBuiltin(const VMContext* context, int32_t target, int32_t id, RValue* out)
{
    ZBObjectBase* object = VM_BuiltinOwner(context, target, id);
    float CInstance::*field = object != nullptr ? g_BuiltinVariables[id].floatField : nullptr;
    if (field == nullptr) return false;
    g_IndexError.pending = false;
    g_IndexError.instanceMissing = false;
    *out = PushedRealValue(double(AsInstance(object)->*field));
    return true;
}

// push.b's read of the same, of self: the handler clears no flags, and
// fills a zeroed value (flags 0) through the getter.
inline __attribute__((always_inline)) bool ReadSelfFloatBuiltin(const VMContext* context, int32_t id, RValue* out)
{
    ZBObjectBase* self = context->self;
    const bool instance = id < g_BuiltinVariableCount && self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE;
    float CInstance::*field = instance ? g_BuiltinVariables[id].floatField : nullptr;
    if (field == nullptr) return false;
    *out = PushedRealValue(double(AsInstance(self)->*field));
    return true;
}

// The built-in store that ends a grouped operation, of the result on top
// of the stack (false: the store's own form takes it).
__attribute__((noinline)) bool StoreBuiltinResult(const VMOperation& operation, const uint8_t* sp, VMContext* context)
{
    const RValue value = VMStack_Read<RValue>(sp);
    return VM_StoreInstanceBuiltin(context, operation.left.integer, operation.storeId, &value);
}

// A script call the loop can enter itself: one VM_CallScript would take
// straight to its frame push (no trace line, no constructor count).
inline __attribute__((always_inline)) CCode* PlainScriptCode(int32_t id)
{
    const int32_t at = id - VM_SCRIPT_ID_BASE;
    const CScript* script = at >= 0 && at < g_ScriptCount ? g_ScriptTable[at] : nullptr;
    CCode* code = script != nullptr ? script->m_code : nullptr;
    if (code == nullptr || code->m_bytecode == nullptr || g_VMTraceCodeNames || (uint32_t(code->m_flags) & 0x80000000u) != 0) return nullptr;
    return code;
}

// call.v of a method value whose script the loop can enter itself, with a
// self value of a number (the running self) or an object: the callee and
// self chosen as the handler chooses them (the bound self first; with
// g_MethodCallerAsOther, other as the caller's choice). The code must make
// no locals object for the call, which the handler sets up with the
// method's scope. Null: the handler makes the call. Neither value owns
// anything the call would let go (objects belong to the collector).
inline __attribute__((always_inline)) CCode* PlainMethodCode(const RValue& callee, const RValue& selfValue, const VMContext* context,
                                                              ZBObjectBase** self, ZBObjectBase** other)
{
    const CScriptRef* method = Method_FromValue(callee);
    if (method == nullptr || method->m_script == nullptr) return nullptr;
    CCode* code = method->m_script->m_code;
    if (code == nullptr || code->m_bytecode == nullptr || g_VMTraceCodeNames || (uint32_t(code->m_flags) & 0x80000000u) != 0) return nullptr;
    if ((code->m_flags & CODE_FLAG_NO_LOCALS) == 0 && code->m_locals >= 1) return nullptr;
    ZBObjectBase* selected;
    switch (Value_Kind(&selfValue)) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: selected = context->self; break;
    case VALUE_OBJECT: selected = selfValue.obj; break;
    default: return nullptr;
    }
    ZBObjectBase* bound = Method_GetBoundSelf(method);
    *self = bound != nullptr ? bound : selected;
    *other = !g_MethodCallerAsOther ? context->other : bound != nullptr ? selected : context->self;
    return code;
}

// One field of the frame header at `frame`, written or read where it lies:
// a header sits at a 4-byte offset as often as not.
#define VM_FRAME_PUT(frame, field, value)                                                                                                 \
    do {                                                                                                                                  \
        const decltype(VMFrameHeader::field) put = (value);                                                                               \
        std::memcpy((frame) + offsetof(VMFrameHeader, field), &put, sizeof put);                                                          \
    } while (0)
#define VM_FRAME_GET(frame, field) VMStack_Read<decltype(VMFrameHeader::field)>((frame) + offsetof(VMFrameHeader, field))

// The context's self to buffer, which a frame header keeps as savedSelf to
// savedBuffer and a call saves as one block, and its code to
// localsBorrowed, which a known call enters as one block from its cache.
constexpr size_t kCallerBlockBytes = offsetof(VMContext, buffer) + sizeof(VMBuffer*) - offsetof(VMContext, self);
static_assert(offsetof(VMContext, other) - offsetof(VMContext, self) == offsetof(VMFrameHeader, savedOther) - offsetof(VMFrameHeader, savedSelf));
static_assert(offsetof(VMContext, locals) - offsetof(VMContext, self) == offsetof(VMFrameHeader, savedLocals) - offsetof(VMFrameHeader, savedSelf));
static_assert(offsetof(VMContext, code) - offsetof(VMContext, self) == offsetof(VMFrameHeader, savedCode) - offsetof(VMFrameHeader, savedSelf));
static_assert(offsetof(VMContext, buffer) - offsetof(VMContext, self) == offsetof(VMFrameHeader, savedBuffer) - offsetof(VMFrameHeader, savedSelf));
constexpr size_t kCalleeBlockBytes = offsetof(VMContext, localsBorrowed) + sizeof(int32_t) - offsetof(VMContext, code);
static_assert(offsetof(VMContext, buffer) - offsetof(VMContext, code) == offsetof(VMCallCache, buffer) - offsetof(VMCallCache, code));
static_assert(offsetof(VMContext, codeWords) - offsetof(VMContext, code) == offsetof(VMCallCache, words) - offsetof(VMCallCache, code));
static_assert(offsetof(VMContext, fast) - offsetof(VMContext, code) == offsetof(VMCallCache, fast) - offsetof(VMCallCache, code));
static_assert(offsetof(VMContext, pc) - offsetof(VMContext, code) == offsetof(VMCallCache, pc) - offsetof(VMCallCache, code));
static_assert(offsetof(VMContext, nextHandler) - offsetof(VMContext, code) == offsetof(VMCallCache, next) - offsetof(VMCallCache, code));
static_assert(offsetof(VMContext, codeSize) - offsetof(VMContext, code) == offsetof(VMCallCache, size) - offsetof(VMCallCache, code));
static_assert(offsetof(VMContext, localsBorrowed) - offsetof(VMContext, code) ==
              offsetof(VMCallCache, localsBorrowed) - offsetof(VMCallCache, code));

// The caller's state in the header at `frame` of a call whose return
// resumes the caller at returnPc; callerFrame is the context's frame (the
// loop holds it as its floor).
inline __attribute__((always_inline)) void SaveCaller(uint8_t* frame, const VMContext* context, int32_t returnPc, const uint8_t* callerFrame)
{
    const uint8_t* end = BlockEnd(context);
    VM_FRAME_PUT(frame, marker, VM_FRAME_MARKER);
    VM_FRAME_PUT(frame, savedPc, returnPc);
    VM_FRAME_PUT(frame, savedArgCount, g_CurrentArgCount);
    VM_FRAME_PUT(frame, savedFrame, callerFrame != nullptr ? int32_t(end - callerFrame) : -1);
    VM_FRAME_PUT(frame, savedLocalsBorrowed, context->localsBorrowed);
    VM_FRAME_PUT(frame, savedArgBase, int32_t(end - reinterpret_cast<const uint8_t*>(context->arguments)));
    std::memcpy(frame + offsetof(VMFrameHeader, savedSelf), reinterpret_cast<const uint8_t*>(context) + offsetof(VMContext, self), kCallerBlockBytes);
    VM_FRAME_PUT(frame, tryRecord, nullptr);
}

// The callee's frame and its argc arguments at `arguments`, in the context
// and where the built-ins read them.
inline __attribute__((always_inline)) void SetCalleeFrame(VMContext* context, uint8_t* frame, uint8_t* arguments, int32_t argc)
{
    context->frame = frame;
    context->arguments = reinterpret_cast<RValue*>(arguments);
    context->argCount = argc;
    g_CurrentArgCount = argc;
    g_CurrentArgs = context->arguments;
    g_ArrayOwner = reinterpret_cast<int64_t>(context->self);
}

// The context on the callee's code, frame and argc arguments at `arguments`.
inline __attribute__((always_inline)) void EnterCallee(VMContext* context, uint8_t* frame, uint8_t* arguments, CCode* code, int32_t argc)
{
    context->code = code;
    EnterBuffer(context, static_cast<VMBuffer*>(code->m_bytecode), code->m_scriptForm);
    SetCalleeFrame(context, frame, arguments, argc);
}

// The entered callee's locals object (borrowed: not its own to free), and
// the call counted.
inline __attribute__((always_inline)) void EnterLocals(VMContext* context, ZBObjectBase* locals, int32_t borrowed)
{
    context->locals = locals;
    context->localsBorrowed = borrowed;
    ++context->depth;
}

// The call entry and exit of VM_PushFrame and VM_PopFrame, which the loop
// also makes itself for the calls and returns it carries out.
inline __attribute__((always_inline)) uint8_t* PushFrame(VMContext* context, uint8_t* sp, CCode* code, int32_t argc, ZBObjectBase* locals, bool noLocals)
{
    if (sp < context->stackBlock + VM_STACK_GROW_BYTES) sp = VMStack_Grow(sp, context, VM_STACK_GROW_BYTES);
    if (argc < code->m_args) {
        const int32_t missing = code->m_args - argc;
        uint8_t* moved = sp - VM_VALUE_BYTES * missing;
        std::memmove(moved, sp, size_t(argc) * sizeof(RValue));
        sp = moved;
        RValue undefined;
        VMStack_SetUndefined(&undefined);
        for (int32_t i = argc; i < code->m_args; ++i) VMStack_Write(sp + VM_VALUE_BYTES * i, undefined);
        argc = code->m_args;
    }
    uint8_t* frame = sp - VM_FRAME_BYTES;
    SaveCaller(frame, context, context->pc, context->frame);
    EnterCallee(context, frame, sp, code, argc);
    if (noLocals || locals != nullptr) EnterLocals(context, locals, 1);
    else EnterLocals(context, code->m_locals >= 1 ? Locals_Create(code->m_locals) : nullptr, 0);
    // A script call's section closes when its frame is popped, on a return
    // or while unwinding.
    if (g_ProfilerActive) Profiler_PushSection(PROFILER_CODE, Code_GetIndex(code));
    return frame;
}

// A call the loop enters without a word to the context beyond the frame's
// own: nothing to grow, no missing argument, no locals object to make, the
// callee's tables made and no profiler section to open. Nothing on the way
// can raise or allocate, so the running instruction's place need not be
// handed over first.
inline __attribute__((always_inline)) bool IsLeanCall(const VMContext* context, const uint8_t* sp, const CCode* code, int32_t argc)
{
    return sp >= context->stackBlock + VM_STACK_GROW_BYTES && argc >= code->m_args &&
           ((code->m_flags & CODE_FLAG_NO_LOCALS) != 0 || code->m_locals < 1) &&
           static_cast<const VMBuffer*>(code->m_bytecode)->m_handlers != nullptr && !g_ProfilerActive;
}

// The cache of a call.i made to know `code`, called with argc arguments; a
// code whose bytecode is not prepared yet is known at a later call, and
// one the loop cannot enter as a lean call is known as none.
inline void KnowCallee(VMCallCache& call, CCode* code, int32_t argc)
{
    VMBuffer* buffer = static_cast<VMBuffer*>(code->m_bytecode);
    if (buffer->m_handlers == nullptr) return;
    const bool borrowed = (code->m_flags & CODE_FLAG_NO_LOCALS) != 0;
    const bool lean = argc >= code->m_args && (borrowed || code->m_locals < 1) && code->m_scriptForm < buffer->m_size;
    call = {lean ? g_CodeEpoch : 0, code, buffer, buffer->m_words, buffer->m_fast, code->m_scriptForm, buffer->m_offsetMap[uint32_t(code->m_scriptForm) / 4],
            buffer->m_size, borrowed ? 1 : 0};
}

// The script a call.i's cache knows, when the loop can enter it as
// IsLeanCall says (the code's tables still there, nothing to trace or
// profile, room on the stack); null for the way through PlainScriptCode.
inline __attribute__((always_inline)) const VMCallCache* KnownLeanCall(const VMContext* context, const uint8_t* sp, const VMCallCache& call)
{
    const bool known = call.epoch == g_CodeEpoch && call.buffer->m_fast == call.fast && !g_VMTraceCodeNames && !g_ProfilerActive &&
                       sp >= context->stackBlock + VM_STACK_GROW_BYTES;
    return known ? &call : nullptr;
}

// EnterCallee and EnterLocals of a call a cache knows: the callee's buffer
// entered at its first instruction without looking it up. Its code does
// not start at its end (KnowCallee), so the run goes on in it.
inline __attribute__((always_inline)) void EnterKnownCallee(VMContext* context, uint8_t* frame, uint8_t* arguments, const VMCallCache& call,
                                                            int32_t argc)
{
    std::memcpy(reinterpret_cast<uint8_t*>(context) + offsetof(VMContext, code), reinterpret_cast<const uint8_t*>(&call) + offsetof(VMCallCache, code),
                kCalleeBlockBytes);
    SetCalleeFrame(context, frame, arguments, argc);
    EnterLocals(context, nullptr, call.localsBorrowed);
}

// The callee's argument slots lie below the result from now on: only what
// they own is let go (and left undefined, as every release leaves it).
inline __attribute__((always_inline)) void ReleaseArguments(uint8_t* at, int32_t n) { VMStack_ReleaseOwnedValues(at, n); }

// The caller's state back from the header at `frame` of the running call,
// and its buffer (callerBuffer) entered where the call resumes it.
inline __attribute__((always_inline)) void RestoreCaller(VMContext* context, const uint8_t* frame, VMBuffer* callerBuffer)
{
    const int32_t savedPc = VM_FRAME_GET(frame, savedPc);
    const int32_t savedFrame = VM_FRAME_GET(frame, savedFrame);
    const int32_t savedArgBase = VM_FRAME_GET(frame, savedArgBase);
    const int32_t savedArgCount = VM_FRAME_GET(frame, savedArgCount);
    std::memcpy(reinterpret_cast<uint8_t*>(context) + offsetof(VMContext, self), frame + offsetof(VMFrameHeader, savedSelf), kCallerBlockBytes);
    uint8_t* end = BlockEnd(context);
    context->frame = savedFrame >= 0 ? end - savedFrame : nullptr;
    context->localsBorrowed = VM_FRAME_GET(frame, savedLocalsBorrowed);
    EnterBuffer(context, callerBuffer, savedPc);
    context->arguments = reinterpret_cast<RValue*>(end - savedArgBase);
    g_CurrentArgs = context->arguments;
    g_CurrentArgCount = savedArgCount;
    context->argCount = savedArgCount;
    g_ArrayOwner = reinterpret_cast<int64_t>(VM_FRAME_GET(frame, savedSelf));
}

// The running frame's header, checked: a stack written over past its
// frame would otherwise send the run anywhere.
inline __attribute__((always_inline)) uint8_t* CheckedFrame(const VMContext* context)
{
    uint8_t* frame = context->frame;
    if (VM_FRAME_GET(frame, marker) != VM_FRAME_MARKER) __builtin_trap();
    return frame;
}

inline __attribute__((always_inline)) uint8_t* PopFrame(VMContext* context)
{
    uint8_t* frame = CheckedFrame(context);
    --context->depth;
    uint8_t* above = frame + VM_FRAME_BYTES;
    // Only a run's bottom frame has no caller's buffer; every other frame
    // was pushed by a call.
    VMBuffer* const callerBuffer = VM_FRAME_GET(frame, savedBuffer);
    if (callerBuffer == nullptr) return above;
    if (g_ProfilerActive) Profiler_PopSection();

    const int32_t calleeArgCount = context->argCount;
    if (VM_FRAME_GET(frame, tryRecord) != nullptr) FreeTryRecords(frame);
    FreeOwnedLocals(context->locals, context->localsBorrowed);
    ReleaseArguments(above, calleeArgCount);
    RestoreCaller(context, frame, callerBuffer);
    return above + VM_VALUE_BYTES * calleeArgCount;
}

// Whether none of n value entries from `at` owns anything to let go.
inline __attribute__((always_inline)) bool OwnNothing(const uint8_t* at, int32_t n)
{
    for (const uint8_t* end = at + sizeof(RValue) * size_t(n); at < end; at += sizeof(RValue)) {
        uint32_t kind;
        std::memcpy(&kind, at + offsetof(RValue, kind), sizeof kind);
        if (Value_IsOwningKind(kind)) return false;
    }
    return true;
}

// The caller's buffer of a return from the running call (its frame at
// `frame`) with nothing to let go but the frame itself: no try record, no
// locals object of its own, no argument that owns a value and no profiler
// section to close. Null: PopFrame makes the return.
inline __attribute__((always_inline)) VMBuffer* LeanReturnBuffer(const VMContext* context, const uint8_t* frame)
{
    VMBuffer* const callerBuffer = VM_FRAME_GET(frame, savedBuffer);
    const bool lean = callerBuffer != nullptr && VM_FRAME_GET(frame, tryRecord) == nullptr && !g_ProfilerActive &&
                      (context->locals == nullptr || context->localsBorrowed != 0) && OwnNothing(frame + VM_FRAME_BYTES, context->argCount);
    return lean ? callerBuffer : nullptr;
}
#undef VM_FRAME_PUT
#undef VM_FRAME_GET

// The frame of a method call PlainMethodCode chose, its argc arguments at
// `arguments`.
inline __attribute__((always_inline)) uint8_t* EnterMethodFrame(VMContext* context, uint8_t* arguments, CCode* code, int32_t argc,
                                                                ZBObjectBase* self, ZBObjectBase* other)
{
    uint8_t* frame = PushFrame(context, arguments, code, argc, nullptr, (code->m_flags & CODE_FLAG_NO_LOCALS) != 0);
    context->self = self;
    context->other = other;
    g_ArrayOwner = reinterpret_cast<int64_t>(self);
    return frame;
}

// EnterMethodFrame of a method IsLeanCall lets the loop enter without a
// word to the context beyond the frame's own, at return place returnPc
// over the caller's frame callerFrame.
inline __attribute__((always_inline)) uint8_t* EnterLeanMethodFrame(VMContext* context, uint8_t* arguments, CCode* code, int32_t argc,
                                                                    ZBObjectBase* self, ZBObjectBase* other, int32_t returnPc,
                                                                    const uint8_t* callerFrame)
{
    uint8_t* frame = arguments - VM_FRAME_BYTES;
    SaveCaller(frame, context, returnPc, callerFrame);
    EnterCallee(context, frame, arguments, code, argc);
    EnterLocals(context, nullptr, (code->m_flags & CODE_FLAG_NO_LOCALS) != 0 ? 1 : 0);
    context->self = self;
    context->other = other;
    g_ArrayOwner = reinterpret_cast<int64_t>(self);
    return frame;
}

// VM_EnterMethod, which the loop also makes itself for call.v.
inline __attribute__((always_inline)) uint8_t* EnterMethod(VMContext* context, uint8_t* sp, int32_t argc)
{
    ZBObjectBase* self;
    ZBObjectBase* other;
    CCode* code = PlainMethodCode(VMStack_Read<RValue>(sp), VMStack_Read<RValue>(sp + sizeof(RValue)), context, &self, &other);
    if (code == nullptr) return nullptr;
    return EnterMethodFrame(context, sp + 2 * sizeof(RValue), code, argc, self, other);
}

// The method a local method call (VM_FAST_LOCAL_METHOD_CALL at `entry`)
// would enter, with what its pushes would have pushed: a number or a struct
// or instance as the self value, a method value held by a struct or
// instance in a local. Null: the four instructions run one by one.
inline __attribute__((always_inline)) CCode* LocalMethodCode(const VMFastEntry* entry, const uint8_t* words, VMLocalCache* caches,
                                                             const VMContext* context, const RValue** selfValue, const RValue** callee,
                                                             ZBObjectBase** self, ZBObjectBase** other)
{
    ZBObjectBase* locals = context->locals;
    if (locals == nullptr) return nullptr;
    *selfValue = PushedLocal(entry[0], words, caches, locals);
    const RValue* holder = PushedLocal(entry[1], words, caches, locals);
    *callee = holder != nullptr && IsPlainObject(holder) ? CachedMember(caches[entry[2].cache], holder, entry->aux) : nullptr;
    if (*selfValue == nullptr || *callee == nullptr || !IsPlainObject(*callee) || !(IsPlainNumber(*selfValue) || IsPlainObject(*selfValue)))
        return nullptr;
    return PlainMethodCode(**callee, **selfValue, context, self, other);
}

// Counts a branch: whether this one is the 4096th, at which the pump runs
// (or the debug loop's tick).
template <bool kDebug> inline __attribute__((always_inline)) bool BranchDue()
{
    return (++g_VMBranchCount & 0xFFF) == 0 && (kDebug || g_VMPumpMessages != nullptr);
}

// The instructions of the running code until it ends or a script exception
// is being delivered. Dispatch is threaded through the prepared forms: each
// form ends by jumping straight to the next one's code. The instruction
// number and the code's tables live in locals; pc is the running entry's
// offset and length, given back to the context before every handler call
// and at the end, so handlers, errors and the collector see what they
// always saw. *spOut follows every handler call: when one throws it holds
// the stack as the handler found it.
//
// The debug run loop's instantiation (kDebug) ticks the debugger on every
// 4096th branch, and leaves early, with the context where the next
// instruction starts, once g_VMLeaveForms is set (the debugger asked for a
// step): after a handler, or at the next instruction after a tick, which
// makes the head-room check fail so that its fast path pays nothing for it.
template <bool kDebug>
void RunInstructions(VMContext* context, uint8_t** spOut)
{
    static void* const kForms[VM_FAST_OP_COUNT] = {
        &&none,       &&push_immediate, &&push_constant, &&push_local,    &&pop_local,      &&push_argument,
        &&conv_int,   &&conv_value_int, &&conv_string_value, &&stack_operator, &&stack_operator, &&stack_operator, &&stack_operator, &&branch,
        &&branch_if,  &&branch_if,      &&call_script,   &&ret_value,     &&call_value,    &&push_argument_immediate, &&push_global,
        &&push_member, &&pop_global,    &&pop_member,    &&push_stack_member, &&pop_stack_member, &&push_id_member,
        &&pop_id_member, &&push_builtin, &&pop_builtin, &&push_local_element,
        &&pop_local_element, &&push_key_member, &&pop_key_member, &&none_takes, &&argument_pair, &&local_member_pair, &&local_method_call,
        &&local_grid_read, &&local_key_member, &&constant_string, &&local_number_pair, &&key_member_update,
        &&operation,  &&real_store,     &&real_branch,   &&real_store_sub, &&real_store_mul, &&real_locals_branch,
        &&argument_push, &&argument_branch, &&argument_return, &&end, &&none_takes,
        &&remainder,  &&conv_real_value, &&popz_value, &&int_value_pair, &&real_value_pair,
        &&remainder_by_constant, &&push_self_builtin,
    };
    uint8_t* sp = *spOut;
    // Pointer-wide: every dispatch scales it to its entry without widening it first.
    intptr_t index;
    const uint8_t* words;
    const VMFastEntry* fast;
    VMHandler* handlers;
    VMLocalCache* caches;
    const uint8_t* headroom;
    const uint8_t* floor;
    const VMFastEntry* entry;
    // The value a return carries past its frame's pop.
    RValue returned;
    // A grouped branch whose count pumps, and whether it is taken.
    const VMOperation* pumped;
    bool pumpedTaken;
    // The helpers are always inlined: once the loop is large the compiler
    // would call them, and every variable they reach would live in memory
    // for every form.
    auto reload = [&]() __attribute__((always_inline)) {
        index = context->nextHandler;
        words = context->codeWords;
        fast = context->fast;
        const VMBuffer* buffer = context->buffer;
        handlers = buffer->m_handlers;
        caches = buffer->m_localCaches;
        headroom = context->stackBlock + VM_STACK_HEADROOM;
        floor = context->frame;
    };
    // What reload() would read back after a call or return the loop made
    // itself and gave the context: the buffer now running, entered at
    // instruction `next`, over the frame at `frame`. The stack block is the
    // one it was (neither way grows it), so the head room stands.
    auto enter = [&](const VMBuffer* buffer, intptr_t next, const uint8_t* frame) __attribute__((always_inline)) {
        index = next;
        words = buffer->m_words;
        fast = buffer->m_fast;
        handlers = buffer->m_handlers;
        caches = buffer->m_localCaches;
        floor = frame;
    };
    // The context as the handler of the running entry finds it.
    auto save = [&]() __attribute__((always_inline)) {
        context->pc = entry->at + entry->length;
        context->nextHandler = index + 1;
        context->currentInstruction = entry->at;
        *spOut = sp;
    };
    // Every branch counts (BranchDue), taken or not; at its turn the message
    // pump sees the context as the branch's handler would. A fused
    // compare-and-branch holds its condition aside (whether it is `taken`,
    // and whether it is taken on true): it stands on the stack only while
    // the pump runs, so an error the pump raises unwinds from the branch's
    // stack. Answers whether the debugger asked the loop to leave.
    auto pumpAtBranch = [&](const bool* taken, bool onTrue) __attribute__((always_inline)) {
        if (taken != nullptr) sp = VMStack_Push<int32_t>(sp, *taken == onTrue ? 1 : 0);
        save();
        if constexpr (kDebug) {
            VM_BranchTick();
        } else {
            g_VMPumpMessages();
        }
        if (taken != nullptr) sp += 4;
        return kDebug && g_VMLeaveForms;
    };
// A branch counted; when the debugger asks the loop to leave, the next
// instruction's head-room check sends it to the way out (the loop's locals
// are set here, not in the lambda, which would then hold them in memory;
// nor does a lambda call the one that calls save(): the compiler would keep
// the locals that save() reaches in memory for every form).
#define VM_COUNT_BRANCH()                                                                                                                 \
    do {                                                                                                                                  \
        if (BranchDue<kDebug>() && pumpAtBranch(nullptr, true)) headroom = kNoHeadroom;                                                   \
    } while (0)
// A grouped comparison's branch counted: only a pump or a tick needs the
// branch as the running instruction, and whether it is `taken`; all the
// groups share that way (group_branch_pump), which goes on for them.
#define VM_COUNT_GROUP_BRANCH(operation, taken)                                                                                           \
    do {                                                                                                                                  \
        if (__builtin_expect(BranchDue<kDebug>(), 0)) {                                                                                   \
            pumped = &(operation);                                                                                                        \
            pumpedTaken = (taken);                                                                                                        \
            goto group_branch_pump;                                                                                                       \
        }                                                                                                                                 \
    } while (0)
#define VM_NEXT()                                                                                                                         \
    do {                                                                                                                                  \
        entry = &fast[index];                                                                                                             \
        if (sp < headroom) goto grow;                                                                                                     \
        goto* kForms[entry->op];                                                                                                          \
    } while (0)
// On from a form that left the stack where its own dispatch checked it and
// called nothing that could move the head room: the check could only fail
// once a counted branch has set kNoHeadroom, which only the debug loop does.
#define VM_NEXT_UNMOVED()                                                                                                                 \
    do {                                                                                                                                  \
        entry = &fast[index];                                                                                                             \
        if (kDebug && sp < headroom) goto grow;                                                                                           \
        goto* kForms[entry->op];                                                                                                          \
    } while (0)
#define VM_SINGLE() goto* kForms[entry->single]
// A grouped comparison's branch, taken or not, counted as the branch's own
// form counts it (with the comparison's result, which the pump sees);
// `next` is the dispatch on (VM_NEXT, or VM_NEXT_UNMOVED where it holds).
#define VM_GROUP_TAKEN(operation, taken, next)                                                                                            \
    do {                                                                                                                                  \
        const bool branchTaken = (taken);                                                                                                 \
        VM_COUNT_GROUP_BRANCH(operation, branchTaken);                                                                                    \
        index = branchTaken ? fast[(operation).branchIndex].aux : (operation).after;                                                      \
        next();                                                                                                                           \
    } while (0)
#define VM_GROUP_BRANCH(operation, condition) VM_GROUP_TAKEN(operation, (condition) == ((operation).place == VM_RESULT_BRANCH_TRUE), VM_NEXT)
// A grouped comparison of the reals x and y and its branch, on by the
// outcome's prepared instruction; not a number, rare, is the general
// comparison's.
#define VM_REAL_BRANCH(operation, x, y)                                                                                                   \
    do {                                                                                                                                  \
        const int32_t outcome = RealOutcome((x) - (y));                                                                                   \
        if (__builtin_expect(outcome == kNotANumber, 0)) {                                                                                \
            const bool onTrue = (operation).place == VM_RESULT_BRANCH_TRUE;                                                               \
            VM_GROUP_TAKEN(operation, VM_CompareReals(VM_CompareKind((operation).word), x, y) == onTrue, VM_NEXT_UNMOVED);                \
        }                                                                                                                                 \
        VM_COUNT_GROUP_BRANCH(operation, ((operation).takenOutcomes >> outcome & 1) != 0);                                                \
        index = (operation).onOutcome[outcome];                                                                                           \
        VM_NEXT_UNMOVED();                                                                                                                \
    } while (0)
// On after a handler (or a call the loop made): the run may have ended or
// switched code.
#define VM_RESUME()                                                                                                                       \
    do {                                                                                                                                  \
        *spOut = sp;                                                                                                                      \
        if (g_ExceptionUnwinding || context->pc >= context->codeSize || (kDebug && __builtin_expect(g_VMLeaveForms, false))) return;      \
        reload();                                                                                                                         \
        VM_NEXT();                                                                                                                        \
    } while (0)
// On in code a call or return the loop made itself entered, where nothing
// but the code could have changed (the debug loop resumes as after a
// handler).
#define VM_ENTERED()                                                                                                                      \
    do {                                                                                                                                  \
        if (context->pc >= context->codeSize) goto resume;                                                                                \
        reload();                                                                                                                         \
        VM_NEXT();                                                                                                                        \
    } while (0)
// The forms that take entries: the frame must hold what the instruction takes.
#define VM_TAKE()                                                                                                                         \
    do {                                                                                                                                  \
        if (entry->takes > floor - sp) goto underflow;                                                                                    \
    } while (0)
#define VM_WORD() VM_ReadWord(words + entry->at)
#define VM_OPERAND() (words + entry->at + 4)
// The variable id of the operand's reference word.
#define VM_ID() int32_t(VM_ReadWord(VM_OPERAND()) & VM_VARREF_ID_MASK)
// A copy of a cell holding a number pushed; on to the next instruction.
#define VM_PUSH_COPY(cell)                                                                                                                \
    do {                                                                                                                                  \
        sp -= sizeof(RValue);                                                                                                             \
        std::memcpy(sp, cell, sizeof(RValue));                                                                                            \
        ++index;                                                                                                                          \
        VM_NEXT();                                                                                                                        \
    } while (0)
// The instruction took `bytes` off the stack; on to the next one.
#define VM_TOOK(bytes)                                                                                                                    \
    do {                                                                                                                                  \
        sp += (bytes);                                                                                                                    \
        ++index;                                                                                                                          \
        VM_NEXT();                                                                                                                        \
    } while (0)

    if (context->pc >= context->codeSize) return;
    reload();
    VM_NEXT();

grow:
    if constexpr (kDebug) {
        if (g_VMLeaveForms) {
            context->pc = entry->at;
            context->nextHandler = index;
            *spOut = sp;
            return;
        }
    }
    save();
    sp = VMStack_Grow(sp, context, VM_STACK_GROW_BYTES);
    headroom = context->stackBlock + VM_STACK_HEADROOM;
    floor = context->frame;
    goto* kForms[entry->op];

underflow:
    save();
    VM_RaiseStackUnderflow(context, VM_WORD());
    goto resume;

push_immediate:
    sp = VMStack_Push<int32_t>(sp, VM_Immediate(VM_WORD()));
    ++index;
    VM_NEXT();

push_constant:
    if (VMStack_EntryBytes(VM_FirstType(VM_WORD())) == 8) sp = VMStack_Push<uint64_t>(sp, VM_ReadWord64(VM_OPERAND()));
    else sp = VMStack_Push<uint32_t>(sp, VM_ReadWord(VM_OPERAND()));
    ++index;
    VM_NEXT();

push_local:
    if (ZBObjectBase* locals = context->locals) {
        const RValue* cell = CachedCell(caches[entry->cache], locals, VM_ID());
        if (cell != nullptr && IsPlainNumber(cell)) VM_PUSH_COPY(cell);
        if (cell != nullptr && IsPlainObject(cell)) {
            RValue out;
            Value_CopyObject(&out, cell);
            sp -= sizeof(RValue);
            VMStack_Write(sp, out);
            ++index;
            VM_NEXT();
        }
    }
    goto none;

pop_local:
    VM_TAKE();
    if (const RValue top = VMStack_Read<RValue>(sp); IsPlainNumber(&top)) {
        // A missing cell is made by the handler.
        if (RValue* cell = PlainLocalCell(context->locals, caches[entry->cache], VM_ID())) {
            std::memcpy(cell, sp, sizeof(RValue));
            VM_TOOK(sizeof(RValue));
        }
    }
    goto none;

push_argument: {
    VM_TAKE();
    const int32_t number = int32_t(VM_ReadWord(VM_OPERAND()) & 0xFF);
    if (VMStack_Read<int32_t>(sp) == VM_TARGET_ARGUMENT && number < g_CurrentArgCount && IsPlainNumber(&g_CurrentArgs[number])) {
        sp += 4 - int32_t(sizeof(RValue));
        std::memcpy(sp, &g_CurrentArgs[number], sizeof(RValue));
        ++index;
        VM_NEXT();
    }
    goto none;
}

push_argument_immediate: {
    const int32_t number = int32_t(VM_ReadWord(VM_OPERAND()) & 0xFF);
    if (number < g_CurrentArgCount && IsPlainNumber(&g_CurrentArgs[number])) VM_PUSH_COPY(&g_CurrentArgs[number]);
    goto none;
}

push_global:
    if (const RValue* cell = GlobalNumber(VM_ID())) VM_PUSH_COPY(cell);
    goto none;

push_member:
    if (const RValue* cell = MemberNumber(context, VM_Immediate(VM_WORD()), VM_ID())) VM_PUSH_COPY(cell);
    goto none;

// A store keeps a global's flags; a member takes the value's.
pop_global:
    VM_TAKE();
    if (const RValue top = VMStack_Read<RValue>(sp); IsPlainNumber(&top)) {
        if (RValue* cell = GlobalNumber(VM_ID())) {
            cell->payload = top.payload;
            cell->kind = top.kind;
            VM_TOOK(sizeof(RValue));
        }
    }
    goto none;

pop_member:
    VM_TAKE();
    if (g_RollbackSessionRunning) goto none; // the handler applies the managed-object rules
    if (const RValue top = VMStack_Read<RValue>(sp); IsPlainNumber(&top)) {
        if (RValue* cell = MemberNumber(context, VM_Immediate(VM_WORD()), VM_ID())) {
            *cell = top;
            VM_TOOK(sizeof(RValue));
        }
    }
    goto none;

// The struct or instance value under the access is let go as the handler
// lets it go, once the member is read or stored.
push_stack_member:
    if (floor - sp >= int32_t(sizeof(RValue))) {
        RValue instance = VMStack_Read<RValue>(sp);
        if (const RValue* cell = CachedMember(caches[entry->cache], &instance, VM_ID()); cell != nullptr && IsPlainNumber(cell)) {
            const RValue out = *cell;
            Value_Free(&instance);
            VMStack_Write(sp, out);
            ++index;
            VM_NEXT();
        }
    }
    goto none;

pop_stack_member:
    if (!g_RollbackSessionRunning && floor - sp >= int32_t(2 * sizeof(RValue))) {
        const RValue top = VMStack_Read<RValue>(sp);
        RValue instance = VMStack_Read<RValue>(sp + sizeof(RValue));
        if (IsPlainNumber(&top)) {
            if (RValue* cell = ObjectMemberNumber(&instance, VM_ID())) {
                *cell = top;
                Value_Free(&instance);
                VM_TOOK(2 * sizeof(RValue));
            }
        }
    }
    goto none;

push_id_member:
    VM_TAKE();
    if (const RValue* cell = IdMemberNumber(VMStack_Read<int32_t>(sp), VM_ID())) {
        sp += 4;
        VM_PUSH_COPY(cell);
    }
    goto none;

// The id is on top, the number stored under it.
pop_id_member:
    VM_TAKE();
    if (g_RollbackSessionRunning) goto none; // the handler applies the managed-object rules
    if (const RValue value = VMStack_Read<RValue>(sp + 4); IsPlainNumber(&value)) {
        if (RValue* cell = IdMemberNumber(VMStack_Read<int32_t>(sp), VM_ID())) {
            *cell = value;
            VM_TOOK(4 + sizeof(RValue));
        }
    }
    goto none;

// The getter or setter may end the code with a fatal error or deliver an
// exception: the loop goes on as after a handler.
push_builtin:
    if (RValue read; ReadFloatBuiltin(context, VM_Immediate(VM_WORD()), VM_ID(), &read)) {
        sp -= sizeof(RValue);
        VMStack_Write(sp, read);
        ++index;
        VM_NEXT();
    }
    save();
    if (uint8_t* after = PushBuiltin(VM_WORD(), sp, VM_OPERAND(), context)) {
        sp = after;
        goto resume;
    }
    goto none;

push_self_builtin:
    if (RValue read; ReadSelfFloatBuiltin(context, VM_ID(), &read)) {
        sp -= sizeof(RValue);
        VMStack_Write(sp, read);
        ++index;
        VM_NEXT();
    }
    goto none;

pop_builtin:
    VM_TAKE();
    save();
    if (uint8_t* after = PopBuiltin(VM_WORD(), sp, VM_OPERAND(), context)) {
        sp = after;
        goto resume;
    }
    goto none;

// An element read or stored in place does what the element access does
// to the record: the first access stamps its copy-on-write owner; a store
// that would copy the record, grow it or meet an immutable one is the
// handler's.
push_local_element:
    VM_TAKE();
    if (RefArray* record = LocalArray(context->locals, caches[entry->cache], VM_ID())) {
        const int32_t at = VMStack_Read<int32_t>(sp);
        if (at >= 0 && at < record->length && IsPlainNumber(&record->items[at])) {
            StampArrayOwner(record);
            g_ElementRefContainer = nullptr;
            sp += 4;
            VM_PUSH_COPY(&record->items[at]);
        }
    }
    goto none;

pop_local_element:
    VM_TAKE();
    if (const RValue value = VMStack_Read<RValue>(sp + 4); IsPlainNumber(&value)) {
        RefArray* record = LocalArray(context->locals, caches[entry->cache], VM_ID());
        const int32_t at = VMStack_Read<int32_t>(sp);
        if (record != nullptr && !(g_ArrayCopyOnWrite && record->owner != g_ArrayOwner && record->refCount != 1) &&
            (record->flags & REFARRAY_IMMUTABLE) == 0 && at >= 0 && at < record->length && IsPlainNumber(&record->items[at])) {
            StampArrayOwner(record);
            record->items[at] = value;
            VM_TOOK(4 + sizeof(RValue));
        }
    }
    goto none;

push_key_member:
    if (floor - sp >= int32_t(2 * sizeof(RValue))) {
        if (uint8_t* after = PushKeyMember(sp, context->buffer->m_keyCaches[entry->cache])) {
            sp = after;
            ++index;
            VM_NEXT();
        }
    }
    goto none;

pop_key_member:
    if (floor - sp >= int32_t(3 * sizeof(RValue)) && PopKeyMember(sp, context->buffer->m_keyCaches[entry->cache])) VM_TOOK(3 * sizeof(RValue));
    goto none;

local_key_member:
    if (const RValue* member = LocalKeyMember(entry, words, caches, context->buffer->m_keyCaches, context->locals)) {
        sp -= sizeof(RValue);
        std::memcpy(sp, member, sizeof(RValue));
        index += 4;
        VM_NEXT();
    }
    VM_SINGLE();

constant_string: {
    RefString* record = ConstantRecord(context->buffer->m_constantStrings[entry->cache], VM_StringTableText(int32_t(VM_ReadWord(words + entry->at + 4))));
    if (record == nullptr) VM_SINGLE();
    ++record->refCount;
    RValue value{};
    value.str = record;
    value.kind = VALUE_STRING;
    sp -= sizeof(RValue);
    VMStack_Write(sp, value);
    index += 2;
    VM_NEXT();
}

local_number_pair:
    if (ZBObjectBase* locals = context->locals) {
        const RValue* first = PushedLocal(entry[0], words, caches, locals);
        const RValue* second = PushedLocal(entry[1], words, caches, locals);
        if (first != nullptr && second != nullptr && IsPlainNumber(first) && IsPlainNumber(second)) {
            sp -= 2 * sizeof(RValue);
            std::memcpy(sp + sizeof(RValue), first, sizeof(RValue));
            std::memcpy(sp, second, sizeof(RValue));
            index += 2;
            VM_NEXT();
        }
    }
    VM_SINGLE();

key_member_update: {
    VMOperation& operation = *entry->operation;
    if (UpdateKeyMember(operation, entry, words, context->buffer->m_keyCaches, context->locals)) {
        index += operation.count;
        VM_NEXT();
    }
    goto constant_string;
}

argument_pair: {
    const int32_t number = entry->aux;
    if (number < g_CurrentArgCount && IsPlainNumber(&g_CurrentArgs[number])) {
        sp -= sizeof(RValue);
        std::memcpy(sp, &g_CurrentArgs[number], sizeof(RValue));
        index += 2;
        VM_NEXT();
    }
    VM_SINGLE();
}

// The member is read straight from the local's struct or instance: the
// copy the two pushes would make and let go again holds nothing else. A
// member that is itself a struct, instance or method is copied as the
// handler copies it.
local_member_pair:
    if (ZBObjectBase* locals = context->locals) {
        const RValue* cell = CachedCell(caches[entry->cache], locals, VM_ID());
        const RValue* member = cell != nullptr && IsPlainObject(cell) ? CachedMember(caches[fast[index + 1].cache], cell, entry->aux) : nullptr;
        if (member != nullptr && (IsPlainNumber(member) || IsPlainObject(member))) {
            RValue out;
            if (IsPlainNumber(member)) std::memcpy(&out, member, sizeof out);
            else Value_CopyObject(&out, member);
            sp -= sizeof(RValue);
            VMStack_Write(sp, out);
            index += 2;
            VM_NEXT();
        }
    }
    VM_SINGLE();

// The call's own check of the entries it takes counts the two values as
// pushed; each value copied runs its copy's barrier, in the order the
// pushes copy them, before the frame is entered as call.v enters it.
local_method_call: {
    const VMFastEntry* call = entry + 3;
    const RValue* selfValue;
    const RValue* callee;
    ZBObjectBase* self;
    ZBObjectBase* other;
    CCode* code = LocalMethodCode(entry, words, caches, context, &selfValue, &callee, &self, &other);
    if (code == nullptr || call->takes > floor - sp + int32_t(2 * sizeof(RValue))) VM_SINGLE();
    index += 3;
    entry = call;
    save();
    RValue copied;
    if (IsPlainObject(selfValue)) Value_CopyObject(&copied, selfValue);
    Value_CopyObject(&copied, callee);
    if (const int32_t argc = VM_Immediate(VM_WORD()); !kDebug && IsLeanCall(context, sp, code, argc)) {
        sp = EnterLeanMethodFrame(context, sp, code, argc, self, other, entry->at + entry->length, floor);
        VM_ENTERED();
    }
    sp = EnterMethodFrame(context, sp, code, VM_Immediate(VM_WORD()), self, other);
    goto resume;
}

// a[i][j] of a local a (GridElement), or the seven instructions one by one.
local_grid_read:
    if (const RValue* element = GridElement(entry, words, caches, context->locals)) {
        index += 6;
        VM_PUSH_COPY(element);
    }
    VM_SINGLE();

conv_int: {
    VM_TAKE();
    const int32_t n = VMStack_Read<int32_t>(sp);
    RValue v;
    v.real = double(n);
    v.flags = 0;
    v.kind = VALUE_REAL;
    sp = VMStack_Push(sp + 4, v);
    ++index;
    VM_NEXT();
}

// Whole numbers convert exactly whatever the handler's rounding; the rest
// (fractions, other kinds, errors) is the handler's.
conv_value_int: {
    VM_TAKE();
    const RValue v = VMStack_Read<RValue>(sp);
    if (int32_t n = 0; WholeIndex(&v, &n)) {
        sp = VMStack_Push<int32_t>(sp + sizeof(RValue), n);
        ++index;
        VM_NEXT();
    }
    goto none;
}

conv_string_value: {
    VM_TAKE();
    RValue value{};
    value.str = VMStack_Read<RefString*>(sp);
    value.kind = VALUE_STRING;
    sp -= sizeof(RValue) - sizeof(RefString*);
    VMStack_Write(sp, value);
    ++index;
    VM_NEXT();
}

stack_operator: {
    VM_TAKE();
    const uint32_t word = VM_WORD();
    if (double result; RealValuesResult(entry->op, word, sp, &result)) {
        sp = PushReal(sp + 2 * sizeof(RValue), result);
        ++index;
        VM_NEXT();
    }
    FastNumber left;
    FastNumber right;
    uint8_t* after;
    if (!ReadStackOperands(word, sp, &left, &right, &after)) goto none;
    sp = PushOperatorResult(entry->op, word, left, right, after);
    ++index;
    VM_NEXT();
}

remainder: {
    VM_TAKE();
    FastNumber left;
    FastNumber right;
    uint8_t* after;
    if (!ReadStackOperands(VM_WORD(), sp, &left, &right, &after) || !PushRemainder(VM_WORD(), left, right, &after)) goto none;
    sp = after;
    ++index;
    VM_NEXT();
}

conv_real_value:
    VM_TAKE();
    sp = PushReal(sp + sizeof(double), VMStack_Read<double>(sp));
    ++index;
    VM_NEXT();

// The pair's number pushed as its conversion pushes it.
int_value_pair:
    sp = PushReal(sp, double(entry->aux));
    index += 2;
    VM_NEXT();

real_value_pair:
    sp = PushReal(sp, std::bit_cast<double>(VM_ReadWord64(VM_OPERAND())));
    index += 2;
    VM_NEXT();

// The remainder's own check of what it takes counts the divisor as pushed.
// A divisor of 0 never gets this form; any operand but a number goes the
// push's and the remainder's own ways.
remainder_by_constant: {
    if (floor - sp < int32_t(sizeof(RValue))) VM_SINGLE();
    const RValue top = VMStack_Read<RValue>(sp);
    FastNumber left;
    uint8_t* after = sp + sizeof(RValue);
    if (!ReadFastValue(&top, &left) || !PushRemainder(VM_ReadWord(words + entry[1].at), left, FastNumber{false, 0, entry->aux}, &after))
        VM_SINGLE();
    sp = after;
    index += 2;
    VM_NEXT();
}

// A value that owns nothing goes without a release; unset is the handler's
// error.
popz_value:
    VM_TAKE();
    if (const RValue top = VMStack_Read<RValue>(sp); !Value_IsOwningKind(Value_Kind(&top)) && Value_Kind(&top) != VALUE_UNSET)
        VM_TOOK(sizeof(RValue));
    goto none;

branch:
    VM_COUNT_BRANCH();
    index = entry->aux;
    VM_NEXT();

branch_if: {
    VM_TAKE();
    const bool taken = (VMStack_Read<int32_t>(sp) != 0) == (entry->op == VM_FAST_BRANCH_TRUE);
    // Counted while the condition is still there: an error the pump raises
    // unwinds with the stack as this branch found it.
    VM_COUNT_BRANCH();
    sp += 4;
    index = taken ? entry->aux : index + 1;
    VM_NEXT();
}

// A grouped operation ends by one of three exits: its first instruction's
// own form, the instruction after the group, or the branch's target.
operation: {
    VMOperation& operation = *entry->operation;
    bool condition;
    // The other ways cost the general one a single test.
    if (operation.path != VM_PATH_GENERAL) {
        if (operation.path == VM_PATH_MEMBER) {
            if (UpdateLocalMember(operation, context->locals)) goto operation_done;
            goto operation_single;
        }
        // A built-in's getter runs as push.v's handler would run it, then the
        // rest of the group where the value is a number. Past an error, or for
        // any other value, the value stands on the stack as the push left it and
        // the loop goes on after the push as after its handler.
        if (operation.path == VM_PATH_BUILTIN) {
            RValue read;
            // A getter's read saves the place first: its errors name the push.
            const bool direct = ReadFloatBuiltin(context, operation.left.integer, operation.left.id, &read);
            if (!direct) {
                save();
                if (!VM_PushInstanceBuiltin(context, operation.left.integer, operation.left.id, &read)) VM_SINGLE();
            }
            const VMGroupCells* cells = operation.usesLocals ? GroupCells(operation, context->locals) : &operation.cells;
            FastNumber left;
            FastNumber right;
            if ((!direct && (g_ExceptionUnwinding || context->pc >= context->codeSize)) || cells == nullptr || !ReadFastValue(&read, &left) ||
                !ReadOperand(operation.right, cells->right, &right)) {
                if (direct) save();
                sp -= sizeof(RValue);
                VMStack_Write(sp, read);
                goto resume;
            }
            switch (operation.place) {
            case VM_RESULT_BUILTIN:
                // The setter runs as pop.v.v's handler would run it.
                index += operation.count - 1;
                entry = &fast[index];
                sp = PushArithmetic(operation.op, left, right, true, sp);
                save();
                if (!StoreBuiltinResult(operation, sp, context)) VM_SINGLE();
                sp += sizeof(RValue);
                goto resume;
            case VM_RESULT_BRANCH_TRUE:
            case VM_RESULT_BRANCH_FALSE:
                condition = VM_CompareReals(VM_CompareKind(operation.word), left.AsReal(), right.AsReal());
                goto operation_branch;
            default:
                sp = PushOperatorResult(operation.op, operation.word, left, right, sp);
                goto operation_done;
            }
        }
    }
    {
        // A group without locals keeps its cells null.
        const VMGroupCells* cells = operation.usesLocals ? GroupCells(operation, context->locals) : &operation.cells;
        FastNumber left;
        FastNumber right;
        if (cells == nullptr || !ReadOperand(operation.left, cells->left, &left) || !ReadOperand(operation.right, cells->right, &right))
            goto operation_single;
        switch (operation.place) {
        case VM_RESULT_STACK:
            sp = PushOperatorResult(operation.op, operation.word, left, right, sp);
            goto operation_done;
        case VM_RESULT_LOCAL:
            if (!HoldsNoObject(cells->store)) goto operation_single;
            // The result is made where the operator would push it, then stored.
            PushArithmetic(operation.op, left, right, true, sp);
            std::memcpy(cells->store, sp - sizeof(RValue), sizeof(RValue));
            goto operation_done;
        case VM_RESULT_ID_MEMBER: {
            if (g_RollbackSessionRunning) goto operation_single; // the store's handler applies the managed-object rules
            RValue* member = IdMemberNumber(operation.storeTarget, operation.storeId);
            if (member == nullptr) goto operation_single;
            PushArithmetic(operation.op, left, right, true, sp);
            std::memcpy(member, sp - sizeof(RValue), sizeof(RValue));
            goto operation_done;
        }
        case VM_RESULT_BRANCH_TRUE:
        case VM_RESULT_BRANCH_FALSE:
            condition = VM_CompareReals(VM_CompareKind(operation.word), left.AsReal(), right.AsReal());
            goto operation_branch;
        case VM_RESULT_MEMBER:
        case VM_RESULT_MEMBER_MIRRORED:
        case VM_RESULT_KEY_MEMBER:
        case VM_RESULT_BUILTIN: break;
        }
    }
operation_single:
    VM_SINGLE();
operation_done:
    index += operation.count;
    VM_NEXT();
operation_branch:
    VM_GROUP_BRANCH(operation, condition);
}

// A group over two reals stored to a local, or compared and branched on,
// has a form of its own for its exit: none of the general way's tests of
// path and place (a store has one for each operator). Other kinds, and a
// store over what a number must let go, go the general way.
#define VM_REAL_STORE(op)                                                                                                                 \
    do {                                                                                                                                  \
        VMOperation& operation = *entry->operation;                                                                                       \
        const VMGroupCells* cells = RealPairCells<true, true>(operation, context->locals);                                                 \
        if (cells == nullptr) goto operation;                                                                                             \
        StoreRealPair<op>(cells);                                                                                                         \
        index = operation.after;                                                                                                          \
        VM_NEXT_UNMOVED();                                                                                                                \
    } while (0)
group_branch_pump:
    index = pumped->branchIndex;
    entry = &fast[index];
    if (pumpAtBranch(&pumpedTaken, pumped->place == VM_RESULT_BRANCH_TRUE)) headroom = kNoHeadroom;
    index = pumpedTaken ? entry->aux : pumped->after;
    VM_NEXT();

real_store:
    VM_REAL_STORE(VM_FAST_ADD);
real_store_sub:
    VM_REAL_STORE(VM_FAST_SUB);
real_store_mul:
    VM_REAL_STORE(VM_FAST_MUL);
#undef VM_REAL_STORE

// A comparison with a constant on the right tests the left's kind alone.
#define VM_REAL_PAIR_BRANCH(rightLocal)                                                                                                   \
    do {                                                                                                                                  \
        VMOperation& operation = *entry->operation;                                                                                       \
        const VMGroupCells* cells = RealPairCells<rightLocal, false>(operation, context->locals);                                         \
        if (cells == nullptr) goto operation;                                                                                             \
        VM_REAL_BRANCH(operation, cells->left->real, RightReal<rightLocal>(operation, cells));                                            \
    } while (0)
real_branch:
    VM_REAL_PAIR_BRANCH(false);
real_locals_branch:
    VM_REAL_PAIR_BRANCH(true);
#undef VM_REAL_PAIR_BRANCH

argument_push: {
    const VMOperation& operation = *entry->operation;
    double value;
    if (!ArgumentPairValue(operation, &value)) goto operation;
    sp = PushReal(sp, value);
    index += operation.count;
    VM_NEXT();
}

// The return's form takes the value as it would after its own dispatch
// (outside a call, the run's end, by its handler).
argument_return: {
    const VMOperation& operation = *entry->operation;
    double value;
    if (!ArgumentPairValue(operation, &value)) goto operation;
    sp = PushReal(sp, value);
    index += operation.count;
    entry = &fast[index];
    if (context->depth <= 0) goto ret_value;
    // Kept as made: read back from the stack, the value's two halves just
    // written would cost the load a stall.
    returned = PushedRealValue(value);
    goto return_value;
}

argument_branch: {
    VMOperation& operation = *entry->operation;
    double a;
    double b;
    if (!ArgumentPairReals(operation, &a, &b)) goto operation;
    VM_REAL_BRANCH(operation, a, b);
}

call_script:
    VM_TAKE();
    if (VMCallCache& call = context->buffer->m_callCaches[entry->cache]; !kDebug && KnownLeanCall(context, sp, call) != nullptr) {
        uint8_t* frame = sp - VM_FRAME_BYTES;
        SaveCaller(frame, context, entry->at + entry->length, floor);
        EnterKnownCallee(context, frame, sp, call, VM_Immediate(VM_WORD()));
        sp = frame;
        enter(call.buffer, call.next, frame);
        VM_NEXT();
    }
    if (CCode* code = PlainScriptCode(VMStack_Read<int32_t>(VM_OPERAND()))) {
        const int32_t argc = VM_Immediate(VM_WORD());
        KnowCallee(context->buffer->m_callCaches[entry->cache], code, argc);
        if (!kDebug && IsLeanCall(context, sp, code, argc)) {
            uint8_t* frame = sp - VM_FRAME_BYTES;
            SaveCaller(frame, context, entry->at + entry->length, floor);
            EnterCallee(context, frame, sp, code, argc);
            EnterLocals(context, nullptr, (code->m_flags & CODE_FLAG_NO_LOCALS) != 0 ? 1 : 0);
            sp = frame;
            VM_ENTERED();
        }
        save();
        sp = PushFrame(context, sp, code, argc, nullptr, (code->m_flags & CODE_FLAG_NO_LOCALS) != 0);
        goto resume;
    }
    goto none;

// The method's own frame entered, or the handler's full call.
call_value: {
    VM_TAKE();
    save();
    const int32_t argc = VM_Immediate(VM_WORD());
    ZBObjectBase* self;
    ZBObjectBase* other;
    CCode* code = PlainMethodCode(VMStack_Read<RValue>(sp), VMStack_Read<RValue>(sp + sizeof(RValue)), context, &self, &other);
    if (code == nullptr) goto none;
    uint8_t* arguments = sp + 2 * sizeof(RValue);
    if (!kDebug && IsLeanCall(context, arguments, code, argc)) {
        sp = EnterLeanMethodFrame(context, arguments, code, argc, self, other, entry->at + entry->length, floor);
        VM_ENTERED();
    }
    sp = EnterMethodFrame(context, arguments, code, argc, self, other);
    goto resume;
}

ret_value:
    VM_TAKE();
    if (context->depth > 0) {
        std::memcpy(&returned, sp, sizeof returned);
        goto return_value;
    }
    goto none;
// A return inside a call, `returned` on top of the stack.
return_value:
    if (!kDebug && sp + sizeof(RValue) == floor) {
        uint8_t* frame = CheckedFrame(context);
        if (VMBuffer* callerBuffer = LeanReturnBuffer(context, frame)) {
            --context->depth;
            sp = frame + VM_FRAME_BYTES + VM_VALUE_BYTES * (context->argCount - 1);
            std::memcpy(sp, &returned, sizeof returned);
            RestoreCaller(context, frame, callerBuffer);
            if (context->pc >= context->codeSize) goto resume;
            enter(callerBuffer, context->nextHandler, context->frame);
            VM_NEXT();
        }
    }
    save();
    if (sp + sizeof(RValue) != floor) VM_ReleaseLeftEntries(context, sp, entry->at, int32_t(sizeof(RValue)));
    sp = PopFrame(context) - sizeof(RValue);
    std::memcpy(sp, &returned, sizeof returned);
    goto resume;

none_takes:
    VM_TAKE();
none:
    save();
    sp = handlers[index](VM_WORD(), sp, const_cast<uint8_t*>(VM_OPERAND()), context);
    VM_RESUME();
// After a call or return the loop made itself.
resume:
    VM_RESUME();

end:
    context->pc = context->codeSize;
    context->nextHandler = index;
    *spOut = sp;
#undef VM_NEXT
#undef VM_RESUME
#undef VM_ENTERED
#undef VM_COUNT_BRANCH
#undef VM_SINGLE
#undef VM_GROUP_BRANCH
#undef VM_GROUP_TAKEN
#undef VM_COUNT_GROUP_BRANCH
#undef VM_REAL_BRANCH
#undef VM_NEXT_UNMOVED
#undef VM_TAKE
#undef VM_WORD
#undef VM_OPERAND
#undef VM_ID
#undef VM_PUSH_COPY
#undef VM_TOOK
}

} // namespace


namespace {

// The loop over the context's code until the run ends; run carries out
// instructions until the code ends, an exception is being delivered, or it
// chooses to give the loop back.
template <void (*Run)(VMContext*, uint8_t**)>
void RunLoop(VMContext* context, RValue* result)
{
    ++g_VMRunCount;
    // Kept in the context: an error that unwinds the run finds the top there.
    uint8_t*& sp = context->top;
    sp = context->frame;
    const int32_t argCount = g_CurrentArgCount;
    context->nextHandler = context->buffer->m_offsetMap[context->pc / 4];
    bool unwound = false;
    for (;;) {
        while (context->pc < context->codeSize) {
            try {
                Run(context, &sp);
            } catch (const ZBQNLException& exception) {
                DeliverException(exception);
            }
            if (g_ExceptionUnwinding) {
                if (s_catch.context != context) {
                    unwound = true;
                    break;
                }
                sp = ResumeAtHandler(context);
            }
        }
        if (unwound) break;
        if (context->depth == 0) {
            // The result is the value on top; what lies below it is let go.
            if (sp < context->frame) VM_ReleaseLeftEntries(context, sp, context->codeSize, int32_t(sizeof(RValue)));
            break;
        }
        // A called function that runs off its end returns real 0.
        try {
            VM_ReleaseLeftEntries(context, sp, context->codeSize, 0);
            RValue zero;
            Value_InitReal(&zero, 0.0);
            sp = VMStack_Push(VM_PopFrame(context), zero);
        } catch (const ZBQNLException& exception) {
            DeliverException(exception);
            if (g_ExceptionUnwinding && s_catch.context != context) break;
            if (g_ExceptionUnwinding) sp = ResumeAtHandler(context);
        }
    }
    g_CurrentArgCount = argCount;
    if (!unwound && result != nullptr && sp < context->frame) {
        Value_Free(result);
        std::memcpy(result, sp, sizeof(RValue));
    }
}

// One instruction through its handler, as the loop's general path runs it.
void RunOneInstruction(VMContext* context, uint8_t** spOut)
{
    uint8_t*& sp = *spOut;
    if (sp < context->stackBlock + VM_STACK_HEADROOM) sp = VMStack_Grow(sp, context, VM_STACK_GROW_BYTES);
    const int32_t index = context->nextHandler;
    const VMFastEntry& entry = context->fast[index];
    uint8_t* at = context->codeWords + entry.at;
    context->currentInstruction = entry.at;
    context->pc = entry.at + entry.length;
    context->nextHandler = index + 1;
    if (entry.takes > context->frame - sp) {
        VM_RaiseStackUnderflow(context, VM_ReadWord(at));
        return;
    }
    sp = context->buffer->m_handlers[index](VM_ReadWord(at), sp, at + 4, context);
}

// While a step is asked for, instruction by instruction with the step rules;
// else the loop's forms (whose branches poll the debugger now and then).
void RunDebugInstructions(VMContext* context, uint8_t** spOut)
{
    if (g_DebuggerStep.kind >= 0) {
        if (!Debug_StepStops(context)) return RunOneInstruction(context, spOut);
        Debug_StopHere(context->codeWords + context->fast[context->nextHandler].at);
        // However the instruction ends, an exception included.
        struct Ran {
            ~Ran() { Debug_StoppedInstructionRan(); }
        } ran;
        RunOneInstruction(context, spOut);
        return;
    }
    g_VMLeaveForms = false;
    RunInstructions<true>(context, spOut);
}

} // namespace

void VM_RunLoop(VMContext* context, RValue* result) { RunLoop<&RunInstructions<false>>(context, result); }

void VM_RunLoopDebug(VMContext* context, RValue* result) { RunLoop<&RunDebugInstructions>(context, result); }

uint8_t* VM_PushFrame(VMContext* context, uint8_t* sp, CCode* code, int32_t argc, ZBObjectBase* locals, bool noLocals)
{
    return PushFrame(context, sp, code, argc, locals, noLocals);
}

uint8_t* VM_PopFrame(VMContext* context) { return PopFrame(context); }

const char* VM_CodeName(const VMContext* context) { return CodeName(context->code); }
const void* VM_DebugTable(const VMContext* context) { return context->code->m_debugBuffer; }
const char* VM_SourceText(const VMContext* context) { return context->code->m_codeText; }

uint8_t* VM_EnterMethod(VMContext* context, uint8_t* sp, int32_t argc) { return EnterMethod(context, sp, argc); }

namespace {

void EndRunningCode(VMContext* context)
{
    if (context == nullptr) return;
    context->pc = context->codeSize;
    context->depth = 0;
}

} // namespace

void VM_RaiseFatal(VMContext* context, const char* format, ...)
{
    g_VMErrorRaised = true;
    if (g_ErrorReportActive) return EndRunningCode(context);
    char text[kFatalTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Error_Report(text, true, false);
    if (g_VMFatalKeepsProcess) {
        // Ending the code where it stands would leave its entries behind:
        // what the stack held at the error is known only while unwinding.
        RValue none;
        VMStack_SetUndefined(&none);
        throw ZBQNLException(none);
    }
    std::exit(-1);
}

void VM_RaiseStackUnderflow(VMContext* context, uint32_t word)
{
    // The names the handlers give themselves in their other messages.
    static const char* const kNames[VM_HANDLER_COUNT] = {
        "Push",  "Push",  "Push",  "Push",  "Push",   "Pop",        "DoDup",         "DoConv",   "DoMul",     "DoDiv",    "DoRem",
        "DoMod", "DoAdd", "DoSub", "DoAnd", "DoOr",   "DoXor",      "DoNeg",         "DoNot",    "DoShl",     "DoShr",    "DoSet",
        "DoB",   "DoBT",  "DoBF",  "DoCall", "DoPushEnv", "DoPopEnv", "DoRet",      "DoExit",   "DoPopz",    "DoPopz",
    };
    const char* name = VM_OpcodeByte(word) == VM_OP_BREAK ? "DoBreak" : kNames[VM_HandlerIndex(word)];
    VM_RaiseFatal(context, "%s :: Execution Engine - stack underflow", name);
}

void VM_RaiseReferenceError(const char* format, ...)
{
    char text[kFatalTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    JS_ThrowError(text);
}

void VM_InstallStackOverflowGuard() { StackGuard_Install(OnStackOverflow); }

void VM_ReportStackOverflow()
{
    // Written with its terminating zero, as the report always was.
    static const char kText[] = "Stack Overflow detected!!! exiting...";
    (void)!::write(STDOUT_FILENO, kText, sizeof kText);
    std::fflush(stdout);
    const char* name = g_VMContext != nullptr ? VM_CodeName(g_VMContext) : "";
    if (!g_Headless) {
        ShowMessageBox(name);
    } else {
        char text[kFatalTextBytes];
        std::snprintf(text, sizeof text, "Stack overflow detected - %s", name);
        // The process ends here: the report is logged, never thrown.
        Error_Report(text, true, true);
    }
    std::fflush(stdout);
    _exit(1);
}

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t maxDepth = argc > 0 ? Value_ToInt32(&args[0]) : 100;
    int32_t count = 0;
    for (const StackTraceFrame* frame = *g_StackTraceHeadAddress; frame != nullptr; frame = frame->next) ++count;
    const int32_t shown = std::max(0, std::min(count, maxDepth));
    Value_Free(&result);
    VMStack_SetUndefined(&result);
    // The closing element stays real 0; made first, it sizes the array.
    Value_AssignReal(Array_GetWritableElement(&result, shown), 0.0);
    const StackTraceFrame* frame = *g_StackTraceHeadAddress;
    for (int32_t i = 0; i < shown; ++i, frame = frame->next) {
        char text[kFatalTextBytes];
        if (frame->line < 0) std::snprintf(text, sizeof text, "%s", frame->functionName);
        else std::snprintf(text, sizeof text, "%s:%d", frame->functionName, frame->line + 1);
        Value_SetStringCopy(Array_GetWritableElement(&result, i), text);
    }
}


// ---- what the runtime borrows from the interpreter ----------------------------

namespace {

void Hook_Run(CCode* code, CInstance* self, CInstance* other, RValue& result, ZBObjectBase* locals, int32_t argc, RValue* args,
              ZBObjectBase*)
{
    VM_RunCode(code, reinterpret_cast<ZBObjectBase*>(self), reinterpret_cast<ZBObjectBase*>(other), &result, locals, argc, args);
}

CCode* Hook_RunningCode() { return g_VMContext != nullptr ? g_VMContext->code : nullptr; }

bool Hook_ReadTryHead(TryRecord** head)
{
    if (g_VMContext == nullptr || g_VMContext->frame == nullptr) return false;
    *head = static_cast<TryRecord*>(VMFrame_TryRecord(g_VMContext->frame));
    return true;
}

void Hook_WriteTryHead(TryRecord* head)
{
    if (g_VMContext != nullptr && g_VMContext->frame != nullptr) VMFrame_SetTryRecord(g_VMContext->frame, head);
}

// A handler resumes the code at its offset: one that is no instruction of
// the running code would resume it anywhere.
bool IsHandlerOffset(const VMContext* context, int32_t offset)
{
    if (offset == -1) return true;
    return offset >= 0 && offset < context->codeSize && offset % 4 == 0 && context->buffer->m_offsetMap[offset / 4] >= 0;
}

// Only a direct call of the hook has the handler offsets that the load
// checked: constants of the code, resuming with the stack the call leaves.
// Through a value or another built-in they could resume it anywhere.
bool IsDirectHookCall(const VMContext* context)
{
    const int32_t at = context->currentInstruction;
    if (at < 0 || at + 8 > context->codeSize) return false;
    const uint32_t word = VM_ReadWord(context->codeWords + at);
    return VM_OpcodeByte(word) == VM_OP_CALL && VM_FirstType(word) == VM_TYPE_INT &&
           int32_t(VM_ReadWord(context->codeWords + at + 4)) == Function_Find("@@try_hook@@");
}

// The region begins with the stack as it is once the hook's two arguments
// are taken off.
bool Hook_FillTryRecord(TryRecord* record)
{
    VMContext* context = g_VMContext;
    if (!IsDirectHookCall(context)) {
        VM_RaiseFatal(context, "try_hook :: the try hook is called only by the code it guards");
        return false;
    }
    for (const int32_t offset : {record->catchOffset, record->finallyOffset})
        if (!IsHandlerOffset(context, offset)) {
            VM_RaiseFatal(context, "try_hook :: the handler offset %d is no instruction of the code", offset);
            return false;
        }
    const uint8_t* hookArguments = g_VMCallArguments != nullptr ? g_VMCallArguments : context->frame;
    record->stackOffset = VMStack_OffsetOf(context, hookArguments + 2 * VM_VALUE_BYTES);
    record->argCount = g_CurrentArgCount;
    record->argsOffset = VMStack_OffsetOf(context, g_CurrentArgs);
    record->rootDepth = GC_RootDepth() - 1;
    return true;
}

void Hook_SetSelfOther(CInstance* self, CInstance* other)
{
    if (g_VMContext == nullptr) return;
    g_VMContext->self = reinterpret_cast<ZBObjectBase*>(self);
    g_VMContext->other = reinterpret_cast<ZBObjectBase*>(other);
}

// What a frame keeps of its stack when an error passes: with a handler, what
// lay below the try region; else nothing.
uint8_t* CatchLimit(const VMContext* context)
{
    if (!HasHandler(context->frame)) return context->frame;
    return VMStack_AtOffset(context, static_cast<const TryRecord*>(VMFrame_TryRecord(context->frame))->stackOffset);
}

// Pops frames outwards, across runs, to the innermost frame whose try record
// has a catch (or else a finally) offset. Nothing is popped when no frame
// has one: the exception then leaves the interpreter with every run intact.
bool Hook_UnwindToHandler()
{
    if (!AnyHandler()) return false;
    for (VMContext* c = g_VMContext; c != nullptr; c = c->outer) {
        VM_UnwindFrames(c, HasHandler, CatchLimit);
        if (!HasHandler(c->frame)) continue;
        const auto* record = static_cast<const TryRecord*>(VMFrame_TryRecord(c->frame));
        const int32_t target = record->catchOffset != -1 ? record->catchOffset : record->finallyOffset;
        c->pc = target;
        c->nextHandler = c->buffer->m_offsetMap[target / 4];
        s_catch = {c, record->stackOffset, record->argCount, record->argsOffset, record->rootDepth};
        g_ExceptionUnwinding = true;
        return true;
    }
    return false;
}

void Hook_ClearCatch() { s_catch.context = nullptr; }

const InterpreterHooks kInterpreterHooks = {Hook_Run,           Hook_RunningCode,   Hook_ReadTryHead,     Hook_WriteTryHead,
                                            Hook_FillTryRecord, Hook_SetSelfOther, Hook_UnwindToHandler, Hook_ClearCatch};
[[maybe_unused]] const bool s_hooksInstalled = (g_InterpreterHooks = &kInterpreterHooks, true);

} // namespace
