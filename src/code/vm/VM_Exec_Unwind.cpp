// What a frame still holds when an error leaves it.
//
// The value stack keeps no types: an entry is 4, 8 or 16 bytes as the
// instruction that pushed it says, and only strings (8-byte records) and
// script values (16 bytes) own anything. So when an error unwinds a frame
// whose entries the normal path would have consumed, the layout is worked
// out from the code: the frame's code is followed from its start to the
// instruction that was running, tracking the kind of every entry each
// instruction pushes and takes. Nothing of this runs unless an error leaves
// a frame, so the run loop pays nothing for it.
//
// Invariant: an entry is released only when the layout is known along the
// path and its total size is exactly the frame's stack in use; any doubt
// (an instruction whose effect depends on what runs, a mismatch) leaves the
// frame as it is, which at worst keeps a value alive.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/Code_Variable.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"

namespace {

enum class EntryKind : uint8_t { Raw4, Raw8, String, Value };

struct StackEntry {
    EntryKind kind;
    bool constant; // a raw int32 whose value the code gave (push.i)
    int32_t value;
};
using Layout = std::vector<StackEntry>;

int32_t BytesOf(EntryKind kind) { return kind == EntryKind::Raw4 ? 4 : kind == EntryKind::Value ? 16 : 8; }

bool KindOfType(uint32_t type, EntryKind* out)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG: *out = EntryKind::Raw8; return true;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: *out = EntryKind::Raw4; return true;
    case VM_TYPE_VARIABLE: *out = EntryKind::Value; return true;
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: *out = EntryKind::String; return true;
    default: return false;
    }
}

class LayoutWalk {
public:
    explicit LayoutWalk(Layout& layout) : m_layout(layout) {}

    bool Take(EntryKind kind, StackEntry* taken = nullptr)
    {
        if (m_layout.empty() || m_layout.back().kind != kind) return false;
        if (taken != nullptr) *taken = m_layout.back();
        m_layout.pop_back();
        return true;
    }
    bool TakeType(uint32_t type)
    {
        EntryKind kind;
        return KindOfType(type, &kind) && Take(kind);
    }
    bool Put(EntryKind kind, bool constant = false, int32_t value = 0)
    {
        m_layout.push_back({kind, constant, value});
        return true;
    }
    bool PutType(uint32_t type)
    {
        EntryKind kind;
        return KindOfType(type, &kind) && Put(kind);
    }

    // The index and target words of a variable access; *values: how many
    // values its target takes off the stack besides (the instance of a stack
    // target, the container and key of a container-key target).
    bool TakeAccess(uint32_t word, uint32_t reference, int32_t* values)
    {
        const bool twoLevel = (reference & (VM_VARREF_NO_INDEX | VM_VARREF_CREATE)) == (VM_VARREF_NO_INDEX | VM_VARREF_CREATE);
        if (((reference & VM_VARREF_NO_INDEX) == 0 || twoLevel) && !Take(EntryKind::Raw4)) return false;
        int32_t target = VM_Immediate(word);
        if ((reference & VM_VARREF_IMMEDIATE) == 0) {
            StackEntry entry;
            if (!Take(EntryKind::Raw4, &entry) || !entry.constant) return false;
            target = entry.value;
        }
        if ((reference & VM_VARREF_ADD_ID_BASE) != 0) target += kVariableIdBase;
        *values = target == VM_TARGET_STACK ? 1 : target == VM_TARGET_CONTAINER_KEY ? 2 : 0;
        return true;
    }
    bool TakeValues(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (!Take(EntryKind::Value)) return false;
        return true;
    }

private:
    Layout& m_layout;
};

bool IsBinaryOperator(uint8_t opcode) { return opcode >= VM_OP_MUL && opcode <= VM_OP_SHR && opcode != VM_OP_NEG && opcode != VM_OP_NOT; }

