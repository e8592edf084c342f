#include "code/vm/VMBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "code/Code_Variable.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"
#include "code/vm/VM_Layout.h"
#include "debug/Debug_Breakpoints.h"
#include "object/Object_Lists.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"

namespace {

// Keyed by the address of the code words: (low 32 bits + 1) masked to 31
// bits. Code words are 4-byte aligned, so the hash is never 0.
struct PreparedMapTraits {
    static uint32_t Hash(const uint8_t* words) { return uint32_t(reinterpret_cast<uintptr_t>(words)) + 1u; }
    static bool Equal(const uint8_t* a, const uint8_t* b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
using PreparedMap = CHashMap<const uint8_t*, VMPreparedTables*, PreparedMapTraits>;

PreparedMap& PreparedBuffers()
{
    static PreparedMap map;
    return map;
}

// ---- marked words -------------------------------------------------------------

std::unordered_map<const uint8_t*, uint32_t>& MarkedWords()
{
    static std::unordered_map<const uint8_t*, uint32_t> marked;
    return marked;
}

// Instructions a form starting at fast[m] carries out.
int32_t FormSpan(const VMPreparedTables* tables, int32_t m)
{
    switch (tables->fast[m].op) {
    case VM_FAST_OPERATION: case VM_FAST_REAL_STORE: case VM_FAST_REAL_BRANCH: case VM_FAST_REAL_STORE_SUB: case VM_FAST_REAL_STORE_MUL:
    case VM_FAST_REAL_LOCALS_BRANCH: case VM_FAST_ARGUMENT_PUSH: case VM_FAST_ARGUMENT_BRANCH:
        return tables->operations[tables->fast[m].aux].count;
    case VM_FAST_KEY_MEMBER_UPDATE: return tables->operations[tables->fast[m].aux].count;
    case VM_FAST_ARGUMENT_RETURN: return tables->operations[tables->fast[m].aux].count + 1;
    case VM_FAST_PUSH_ARGUMENT_PAIR: case VM_FAST_LOCAL_MEMBER_PAIR: case VM_FAST_CONSTANT_STRING: case VM_FAST_LOCAL_NUMBER_PAIR:
    case VM_FAST_INT_VALUE_PAIR: case VM_FAST_REAL_VALUE_PAIR: case VM_FAST_MOD_BY_CONSTANT:
        return 2;
    case VM_FAST_LOCAL_METHOD_CALL: case VM_FAST_LOCAL_KEY_MEMBER: return 4;
    case VM_FAST_LOCAL_GRID_READ: return 7;
    default: return 1;
    }
}
// A key member update over an operand of two pushes.
constexpr int32_t kLongestForm = 11;

// The instruction at the marked word runs by its handler, and no group
// that covers it runs as a whole.
void MarkInstruction(VMPreparedTables* tables, int32_t n)
{
    VMFastEntry& entry = tables->fast[n];
    entry.op = entry.single = entry.takes > 0 ? VM_FAST_NONE_TAKES : VM_FAST_NONE;
    tables->handlers[n] = &VM_DoMarkedWord;
    for (int32_t m = std::max(0, n - kLongestForm + 1); m < n; ++m)
        if (FormSpan(tables, m) > n - m) tables->fast[m].op = tables->fast[m].single;
}

// The instruction number of the word at `at` in these tables, -1 when it is
// none of theirs (outside, or an operand).
int32_t InstructionAt(const VMPreparedTables* tables, const uint8_t* at)
{
    if (at < tables->words || at >= tables->words + tables->size || (at - tables->words) % 4 != 0) return -1;
    return tables->offsetMap[(at - tables->words) / 4];
}

void MarkWordsIn(VMPreparedTables* tables)
{
    if (g_VMMarkedWordCount == 0) return;
    for (const auto& [at, saved] : MarkedWords())
        if (const int32_t n = InstructionAt(tables, at); n >= 0) MarkInstruction(tables, n);
}

// Branch forms jump by instruction number: a target that is no
// instruction's start (nor the end of the code) is left to the handler.
void ResolveBranches(VMFastEntry* fast, int32_t count, const int32_t* offsetMap, int32_t size)
{
    for (int32_t n = 0; n < count; ++n) {
        VMFastEntry& entry = fast[n];
        if (entry.single != VM_FAST_BRANCH && entry.single != VM_FAST_BRANCH_TRUE && entry.single != VM_FAST_BRANCH_FALSE) continue;
        const int32_t target = entry.at + 4 * VM_BranchWords(entry.aux);
        if (target == size) entry.aux = count;
        else if (target >= 0 && target < size && offsetMap[target / 4] >= 0) entry.aux = offsetMap[target / 4];
        else entry.op = entry.single = VM_FAST_NONE;
    }
}

// push.s of a string of the game's table and conv.s.v, at fast[n], each by
// the interpreter's own handler.
bool IsConstantStringPair(const VMPreparedTables* tables, int32_t n)
{
    if (n + 1 >= tables->instructionCount) return false;
    const VMFastEntry* fast = tables->fast + n;
    const uint32_t push = VM_ReadWord(tables->words + fast[0].at);
    return tables->handlers[n] == VM_DoPush && VM_OpcodeByte(push) == VM_OP_PUSH && (push & VM_WORD_OPERAND) != 0 &&
           VM_FirstType(push) == VM_TYPE_STRING && fast[1].single == VM_FAST_CONV_STRING_VALUE;
}

// Such a pair, then a local pushed and its key member read (the read's
// form is chosen only for the interpreter's handler).
bool IsLocalKeyRead(const VMPreparedTables* tables, int32_t n)
{
    return n + 3 < tables->instructionCount && IsConstantStringPair(tables, n) && tables->fast[n + 2].single == VM_FAST_PUSH_LOCAL &&
           tables->fast[n + 3].single == VM_FAST_PUSH_KEY_MEMBER;
}

// The string table index a constant string pair at fast[n] pushes.
int32_t PairString(const VMPreparedTables* tables, int32_t n) { return int32_t(VM_ReadWord(tables->words + tables->fast[n].at + 4)); }

bool ReadKeyMemberUpdate(const VMPreparedTables* tables, int32_t n, VMOperation* operation);

// Two local pushes, the second starting no group of its own (the pair would
// jump over it).
bool IsLocalPair(const VMPreparedTables* tables, int32_t n)
{
    if (n + 1 >= tables->instructionCount) return false;
    const VMFastEntry* fast = tables->fast + n;
    return fast[0].single == VM_FAST_PUSH_LOCAL && fast[1].single == VM_FAST_PUSH_LOCAL && fast[1].op == fast[1].single;
}

bool ReadIntPush(const VMFastEntry& entry, const uint8_t* words, int32_t* value);

// A number's push and its conversion to a value, or a divisor's push and
// the remainder of a value by it, at fast[n], the second starting no group
// of its own: the pair's form (the int32 or the divisor in aux), else
// VM_FAST_NONE.
VMFastOp ChooseNumberValuePair(VMPreparedTables* tables, int32_t n)
{
    if (n + 1 >= tables->instructionCount) return VM_FAST_NONE;
    VMFastEntry* fast = tables->fast + n;
    if (fast[1].op != fast[1].single) return VM_FAST_NONE;
    const uint32_t push = VM_ReadWord(tables->words + fast[0].at);
    if (fast[1].single == VM_FAST_CONV_INT_VALUE && ReadIntPush(fast[0], tables->words, &fast[0].aux)) return VM_FAST_INT_VALUE_PAIR;
    const uint32_t mod = VM_ReadWord(tables->words + fast[1].at);
    int32_t divisor = 0;
    if (fast[1].single == VM_FAST_MOD && VM_FirstType(mod) == VM_TYPE_INT && VM_SecondType(mod) == VM_TYPE_VARIABLE &&
        ReadIntPush(fast[0], tables->words, &divisor) && divisor != 0) {
        fast[0].aux = divisor;
        return VM_FAST_MOD_BY_CONSTANT;
    }
    if (fast[1].single == VM_FAST_CONV_REAL_VALUE && fast[0].single == VM_FAST_PUSH_CONSTANT && VM_FirstType(push) == VM_TYPE_DOUBLE)
        return VM_FAST_REAL_VALUE_PAIR;
    return VM_FAST_NONE;
}

// The group at fast[n] given operation record `used`: its entry's index and
// pointer, and the instruction after it.
void LinkGroup(VMFastEntry* fast, int32_t n, VMOperation* operations, int32_t used)
{
    fast[n].aux = used;
    fast[n].operation = &operations[used];
    operations[used].after = n + operations[used].count;
}

// Where no operation starts: the key member updates (each given the next
// of the operation records after the `used` ones), the key reads, the other
// constant string pairs (each of these and the updates given its entry in
// the constant strings), the local pairs, the numbers made values and the
// remainders by a constant. The count of constant strings.
int32_t ChoosePairs(VMPreparedTables* tables, int32_t used)
{
    int32_t strings = 0;
    for (int32_t n = 0; n < tables->instructionCount; ++n) {
        VMFastEntry& entry = tables->fast[n];
        if (entry.op != entry.single) continue;
        if (ReadKeyMemberUpdate(tables, n, &tables->operations[used])) {
            entry.op = VM_FAST_KEY_MEMBER_UPDATE;
            LinkGroup(tables->fast, n, tables->operations, used++);
            entry.cache = strings++;
        } else if (IsLocalKeyRead(tables, n)) {
            entry.op = VM_FAST_LOCAL_KEY_MEMBER;
        } else if (IsConstantStringPair(tables, n)) {
            entry.op = VM_FAST_CONSTANT_STRING;
            entry.cache = strings++;
        } else if (IsLocalPair(tables, n)) {
            entry.op = VM_FAST_LOCAL_NUMBER_PAIR;
        } else if (const VMFastOp pair = ChooseNumberValuePair(tables, n); pair != VM_FAST_NONE) {
            entry.op = pair;
        }
    }
    return strings;
}

VMPreparedTables* BuildTables(const uint8_t* words, int32_t size)
{
    auto* tables = static_cast<VMPreparedTables*>(MEM_ALLOC(sizeof(VMPreparedTables)));
    const int32_t count = VM_CountInstructions(words, size);
    const int32_t wordCount = size / 4;
    tables->words = words;
    tables->instructionCount = count;
    tables->size = size;
    tables->users = 0;
    tables->handlers = static_cast<VMHandler*>(MEM_ALLOC(sizeof(VMHandler) * size_t(count + 1)));
    tables->offsetMap = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(wordCount + 1)));
    tables->fast = static_cast<VMFastEntry*>(MEM_ALLOC(sizeof(VMFastEntry) * size_t(count + 1)));
    for (int32_t i = 0; i < wordCount; ++i) tables->offsetMap[i] = -1;
    int32_t n = 0;
    int32_t caches = 0;
    int32_t keyCaches = 0;
    int32_t callCaches = 0;
    for (int32_t offset = 0; offset < size; ++n) {
        const uint32_t word = VM_CodeWord(words + offset);
        tables->offsetMap[offset / 4] = n;
        tables->handlers[n] = VM_ChooseHandler(word, words + offset + 4);
        const VMFastOp op = VM_ChooseFastOp(word, words + offset + 4, tables->handlers[n]);
        const bool cached = op == VM_FAST_PUSH_LOCAL || op == VM_FAST_POP_LOCAL || op == VM_FAST_PUSH_LOCAL_ELEMENT || op == VM_FAST_POP_LOCAL_ELEMENT ||
                            op == VM_FAST_PUSH_STACK_MEMBER;
        const bool keyed = op == VM_FAST_PUSH_KEY_MEMBER || op == VM_FAST_POP_KEY_MEMBER;
        const int32_t cache = cached ? caches++ : keyed ? keyCaches++ : op == VM_FAST_CALL_SCRIPT ? callCaches++ : -1;
        // Until the branches are resolved, aux holds a branch's word.
        tables->fast[n] = {op, op, uint8_t(VM_InstructionLength(word)), offset, cache, int32_t(word),
                           VM_StackTakes(word, words + offset + 4, tables->handlers[n]), nullptr};
        offset += VM_InstructionLength(word);
    }
    tables->fast[n] = {VM_FAST_END, VM_FAST_END, 0, size, -1, 0, 0, nullptr};
    ResolveBranches(tables->fast, count, tables->offsetMap, size);
    tables->operations = static_cast<VMOperation*>(MEM_ALLOC(sizeof(VMOperation) * size_t(count + 1)));
    const int32_t strings = ChoosePairs(tables, VM_ChooseGroups(tables->fast, count, words, tables->operations));
    for (int32_t i = 0; i < count; ++i) {
        VMFastEntry& entry = tables->fast[i];
        if (entry.takes == 0) continue;
        if (entry.op == VM_FAST_NONE) entry.op = VM_FAST_NONE_TAKES;
        if (entry.single == VM_FAST_NONE) entry.single = VM_FAST_NONE_TAKES;
    }
    // Cleared: a null locals object never matches.
    tables->localCaches = static_cast<VMLocalCache*>(MEM_ALLOC(sizeof(VMLocalCache) * size_t(caches + 1)));
    tables->cacheCount = caches;
    tables->keyCaches = static_cast<VMKeyCache*>(MEM_ALLOC(sizeof(VMKeyCache) * size_t(keyCaches + 1)));
    tables->keyCacheCount = keyCaches;
    tables->constantStrings = static_cast<VMConstantString*>(MEM_ALLOC(sizeof(VMConstantString) * size_t(strings + 1)));
    tables->constantStringCount = strings;
    tables->callCaches = static_cast<VMCallCache*>(MEM_ALLOC(sizeof(VMCallCache) * size_t(callCaches + 1)));
    tables->callCacheCount = callCaches;
    MarkWordsIn(tables);
    return tables;
}

void FreeTables(VMPreparedTables* tables)
{
    MEM_FREE(tables->handlers);
    MEM_FREE(tables->offsetMap);
    MEM_FREE(tables->fast);
    MEM_FREE(tables->localCaches);
    MEM_FREE(tables->operations);
    MEM_FREE(tables->keyCaches);
    for (int32_t i = 0; i < tables->constantStringCount; ++i)
        if (tables->constantStrings[i].record != nullptr) RefString_Release(tables->constantStrings[i].record);
    MEM_FREE(tables->constantStrings);
    MEM_FREE(tables->callCaches);
    MEM_FREE(tables);
}

} // namespace

