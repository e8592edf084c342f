// What a frame still holds when an error leaves it.
//
// Only strings (8-byte records) and script values (16 bytes) own anything on
// the value stack. So when an error unwinds a frame whose entries the normal
// path would have consumed, the layout is worked out from the code (the walk
// of VM_Layout, from the code's start to the instruction that was running).
// Nothing of this runs unless an error leaves a frame, so the run loop pays
// nothing for it.
//
// Invariant: an entry is released only when the layout is known along the
// path and its total size is exactly the frame's stack in use; any doubt
// (an instruction whose effect depends on what runs, a mismatch) leaves the
// frame as it is, which at worst keeps a value alive.
#include <cstring>

#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/Code_Variable.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Handlers.h"
#include "code/vm/VM_Layout.h"

namespace {

bool Branches(uint8_t opcode) { return opcode == VM_OP_B || opcode == VM_OP_BT || opcode == VM_OP_BF; }

// Instructions that leave their operands on the stack, untouched, when they
// raise an error (a branch raises only through the message pump): the rest
// may have taken some before.
bool KeepsOperandsOnError(uint8_t opcode)
{
    return opcode == VM_OP_PUSH || opcode == VM_OP_CALL || opcode == VM_OP_CONV || opcode == VM_OP_SET || opcode == VM_OP_NEG ||
           opcode == VM_OP_NOT || Branches(opcode) || VM_IsBinaryOperator(opcode);
}

void ReleaseEntry(uint8_t* at, VMEntryKind kind)
{
    if (kind == VMEntryKind::String) {
        VMStack_ReleaseString(VMStack_Read<RefString*>(at));
        VMStack_Write<RefString*>(at, nullptr);
    } else if (kind == VMEntryKind::Value) {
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
    VMLayout layout;
    if (!VMLayout_At(context->codeWords, context->codeSize, context->code->m_scriptForm, instruction, &layout)) return;
    if (callReturned) {
        if (VM_OpcodeByte(word) != VM_OP_CALL || VM_Immediate(word) < 0 || size_t(VM_Immediate(word)) > layout.size()) return;
        layout.resize(layout.size() - size_t(VM_Immediate(word)));
    }
    if (VMLayout_Bytes(layout) != frame - top) return;
    uint8_t* at = top;
    for (auto entry = layout.rbegin(); entry != layout.rend() && at < limit; ++entry) {
        ReleaseEntry(at, entry->kind);
        at += VMLayout_EntryBytes(entry->kind);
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