// Applies one instruction to the layout; false when its effect on the stack
// cannot be told from the code.
bool Apply(Layout& layout, uint32_t word, const uint8_t* operand)
{
    LayoutWalk walk(layout);
    const uint8_t opcode = VM_OpcodeByte(word);
    const uint32_t first = VM_FirstType(word);
    const uint32_t second = VM_SecondType(word);
    const uint32_t reference = (word & VM_WORD_OPERAND) != 0 ? VM_ReadWord(operand) : VM_VARREF_IMMEDIATE;
    int32_t values = 0;
    if (IsBinaryOperator(opcode))
        return (first == VM_TYPE_VARIABLE || second == VM_TYPE_VARIABLE) && walk.TakeType(first) && walk.TakeType(second) &&
               walk.Put(EntryKind::Value);
    switch (opcode) {
    case VM_OP_PUSH:
        // As the handler does: without an operand it is a variable read.
        if ((word & VM_WORD_OPERAND) == 0 || first == VM_TYPE_VARIABLE)
            return walk.TakeAccess(word, reference, &values) && walk.TakeValues(values) && walk.Put(EntryKind::Value);
        if (first == VM_TYPE_IMMEDIATE) return walk.Put(EntryKind::Raw4, true, VM_Immediate(word));
        if (first == VM_TYPE_INT) return walk.Put(EntryKind::Raw4, true, int32_t(VM_ReadWord(operand)));
        return walk.PutType(first);
    case VM_OP_PUSHV: return walk.TakeAccess(word, reference, &values) && walk.TakeValues(values) && walk.Put(EntryKind::Value);
    case VM_OP_PUSHI: return walk.Put(EntryKind::Raw4, true, VM_Immediate(word));
    case VM_OP_PUSHLOC:
    case VM_OP_PUSHGLB:
    case VM_OP_PUSHBLTN: return walk.Put(EntryKind::Value);
    case VM_OP_POP:
        if (first == VM_TYPE_VARIABLE) return walk.TakeAccess(word, reference, &values) && walk.TakeType(second) && walk.TakeValues(values);
        if (first == VM_TYPE_INT) return walk.TakeType(second) && walk.TakeAccess(word, reference, &values) && walk.TakeValues(values);
        return false;
    case VM_OP_POPZ: return walk.TakeType(first);
    case VM_OP_CONV: return walk.TakeType(first) && walk.PutType(second);
    case VM_OP_NEG:
    case VM_OP_NOT: return first == VM_TYPE_VARIABLE && walk.TakeType(first) && walk.Put(EntryKind::Value);
    case VM_OP_SET: return walk.TakeType(first) && walk.TakeType(second) && walk.Put(EntryKind::Raw4);
    case VM_OP_BT:
    case VM_OP_BF: return walk.Take(EntryKind::Raw4);
    case VM_OP_B:
    case VM_OP_RET:
    case VM_OP_EXIT: return true;
    case VM_OP_CALL: {
        const int32_t count = VM_Immediate(word);
        if (first != VM_TYPE_INT || count < 0) return false;
        for (int32_t i = 0; i < count; ++i)
            if (!walk.Take(EntryKind::Value)) return false;
        return walk.Put(EntryKind::Value);
    }
    default: return false;
    }
}

bool Branches(uint8_t opcode) { return opcode == VM_OP_B || opcode == VM_OP_BT || opcode == VM_OP_BF; }
bool EndsPath(uint8_t opcode) { return opcode == VM_OP_B || opcode == VM_OP_RET || opcode == VM_OP_EXIT; }

// The layout on arrival at `target`, following the code from `start` along
// every branch until some path reaches it.
bool LayoutAt(const uint8_t* words, int32_t size, int32_t start, int32_t target, Layout* out)
{
    std::unordered_map<int32_t, Layout> arrived;
    std::vector<int32_t> pending;
    auto arrive = [&](int32_t at, const Layout& layout) {
        if (at < 0 || at + 4 > size || arrived.count(at) != 0) return;
        arrived.emplace(at, layout);
        pending.push_back(at);
    };
    arrive(start, {});
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        if (at == target) {
            *out = arrived[at];
            return true;
        }
        const uint32_t word = VM_ReadWord(words + at);
        const int32_t length = VM_InstructionLength(word);
        if (at + length > size) continue;
        Layout after = arrived[at];
        if (!Apply(after, word, words + at + 4)) continue;
        const uint8_t opcode = VM_OpcodeByte(word);
        if (Branches(opcode)) arrive(VM_BranchTarget(at, word), after);
        if (!EndsPath(opcode)) arrive(at + length, after);
    }
    return false;
}