VMHandlerSet g_VMHandlers = VM_MakeHandlerSet();
int32_t g_VMMarkedWordCount = 0;

int32_t VM_CountInstructions(const uint8_t* words, int32_t size)
{
    int32_t count = 0;
    for (int32_t offset = 0; offset < size; ++count) offset += VM_InstructionLength(VM_CodeWord(words + offset));
    return count;
}

VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand)
{
    const int32_t index = VM_HandlerIndex(word);
    VMHandler special = nullptr;
    switch (index) {
    case VM_HANDLER_POP:
        if (VM_FirstType(word) == VM_TYPE_VARIABLE && VM_SecondType(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == VM_TARGET_LOCAL &&
            (word & VM_WORD_OPERAND) != 0)
            special = g_VMHandlers.popToLocal;
        break;
    case VM_HANDLER_CONV:
        if (VM_CompareKind(word) == 0 && VM_TypeByte(word) == 0x52) special = g_VMHandlers.convIntToValue;
        break;
    case VM_HANDLER_CALL:
        if (VM_FirstType(word) == VM_TYPE_INT && (word & VM_WORD_OPERAND) != 0) {
            const int32_t id = int32_t(VM_ReadWord(operand));
            if (id >= 0 && id < VM_SCRIPT_ID_BASE) special = g_VMHandlers.callBuiltin;
            else if (id >= VM_SCRIPT_ID_BASE && id <= VM_EXTENSION_ID_BASE && id != VM_SCRIPT_ID_ON_STACK) special = g_VMHandlers.callScript;
        }
        break;
    default: break;
    }
    return special != nullptr ? special : g_VMHandlers.general[index];
}

namespace {

bool IsFastOperand(uint32_t type) { return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT || type == VM_TYPE_VARIABLE; }

bool IsFastPair(uint32_t word) { return IsFastOperand(VM_FirstType(word)) && IsFastOperand(VM_SecondType(word)); }

} // namespace

namespace {

// push.v and pop.v.v with the target in the word and no index: the form of
// the target, where it has one. A member of an object (self, other or the
// running code's statics) must be a script variable (built-in ones have
// getters and setters).
// An element of a local's array, the index on the stack.
VMFastOp ChooseElementForm(uint32_t word, uint32_t reference, VMHandler handler)
{
    if ((reference & ~VM_VARREF_ID_MASK) != VM_VARREF_IMMEDIATE || VM_FirstType(word) != VM_TYPE_VARIABLE || VM_Immediate(word) != VM_TARGET_LOCAL)
        return VM_FAST_NONE;
    if (handler == VM_DoPush && VM_OpcodeByte(word) == VM_OP_PUSH) return VM_FAST_PUSH_LOCAL_ELEMENT;
    if (handler == VM_DoPopToLocal) return VM_FAST_POP_LOCAL_ELEMENT;
    return VM_FAST_NONE;
}

VMFastOp ChooseTargetForm(uint32_t word, uint32_t reference, VMHandler handler)
{
    if (const VMFastOp op = ChooseElementForm(word, reference, handler); op != VM_FAST_NONE) return op;
    if ((reference & ~VM_VARREF_ID_MASK) != (VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE) || VM_FirstType(word) != VM_TYPE_VARIABLE) return VM_FAST_NONE;
    const int32_t target = VM_Immediate(word);
    const int32_t id = int32_t(reference & VM_VARREF_ID_MASK);
    const bool member = (target == VM_TARGET_SELF || target == VM_TARGET_OTHER || target == VM_TARGET_STATIC) && id >= kVariableIdBase;
    // A struct's member may be named like a built-in: the run loop leaves
    // an instance's built-ins to the handlers.
    const bool stackMember = target == VM_TARGET_STACK;
    const bool builtin = (target == VM_TARGET_SELF || target == VM_TARGET_OTHER) && id < kVariableIdBase;
    if (handler == VM_DoPush && VM_OpcodeByte(word) == VM_OP_PUSH) {
        if (target == VM_TARGET_LOCAL) return VM_FAST_PUSH_LOCAL;
        if (target == VM_TARGET_CONTAINER_KEY) return VM_FAST_PUSH_KEY_MEMBER;
        if (target == VM_TARGET_ARGUMENT && (id & 0xFF00) == 0) return VM_FAST_PUSH_ARGUMENT_IMMEDIATE;
        if (target == VM_TARGET_GLOBAL) return VM_FAST_PUSH_GLOBAL;
        if (member) return VM_FAST_PUSH_MEMBER;
        if (stackMember) return VM_FAST_PUSH_STACK_MEMBER;
        if (builtin) return VM_FAST_PUSH_BUILTIN;
    }
    if (handler == VM_DoPop && VM_OpcodeByte(word) == VM_OP_POP && VM_SecondType(word) == VM_TYPE_VARIABLE) {
        if (target == VM_TARGET_GLOBAL) return VM_FAST_POP_GLOBAL;
        if (target == VM_TARGET_CONTAINER_KEY) return VM_FAST_POP_KEY_MEMBER;
        if (member) return VM_FAST_POP_MEMBER;
        if (stackMember) return VM_FAST_POP_STACK_MEMBER;
        if (builtin) return VM_FAST_POP_BUILTIN;
    }
    return VM_FAST_NONE;
}

// A script variable of an instance named by the id on the stack (the
// argument form above keeps the ids it takes).
VMFastOp ChooseIdMemberForm(uint32_t word, uint32_t reference, VMHandler handler)
{
    if ((reference & ~VM_VARREF_ID_MASK) != VM_VARREF_NO_INDEX || VM_FirstType(word) != VM_TYPE_VARIABLE ||
        int32_t(reference & VM_VARREF_ID_MASK) < kVariableIdBase)
        return VM_FAST_NONE;
    if (handler == VM_DoPush && VM_OpcodeByte(word) == VM_OP_PUSH) return VM_FAST_PUSH_ID_MEMBER;
    if (handler == VM_DoPop && VM_OpcodeByte(word) == VM_OP_POP && VM_SecondType(word) == VM_TYPE_VARIABLE) return VM_FAST_POP_ID_MEMBER;
    return VM_FAST_NONE;
}

// The forms a drawing loop's arguments and its built-in's result take.
VMFastOp ChooseLoopStepForm(uint32_t word, VMHandler handler)
{
    if (handler == VM_DoMod && IsFastPair(word)) return VM_FAST_MOD;
    if (handler == VM_DoConv && VM_FirstType(word) == VM_TYPE_DOUBLE && VM_SecondType(word) == VM_TYPE_VARIABLE) return VM_FAST_CONV_REAL_VALUE;
    if (handler == VM_DoPopz && VM_OpcodeByte(word) == VM_OP_POPZ && VM_FirstType(word) == VM_TYPE_VARIABLE) return VM_FAST_POPZ_VALUE;
    return VM_FAST_NONE;
}

} // namespace

VMFastOp VM_ChooseFastOp(uint32_t word, const uint8_t* operand, VMHandler handler)
{
    // An operand of no bytes (the marker types) is the next word, or past the code.
    const uint32_t reference = VM_InstructionLength(word) >= 8 ? VM_ReadWord(operand) : 0;
    const uint32_t flags = reference & ~VM_VARREF_ID_MASK;
    if (handler == VM_DoPushImmediate) return VM_FAST_PUSH_IMMEDIATE;
    if (handler == VM_DoPushLocal) return VM_FAST_PUSH_LOCAL;
    if (handler == VM_DoPushGlobal) return VM_FAST_PUSH_GLOBAL;
    if (handler == VM_DoPushBuiltin) return VM_FAST_PUSH_SELF_BUILTIN;
    if (const VMFastOp op = ChooseTargetForm(word, reference, handler); op != VM_FAST_NONE) return op;
    if (handler == VM_DoPush && VM_OpcodeByte(word) == VM_OP_PUSH && VM_FirstType(word) <= VM_TYPE_BOOL) return VM_FAST_PUSH_CONSTANT;
    if (handler == VM_DoPopToLocal && flags == (VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE)) return VM_FAST_POP_LOCAL;
    if (handler == VM_DoPush && VM_OpcodeByte(word) == VM_OP_PUSH && VM_FirstType(word) == VM_TYPE_VARIABLE && flags == VM_VARREF_NO_INDEX &&
        (reference & 0xFF00) == 0)
        return VM_FAST_PUSH_ARGUMENT;
    if (const VMFastOp op = ChooseIdMemberForm(word, reference, handler); op != VM_FAST_NONE) return op;
    if (handler == VM_DoConvIntToValue) return VM_FAST_CONV_INT_VALUE;
    if (handler == VM_DoConv && VM_FirstType(word) == VM_TYPE_VARIABLE && VM_SecondType(word) == VM_TYPE_INT) return VM_FAST_CONV_VALUE_INT;
    if (handler == VM_DoConv && VM_FirstType(word) == VM_TYPE_STRING && VM_SecondType(word) == VM_TYPE_VARIABLE) return VM_FAST_CONV_STRING_VALUE;
    if (handler == VM_DoAdd && IsFastPair(word)) return VM_FAST_ADD;
    if (handler == VM_DoSub && IsFastPair(word)) return VM_FAST_SUB;
    if (handler == VM_DoMul && IsFastPair(word)) return VM_FAST_MUL;
    if (handler == VM_DoSet && IsFastPair(word) && VM_CompareKind(word) >= VM_CMP_LT && VM_CompareKind(word) <= VM_CMP_GT) return VM_FAST_SET;
    if (handler == VM_DoBranch) return VM_FAST_BRANCH;
    if (handler == VM_DoBranchTrue) return VM_FAST_BRANCH_TRUE;
    if (handler == VM_DoBranchFalse) return VM_FAST_BRANCH_FALSE;
    if (handler == VM_DoPopz && VM_OpcodeByte(word) == VM_OP_BREAK && (VM_Immediate(word) == VM_BREAK_PUSHAC || VM_Immediate(word) == VM_BREAK_PUSHAF)) return VM_FAST_ARRAY_BREAK;
    if (handler == VM_DoCallScript) return VM_FAST_CALL_SCRIPT;
    if (handler == VM_DoRet && VM_FirstType(word) == VM_TYPE_VARIABLE) return VM_FAST_RET_VALUE;
    if (handler == VM_DoCall && VM_FirstType(word) == VM_TYPE_VARIABLE) return VM_FAST_CALL_VALUE;
    return ChooseLoopStepForm(word, handler);
}

namespace {

// Whether the instruction pushes an int32 constant (push.i, or push of an
// .i operand), and which.
bool ReadIntPush(const VMFastEntry& entry, const uint8_t* words, int32_t* value)
{
    const uint32_t word = VM_ReadWord(words + entry.at);
    if (entry.single == VM_FAST_PUSH_IMMEDIATE) *value = VM_Immediate(word);
    else if (entry.single == VM_FAST_PUSH_CONSTANT && VM_FirstType(word) == VM_TYPE_INT) *value = int32_t(VM_ReadWord(words + entry.at + 4));
    else return false;
    return true;
}

// push.i -13, then push.v of an argument: the argument's number, else -1.
int32_t ReadArgumentPush(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words)
{
    int32_t target = 0;
    if (n + 1 >= count || fast[n + 1].single != VM_FAST_PUSH_ARGUMENT || !ReadIntPush(fast[n], words, &target) ||
        target != VM_TARGET_ARGUMENT)
        return -1;
    return int32_t(VM_ReadWord(words + fast[n + 1].at + 4) & 0xFF);
}

// push.i of an instance id, then push.v (or, with `form`, another access)
// of a variable of it: the variable's id (*target: the instance id), else -1.
int32_t ReadIdMemberPush(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words, int32_t* target,
                         VMFastOp form = VM_FAST_PUSH_ID_MEMBER)
{
    int32_t instance = 0;
    if (n + 1 >= count || fast[n + 1].single != form || !ReadIntPush(fast[n], words, &instance) || instance < TARGET_INSTANCE_ID_BASE) return -1;
    *target = instance;
    return int32_t(VM_ReadWord(words + fast[n + 1].at + 4) & VM_VARREF_ID_MASK);
}

// The operand that the pushes at fast[n] give, and how many instructions
// they are; 0 when they are no such pushes. *type: the stack entry's type.
int32_t ReadOperandSource(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words, VMOperand* operand, uint32_t* type)
{
    if (n >= count) return 0;
    const VMFastEntry& entry = fast[n];
    *operand = {VM_SOURCE_INT, 0, 0, 0.0};
    if (const int32_t argument = ReadArgumentPush(fast, n, count, words); argument >= 0) {
        *operand = {VM_SOURCE_ARGUMENT, argument, 0, 0.0};
        *type = VM_TYPE_VARIABLE;
        return 2;
    }
    if (const int32_t id = ReadIdMemberPush(fast, n, count, words, &operand->integer); id >= 0) {
        *operand = {VM_SOURCE_ID_MEMBER, id, operand->integer, 0.0};
        *type = VM_TYPE_VARIABLE;
        return 2;
    }
    if (ReadIntPush(entry, words, &operand->integer)) {
        operand->real = double(operand->integer);
        *type = VM_TYPE_INT;
        return 1;
    }
    const uint32_t word = VM_ReadWord(words + entry.at);
    const uint8_t* after = words + entry.at + 4;
    if (entry.single == VM_FAST_PUSH_ARGUMENT_IMMEDIATE) {
        *operand = {VM_SOURCE_ARGUMENT, int32_t(VM_ReadWord(after) & 0xFF), 0, 0.0};
        *type = VM_TYPE_VARIABLE;
        return 1;
    }
    if (entry.single == VM_FAST_PUSH_LOCAL) {
        *operand = {VM_SOURCE_LOCAL, int32_t(VM_ReadWord(after) & VM_VARREF_ID_MASK), 0, 0.0};
        *type = VM_TYPE_VARIABLE;
        return 1;
    }
    if (entry.single == VM_FAST_PUSH_BUILTIN) {
        *operand = {VM_SOURCE_BUILTIN, int32_t(VM_ReadWord(after) & VM_VARREF_ID_MASK), VM_Immediate(word), 0.0};
        *type = VM_TYPE_VARIABLE;
        return 1;
    }
    if (entry.single == VM_FAST_PUSH_CONSTANT && VM_FirstType(word) == VM_TYPE_DOUBLE) {
        operand->source = VM_SOURCE_REAL;
        const uint64_t bits = VM_ReadWord64(after);
        std::memcpy(&operand->real, &bits, sizeof bits);
        *type = VM_TYPE_DOUBLE;
        return 1;
    }
    return 0;
}

// The outcomes of a comparison of this kind for which its branch (bt when
// onTrue, else bf) is taken, as VMOperation::takenOutcomes holds them.
uint8_t TakenOutcomes(int32_t kind, bool onTrue)
{
    uint8_t outcomes = 0;
    for (int32_t c = -1; c <= 1; ++c) {
        if (VM_CompareOrder(kind, c) == onTrue) outcomes = uint8_t(outcomes | 1u << (c + 1));
    }
    return outcomes;
}

bool IsOperator(VMFastOp op) { return op == VM_FAST_ADD || op == VM_FAST_SUB || op == VM_FAST_MUL || op == VM_FAST_SET; }

// Two pushes and the operator that takes them, at fast[n]; the store or
// branch after it joins the group.
bool ReadOperation(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words, VMOperation* operation)
{
    uint32_t leftType = 0;
    uint32_t rightType = 0;
    const int32_t leftCount = ReadOperandSource(fast, n, count, words, &operation->left, &leftType);
    if (leftCount == 0) return false;
    const int32_t rightCount = ReadOperandSource(fast, n + leftCount, count, words, &operation->right, &rightType);
    // A built-in's getter runs as the group's first step, where its push stands.
    if (rightCount == 0 || operation->right.source == VM_SOURCE_BUILTIN) return false;
    const int32_t at = n + leftCount + rightCount;
    if (at >= count || !IsOperator(fast[at].single)) return false;
    const uint32_t word = VM_ReadWord(words + fast[at].at);
    if (VM_SecondType(word) != leftType || VM_FirstType(word) != rightType) return false;
    operation->op = fast[at].single;
    operation->word = word;
    operation->place = VM_RESULT_STACK;
    operation->count = at + 1 - n;
    const VMFastOp next = at + 1 < count ? fast[at + 1].single : VM_FAST_NONE;
    const bool valueResult = leftType == VM_TYPE_VARIABLE || rightType == VM_TYPE_VARIABLE;
    const bool builtin = operation->left.source == VM_SOURCE_BUILTIN;
    int32_t idTarget = 0;
    const int32_t idStore = builtin ? -1 : ReadIdMemberPush(fast, at + 1, count, words, &idTarget, VM_FAST_POP_ID_MEMBER);
    if (builtin && operation->op != VM_FAST_SET && next == VM_FAST_POP_BUILTIN &&
        VM_Immediate(VM_ReadWord(words + fast[at + 1].at)) == operation->left.integer) {
        operation->place = VM_RESULT_BUILTIN;
        operation->storeId = int32_t(VM_ReadWord(words + fast[at + 1].at + 4) & VM_VARREF_ID_MASK);
        ++operation->count;
    } else if (operation->op != VM_FAST_SET && valueResult && idStore >= 0) {
        operation->place = VM_RESULT_ID_MEMBER;
        operation->storeId = idStore;
        operation->storeTarget = idTarget;
        operation->count += 2;
    } else if (!builtin && operation->op != VM_FAST_SET && valueResult && next == VM_FAST_POP_LOCAL) {
        operation->place = VM_RESULT_LOCAL;
        operation->storeId = int32_t(VM_ReadWord(words + fast[at + 1].at + 4) & VM_VARREF_ID_MASK);
        ++operation->count;
    } else if (operation->op == VM_FAST_SET && (next == VM_FAST_BRANCH_TRUE || next == VM_FAST_BRANCH_FALSE)) {
        operation->place = next == VM_FAST_BRANCH_TRUE ? VM_RESULT_BRANCH_TRUE : VM_RESULT_BRANCH_FALSE;
        operation->branchIndex = at + 1;
        operation->takenOutcomes = TakenOutcomes(VM_CompareKind(word), operation->place == VM_RESULT_BRANCH_TRUE);
        for (int32_t c = 0; c < 3; ++c) operation->onOutcome[c] = (operation->takenOutcomes >> c & 1) != 0 ? fast[at + 1].aux : at + 2;
        ++operation->count;
    }
    operation->usesLocals =
        operation->left.source == VM_SOURCE_LOCAL || operation->right.source == VM_SOURCE_LOCAL || operation->place == VM_RESULT_LOCAL;
    const VMOperandSource right = operation->right.source;
    const bool realRight = right == VM_SOURCE_INT || right == VM_SOURCE_REAL;
    const bool realPair = operation->left.source == VM_SOURCE_LOCAL && (right == VM_SOURCE_LOCAL || realRight);
    const bool argumentPair = operation->left.source == VM_SOURCE_ARGUMENT && (right == VM_SOURCE_ARGUMENT || realRight);
    operation->path = builtin ? VM_PATH_BUILTIN : realPair ? VM_PATH_REAL_PAIR : argumentPair ? VM_PATH_ARGUMENT_PAIR : VM_PATH_GENERAL;
    operation->rightReal = {};
    operation->rightReal.real = operation->right.real;
    operation->rightReal.kind = VALUE_REAL;
    return true;
}

} // namespace

namespace {

bool IsArrayBreak(const VMFastEntry& entry, const uint8_t* words, int32_t kind)
{
    return entry.single == VM_FAST_ARRAY_BREAK && VM_Immediate(VM_ReadWord(words + entry.at)) == kind;
}

// push.v of a local, push of a local and conv.v.i, pushac, the same again
// and pushaf, at fast[n].
bool IsGridRead(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words)
{
    if (n + 6 >= count || fast[n].single != VM_FAST_PUSH_LOCAL || VM_OpcodeByte(VM_ReadWord(words + fast[n].at)) != VM_OP_PUSH) return false;
    const auto index = [&](int32_t at) { return fast[at].single == VM_FAST_PUSH_LOCAL && fast[at + 1].single == VM_FAST_CONV_VALUE_INT; };
    return index(n + 1) && IsArrayBreak(fast[n + 3], words, VM_BREAK_PUSHAC) && index(n + 4) && IsArrayBreak(fast[n + 6], words, VM_BREAK_PUSHAF);
}

} // namespace

namespace {

int32_t ReferenceId(const VMFastEntry& entry, const uint8_t* words) { return int32_t(VM_ReadWord(words + entry.at + 4) & VM_VARREF_ID_MASK); }

// The end of an update of a member from itself, at fast[n] after the
// member's read: the operand, add/sub/mul of the member and the operand,
// then the store of form `store`. Answers the store's instruction number
// (the operation's right operand, op and word read), or -1.
int32_t ReadUpdateEnd(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words, VMFastOp store, VMOperation* operation)
{
    uint32_t type = 0;
    const int32_t operandCount = ReadOperandSource(fast, n, count, words, &operation->right, &type);
    const int32_t at = n + operandCount;
    if (operandCount == 0 || operation->right.source == VM_SOURCE_BUILTIN || at + 1 >= count || !IsOperator(fast[at].single) ||
        fast[at].single == VM_FAST_SET)
        return -1;
    const uint32_t word = VM_ReadWord(words + fast[at].at);
    if (VM_SecondType(word) != VM_TYPE_VARIABLE || VM_FirstType(word) != type || fast[at + 1].single != store) return -1;
    operation->op = fast[at].single;
    operation->word = word;
    return at + 1;
}

// The rest of an update of the member of local `local` by `place`, whose
// store is instruction `store`.
void SetUpdate(VMOperation* operation, int32_t local, VMResultPlace place, int32_t n, int32_t store, int32_t member)
{
    operation->left = {VM_SOURCE_LOCAL, local, 0, 0.0};
    operation->place = place;
    operation->count = store + 1 - n;
    operation->storeId = member;
    operation->usesLocals = true;
    operation->path = place == VM_RESULT_MEMBER || place == VM_RESULT_MEMBER_MIRRORED ? VM_PATH_MEMBER : VM_PATH_GENERAL;
}

// st.m = st.m op x at fast[n]: the local pushed for the store, the local and
// member pair, the operand, the operator and the store of the same member.
bool ReadMemberUpdate(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words, VMOperation* operation)
{
    if (n + 5 >= count || fast[n].single != VM_FAST_PUSH_LOCAL || fast[n + 1].single != VM_FAST_PUSH_LOCAL ||
        fast[n + 2].single != VM_FAST_PUSH_STACK_MEMBER || ReferenceId(fast[n], words) != ReferenceId(fast[n + 1], words))
        return false;
    const int32_t store = ReadUpdateEnd(fast, n + 3, count, words, VM_FAST_POP_STACK_MEMBER, operation);
    const int32_t member = ReferenceId(fast[n + 2], words);
    if (store < 0 || ReferenceId(fast[store], words) != member) return false;
    SetUpdate(operation, ReferenceId(fast[n], words), VM_RESULT_MEMBER, n, store, member);
    return true;
}

// st.m = x op st.m at fast[n]: the local pushed for the store, the operand,
// the local and member pair, the operator (the member on top) and the store
// of the same member.
bool ReadMirroredMemberUpdate(const VMFastEntry* fast, int32_t n, int32_t count, const uint8_t* words, VMOperation* operation)
{
    if (n + 5 >= count || fast[n].single != VM_FAST_PUSH_LOCAL) return false;
    uint32_t type = 0;
    const int32_t operandCount = ReadOperandSource(fast, n + 1, count, words, &operation->right, &type);
    const int32_t at = n + 1 + operandCount;
    if (operandCount == 0 || operation->right.source == VM_SOURCE_BUILTIN || at + 3 >= count || fast[at].single != VM_FAST_PUSH_LOCAL ||
        ReferenceId(fast[at], words) != ReferenceId(fast[n], words) || fast[at + 1].single != VM_FAST_PUSH_STACK_MEMBER ||
        !IsOperator(fast[at + 2].single) || fast[at + 2].single == VM_FAST_SET || fast[at + 3].single != VM_FAST_POP_STACK_MEMBER)
        return false;
    const uint32_t word = VM_ReadWord(words + fast[at + 2].at);
    const int32_t member = ReferenceId(fast[at + 1], words);
    if (VM_FirstType(word) != VM_TYPE_VARIABLE || VM_SecondType(word) != type || ReferenceId(fast[at + 3], words) != member) return false;
    operation->op = fast[at + 2].single;
    operation->word = word;
    SetUpdate(operation, ReferenceId(fast[n], words), VM_RESULT_MEMBER_MIRRORED, n, at + 3, member);
    return true;
}

// st[$ k] = st[$ k] op x at fast[n], k a constant: the key's constant string
// pair and the local pushed for the store, the same pair and local and the
// key member read, the operand, the operator and the key member's store.
// The key is the pair's string, not a member id: storeId is left -1.
bool ReadKeyMemberUpdate(const VMPreparedTables* tables, int32_t n, VMOperation* operation)
{
    const VMFastEntry* fast = tables->fast;
    if (n + 9 >= tables->instructionCount || !IsConstantStringPair(tables, n) || fast[n + 2].single != VM_FAST_PUSH_LOCAL ||
        !IsLocalKeyRead(tables, n + 3) || PairString(tables, n) != PairString(tables, n + 3) ||
        ReferenceId(fast[n + 2], tables->words) != ReferenceId(fast[n + 5], tables->words))
        return false;
    const int32_t store = ReadUpdateEnd(fast, n + 7, tables->instructionCount, tables->words, VM_FAST_POP_KEY_MEMBER, operation);
    if (store < 0) return false;
    SetUpdate(operation, ReferenceId(fast[n + 2], tables->words), VM_RESULT_KEY_MEMBER, n, store, -1);
    return true;
}

} // namespace

namespace {

// push.v of a local, then a local and its member (-9), then call.v: the
// self value, the method value and the call of a method held by a struct.
bool IsLocalMethodCall(const VMFastEntry* fast, int32_t n, int32_t count)
{
    return n + 3 < count && fast[n].single == VM_FAST_PUSH_LOCAL && fast[n + 1].single == VM_FAST_PUSH_LOCAL &&
           fast[n + 2].single == VM_FAST_PUSH_STACK_MEMBER && fast[n + 3].single == VM_FAST_CALL_VALUE;
}

// The group's form; `next` is the form of the instruction after it.
VMFastOp GroupForm(const VMOperation& operation, VMFastOp next)
{
    const bool branch = operation.place == VM_RESULT_BRANCH_TRUE || operation.place == VM_RESULT_BRANCH_FALSE;
    if (operation.path == VM_PATH_REAL_PAIR && operation.place == VM_RESULT_LOCAL)
        return operation.op == VM_FAST_SUB ? VM_FAST_REAL_STORE_SUB : operation.op == VM_FAST_MUL ? VM_FAST_REAL_STORE_MUL : VM_FAST_REAL_STORE;
    if (operation.path == VM_PATH_REAL_PAIR && branch)
        return operation.right.source == VM_SOURCE_LOCAL ? VM_FAST_REAL_LOCALS_BRANCH : VM_FAST_REAL_BRANCH;
    if (operation.path == VM_PATH_ARGUMENT_PAIR && operation.place == VM_RESULT_STACK && operation.op != VM_FAST_SET)
        return next == VM_FAST_RET_VALUE ? VM_FAST_ARGUMENT_RETURN : VM_FAST_ARGUMENT_PUSH;
    if (operation.path == VM_PATH_ARGUMENT_PAIR && branch) return VM_FAST_ARGUMENT_BRANCH;
    return VM_FAST_OPERATION;
}

} // namespace

int32_t VM_ChooseGroups(VMFastEntry* fast, int32_t count, const uint8_t* words, VMOperation* operations)
{
    int32_t used = 0;
    for (int32_t n = 0; n < count; ++n) {
        if (ReadMemberUpdate(fast, n, count, words, &operations[used]) || ReadMirroredMemberUpdate(fast, n, count, words, &operations[used]) ||
            ReadOperation(fast, n, count, words, &operations[used])) {
            fast[n].op = GroupForm(operations[used], fast[n + operations[used].count].single);
            LinkGroup(fast, n, operations, used++);
        } else if (const int32_t argument = ReadArgumentPush(fast, n, count, words); argument >= 0) {
            fast[n].op = VM_FAST_PUSH_ARGUMENT_PAIR;
            fast[n].aux = argument;
        } else if (IsGridRead(fast, n, count, words)) {
            fast[n].op = VM_FAST_LOCAL_GRID_READ;
        } else if (IsLocalMethodCall(fast, n, count)) {
            fast[n].op = VM_FAST_LOCAL_METHOD_CALL;
            fast[n].aux = ReferenceId(fast[n + 2], words);
        } else if (fast[n].single == VM_FAST_PUSH_LOCAL && n + 1 < count && fast[n + 1].single == VM_FAST_PUSH_STACK_MEMBER) {
            fast[n].op = VM_FAST_LOCAL_MEMBER_PAIR;
            fast[n].aux = int32_t(VM_ReadWord(words + fast[n + 1].at + 4) & VM_VARREF_ID_MASK);
        }
    }
    return used;
}

namespace {

// A count the code gives that no frame can hold: refused before the handler
// runs.
constexpr int32_t kTakesAll = INT32_MAX;

// The index and target words of a variable access, as the reference word
// says (a value read without an operand has an index and an immediate target).
int32_t AccessTakes(uint32_t reference)
{
    const bool twoLevel = (reference & (VM_VARREF_NO_INDEX | VM_VARREF_CREATE)) == (VM_VARREF_NO_INDEX | VM_VARREF_CREATE);
    const int32_t index = (reference & VM_VARREF_NO_INDEX) == 0 || twoLevel ? 4 : 0;
    return index + ((reference & VM_VARREF_IMMEDIATE) == 0 ? 4 : 0);
}

// The entry a store takes its value from (delete and unset take none).
int32_t SourceTakes(uint32_t source)
{
    switch (source) {
    case VM_TYPE_DOUBLE: case VM_TYPE_LONG: case VM_TYPE_STRING: return 8;
    case VM_TYPE_INT: case VM_TYPE_BOOL: return 4;
    case VM_TYPE_VARIABLE: return 16;
    default: return 0;
    }
}

// pop.e: the top entry goes `t` bytes down and the stack then moves by the
// word's second byte; both must stay inside the frame.
int32_t PopSwapTakes(uint32_t word)
{
    const int32_t entry = VM_SwapEntryBytes(word);
    const int32_t t = VM_SwapDistance(word);
    return std::max({entry, 2 * t, t + entry, VM_SwapStackMove(word)});
}

int32_t PopTakes(uint32_t word, const uint8_t* operand)
{
    const uint32_t destination = VM_FirstType(word);
    if (destination == VM_TYPE_IMMEDIATE) return PopSwapTakes(word);
    if (destination != VM_TYPE_INT && destination != VM_TYPE_VARIABLE) return 0;
    const uint32_t reference = (word & VM_WORD_OPERAND) != 0 ? VM_ReadWord(operand) : 0;
    return AccessTakes(reference) + SourceTakes(VM_SecondType(word));
}

int32_t DupTakes(uint32_t word)
{
    if ((word & 0x8000) == 0) return VMStack_EntryBytes(VM_TypeByte(word)) * (int32_t(word & 0x7FFF) + 1);
    const int32_t entries = int32_t(word & 0x7FF) + int32_t((word >> 11) & 0xF);
    switch (VM_TypeByte(word)) {
    case VM_TYPE_VARIABLE: case VM_TYPE_IMMEDIATE: return 16 * entries;
    case VM_TYPE_INT: return 4 * entries;
    default: return 0;
    }
}

int32_t CallTakes(uint32_t word, const uint8_t* operand)
{
    const int32_t n = VM_Immediate(word);
    if (n < 0) return kTakesAll;
    switch (VM_FirstType(word)) {
    // A script id on the stack is the first of the counted entries.
    case VM_TYPE_INT:
        if ((word & VM_WORD_OPERAND) == 0) return 0;
        return 16 * (int32_t(VM_ReadWord(operand)) == VM_SCRIPT_ID_ON_STACK ? std::max(n, 1) : n);
    case VM_TYPE_VARIABLE: return 16 * (n + 2); // the callee and its self below the arguments
    default: return 0;
    }
}

int32_t BreakTakes(uint32_t word)
{
    switch (VM_Immediate(word)) {
    case VM_BREAK_CHKINDEX: case VM_BREAK_SETOWNER: return 4;
    case VM_BREAK_PUSHAF: case VM_BREAK_PUSHAC: return 4 + 16;
    case VM_BREAK_POPAF: return 4 + 2 * 16;
    case VM_BREAK_ISNULLISH: return 16;
    default: return 0;
    }
}

constexpr VMHandlerSet kOwnHandlers = VM_MakeHandlerSet();

bool IsOwnHandler(VMHandler handler)
{
    for (VMHandler own : kOwnHandlers.general)
        if (handler == own) return true;
    return handler == kOwnHandlers.popToLocal || handler == kOwnHandlers.convIntToValue || handler == kOwnHandlers.callBuiltin ||
           handler == kOwnHandlers.callScript;
}

} // namespace

int32_t VM_StackTakes(uint32_t word, const uint8_t* operand, VMHandler handler)
{
    if (!IsOwnHandler(handler)) return 0;
    const int32_t first = VMStack_EntryBytes(VM_FirstType(word));
    const int32_t second = VMStack_EntryBytes(VM_SecondType(word));
    switch (VM_HandlerIndex(word)) {
    case VM_HANDLER_PUSH:
        if ((word & VM_WORD_OPERAND) == 0) return AccessTakes(VM_VARREF_IMMEDIATE);
        return VM_FirstType(word) == VM_TYPE_VARIABLE ? AccessTakes(VM_ReadWord(operand)) : 0;
    case VM_HANDLER_POP: return PopTakes(word, operand);
    case VM_HANDLER_DUP: return DupTakes(word);
    case VM_HANDLER_CONV: case VM_HANDLER_NEG: case VM_HANDLER_NOT: return first;
    case VM_HANDLER_BT: case VM_HANDLER_BF: return 4;
    case VM_HANDLER_CALL: return CallTakes(word, operand);
    case VM_HANDLER_PUSHENV: return (word & VM_PUSHENV_STRUCT) != 0 ? 16 : 4;
    case VM_HANDLER_POPENV: return 24; // a single-run record; a list record is bounded by the handler
    case VM_HANDLER_RET: return VM_FirstType(word) == VM_TYPE_IMMEDIATE ? 0 : first;
    case VM_HANDLER_POPZ:
    case VM_HANDLER_POPZ_OR_BREAK:
        if (VM_OpcodeByte(word) == VM_OP_BREAK) return BreakTakes(word);
        return VM_FirstType(word) == VM_TYPE_IMMEDIATE ? 0 : first;
    default:
        // The binary operators and set take their two operands.
        if (VM_HandlerIndex(word) >= VM_HANDLER_MUL && VM_HandlerIndex(word) <= VM_HANDLER_SET) return first + second;
        return 0;
    }
}

int32_t VMBuffer_PreparedCount() { return PreparedBuffers().Used(); }

namespace {

// The tables over every block of words that holds `at`.
template <typename Visit>
void ForTablesHolding(const uint8_t* at, Visit visit)
{
    PreparedMap& map = PreparedBuffers();
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        PreparedMap::Element& element = map.Entries()[i];
        if (element.IsUsed() && InstructionAt(element.value, at) >= 0) visit(element.value);
    }
}

// Gives the tables the forms the code's words choose now, in place: runs in
// progress keep their pointers into them.
void Rechoose(VMPreparedTables* tables)
{
    VMPreparedTables* fresh = BuildTables(tables->words, tables->size);
    const size_t count = size_t(tables->instructionCount + 1);
    std::memcpy(tables->handlers, fresh->handlers, sizeof(VMHandler) * count);
    std::memcpy(tables->fast, fresh->fast, sizeof(VMFastEntry) * count);
    std::memcpy(tables->operations, fresh->operations, sizeof(VMOperation) * count);
    for (size_t n = 0; n < count; ++n) {
        VMFastEntry& entry = tables->fast[n];
        if (entry.operation != nullptr) entry.operation = tables->operations + (entry.operation - fresh->operations);
    }
    std::memcpy(tables->localCaches, fresh->localCaches, sizeof(VMLocalCache) * size_t(tables->cacheCount + 1));
    std::memcpy(tables->keyCaches, fresh->keyCaches, sizeof(VMKeyCache) * size_t(tables->keyCacheCount + 1));
    std::memcpy(tables->callCaches, fresh->callCaches, sizeof(VMCallCache) * size_t(tables->callCacheCount + 1));
    // The constant strings stay: the fresh pairs have the same entries, and
    // their records are still the texts'.
    FreeTables(fresh);
}

} // namespace

uint32_t VM_MarkedWord(const uint8_t* at)
{
    const auto found = MarkedWords().find(at);
    return found != MarkedWords().end() ? found->second : VM_ReadWord(at);
}

void VM_MarkWord(const uint8_t* at, uint32_t savedWord)
{
    if (!MarkedWords().emplace(at, savedWord).second) return;
    ++g_VMMarkedWordCount;
    ForTablesHolding(at, [&](VMPreparedTables* tables) { MarkInstruction(tables, InstructionAt(tables, at)); });
}

void VM_UnmarkWord(const uint8_t* at)
{
    if (MarkedWords().erase(at) == 0) return;
    --g_VMMarkedWordCount;
    ForTablesHolding(at, &Rechoose);
}

uint8_t* VM_DoMarkedWord(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    return VM_ChooseHandler(word, operand)(word, sp, operand, context);
}

VMBuffer::VMBuffer(uint8_t* words, int32_t size, bool ownsWords) : m_size(size), m_words(words), m_ownsWords(ownsWords) {}

VMBuffer::~VMBuffer()
{
    if (g_VMMarkedWordCount != 0) Debug_ForgetPatchesIn(m_words, m_size);
    Release();
    delete m_layouts;
    if (m_ownsWords) MEM_FREE(m_words);
}

void VMBuffer::Prepare()
{
    if (m_handlers != nullptr) return;
    PreparedMap& map = PreparedBuffers();
    VMPreparedTables* tables;
    if (PreparedMap::Element* found = map.Find(m_words)) {
        tables = found->value;
    } else {
        tables = BuildTables(m_words, m_size);
        map.Insert(m_words, tables);
    }
    ++tables->users;
    m_tables = tables;
    m_handlers = tables->handlers;
    m_offsetMap = tables->offsetMap;
    m_fast = tables->fast;
    m_localCaches = tables->localCaches;
    m_operations = tables->operations;
    m_keyCaches = tables->keyCaches;
    m_constantStrings = tables->constantStrings;
    m_callCaches = tables->callCaches;
}

void VMBuffer::Release()
{
    if (m_tables == nullptr) return;
    if (--m_tables->users == 0) {
        PreparedBuffers().Remove(m_tables->words);
        FreeTables(m_tables);
    }
    m_tables = nullptr;
    m_handlers = nullptr;
    m_offsetMap = nullptr;
    m_fast = nullptr;
    m_localCaches = nullptr;
    m_operations = nullptr;
    m_keyCaches = nullptr;
    m_constantStrings = nullptr;
    m_callCaches = nullptr;
}