// Instructions that leave their operands on the stack, untouched, when they
// raise an error (a branch raises only through the message pump): the rest
// may have taken some before.
bool KeepsOperandsOnError(uint8_t opcode)
{
    return opcode == VM_OP_PUSH || opcode == VM_OP_CALL || opcode == VM_OP_CONV || opcode == VM_OP_SET || opcode == VM_OP_NEG ||
           opcode == VM_OP_NOT || Branches(opcode) || IsBinaryOperator(opcode);
}

void ReleaseEntry(uint8_t* at, EntryKind kind)
{
    if (kind == EntryKind::String) {
        VMStack_ReleaseString(VMStack_Read<RefString*>(at));
        VMStack_Write<RefString*>(at, nullptr);
    } else if (kind == EntryKind::Value) {
        // The entry may sit at a 4-byte offset: released through an aligned copy.
        RValue value;
        std::memcpy(&value, at, sizeof value);
        if (Value_IsOwningKind(Value_Kind(&value))) Value_Free(&value);
        VMStack_SetUndefined(&value);
        std::memcpy(at, &value, sizeof value);
    }
}

// The instruction before pc: the call a popped frame returned to.
int32_t CallingInstruction(const VMContext* context)
{
    if (context->pc <= 0 || context->pc >= context->codeSize) return -1;
    const int32_t index = context->offsetMap[context->pc / 4];
    return index > 0 ? context->fast[index - 1].at : -1;
}

} // namespace

void VM_ReleaseFrameEntries(VMContext* context, uint8_t* top, uint8_t* limit, int32_t instruction, bool callReturned)
{
    uint8_t* frame = context->frame;
    if (context->code == nullptr || frame == nullptr || top == nullptr || top > frame || instruction < 0 ||
        instruction + 4 > context->codeSize)
        return;
    const uint32_t word = VM_ReadWord(context->codeWords + instruction);
    if (!callReturned && !KeepsOperandsOnError(VM_OpcodeByte(word))) return;
    Layout layout;
    if (!LayoutAt(context->codeWords, context->codeSize, context->code->m_scriptForm, instruction, &layout)) return;
    if (callReturned) {
        if (VM_OpcodeByte(word) != VM_OP_CALL || VM_Immediate(word) < 0 || size_t(VM_Immediate(word)) > layout.size()) return;
        layout.resize(layout.size() - size_t(VM_Immediate(word)));
    }
    int64_t bytes = 0;
    for (const StackEntry& entry : layout) bytes += BytesOf(entry.kind);
    if (bytes != frame - top) return;
    uint8_t* at = top;
    for (auto entry = layout.rbegin(); entry != layout.rend() && at < limit; ++entry) {
        ReleaseEntry(at, entry->kind);
        at += BytesOf(entry->kind);
    }
}

void VM_UnwindFrames(VMContext* context, bool (*keepFrame)(const uint8_t*), uint8_t* (*limitOf)(const VMContext*))
{
    uint8_t* top = context->top;
    int32_t instruction = context->currentInstruction;
    bool returned = false;
    while (context->frame != nullptr && !VMFrame_IsBottom(context->frame) && (keepFrame == nullptr || !keepFrame(context->frame))) {
        VM_ReleaseFrameEntries(context, top, context->frame, instruction, returned);
        top = VM_PopFrame(context);
        instruction = CallingInstruction(context);
        returned = true;
    }
    if (context->frame == nullptr) return;
    uint8_t* limit = limitOf != nullptr ? limitOf(context) : context->frame;
    VM_ReleaseFrameEntries(context, top, limit, instruction, returned);
}
