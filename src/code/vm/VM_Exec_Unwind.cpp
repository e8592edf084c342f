// What a frame still holds when an error leaves it.
//
// Only strings (8-byte records) and script values (16 bytes) own anything on
// the value stack. So when an error unwinds a frame whose entries the normal
// path would have consumed, the layout is worked out from the code (the pass
// of VM_Layout over the code from its start, once per buffer, then read at
// the instruction that was running). Nothing of this runs unless an error
// leaves a frame, so the run loop pays nothing for it.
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
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Layout.h"

namespace {

// A call leaves undefined in the entries it let go before it raised.
bool IsCall(uint8_t opcode) { return opcode == VM_OP_CALL || opcode == VM_OP_CALLV; }

// The entries a returned call took: a call through a value takes its callee
// and self as well as its arguments; -1 when the word is no call.
int64_t EntriesTakenByCall(uint32_t word)
{
    if (!IsCall(VM_OpcodeByte(word)) || VM_Immediate(word) < 0) return -1;
    return int64_t(VM_Immediate(word)) + (VM_FirstType(word) == VM_TYPE_VARIABLE ? 2 : 0);
}

bool Branches(uint8_t opcode) { return opcode == VM_OP_B || opcode == VM_OP_BT || opcode == VM_OP_BF; }

// Instructions that leave their operands on the stack, untouched, when they
// raise an error (a branch raises only through the message pump): the rest
// may have taken some before.
bool KeepsOperandsOnError(uint8_t opcode)
{
    return opcode == VM_OP_PUSH || IsCall(opcode) || opcode == VM_OP_CONV || opcode == VM_OP_SET || opcode == VM_OP_NEG ||
           opcode == VM_OP_NOT || Branches(opcode) || VM_IsBinaryOperator(opcode);
}

void ReleaseEntry(uint8_t* at, VMEntryKind kind)
{
    if (kind == VMEntryKind::WithRecord) {
        // A list record owns its instance list (the word below the cursor).
        if (VMStack_Read<int64_t>(at) == VM_WITH_LIST_MARKER) {
            MEM_FREE(VMStack_Read<void*>(at + 16));
            VMStack_Write<int64_t>(at, 0);
        }
    } else if (kind == VMEntryKind::String) {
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
    const int32_t index = context->buffer->m_offsetMap[context->pc / 4];
    return index > 0 ? context->buffer->m_fast[index - 1].at : -1;
}

// The layouts of the running frame's code from its start, found once for
// the buffer by the load's pass (code the load refused, or code made by the
// run, finds none: its frames are left as they are).
const CLayoutTable& FrameLayouts(const VMContext* context)
{
    VMBuffer* buffer = context->buffer;
    const int32_t start = context->code->m_scriptForm;
    if (buffer->m_layouts == nullptr || buffer->m_layouts->Start() != start) {
        delete buffer->m_layouts;
        buffer->m_layouts = new CLayoutTable;
        buffer->m_layouts->Find(context->codeWords, context->codeSize, start);
    }
    return *buffer->m_layouts;
}

// The layout of the running frame's code on arrival at `instruction` (the
// code's end included); false when the frame runs no code it can follow.
bool FrameLayoutAt(const VMContext* context, uint8_t* top, int32_t instruction, VMLayout* layout)
{
    if (context->code == nullptr || context->buffer == nullptr || context->frame == nullptr || top == nullptr || top > context->frame ||
        instruction < 0 || instruction > context->codeSize)
        return false;
    return FrameLayouts(context).At(instruction, layout);
}

// The bytes of the entry at `at`: a with-record's size is in its marker.
int64_t EntryBytesAt(const uint8_t* at, VMEntryKind kind)
{
    if (kind != VMEntryKind::WithRecord) return VMLayout_EntryBytes(kind);
    return VMStack_Read<int64_t>(at) == VM_WITH_LIST_MARKER ? VM_WITH_LIST_RECORD_BYTES : VM_WITH_SINGLE_RECORD_BYTES;
}

// The bytes the layout's entries from its top down to entry `bottom` hold
// from `top` up, as far as the frame reaches.
int64_t BytesDownTo(const VMContext* context, const uint8_t* top, const VMLayout& layout, size_t bottom)
{
    int64_t bytes = 0;
    for (size_t i = layout.size(); i > bottom && bytes < context->frame - top; --i) bytes += EntryBytesAt(top + bytes, layout[i - 1].kind);
    return bytes;
}

// Releases the layout's entries from `top` up to `limit`; nothing when the
// layout is not exactly what the frame holds.
void ReleaseLayout(const VMContext* context, uint8_t* top, uint8_t* limit, const VMLayout& layout)
{
    if (BytesDownTo(context, top, layout, 0) != context->frame - top) return;
    uint8_t* at = top;
    for (auto entry = layout.rbegin(); entry != layout.rend() && at < limit; ++entry) {
        const int64_t size = EntryBytesAt(at, entry->kind);
        ReleaseEntry(at, entry->kind);
        at += size;
    }
}

} // namespace

void VM_ReleaseFrameEntries(VMContext* context, uint8_t* top, uint8_t* limit, int32_t instruction, bool callReturned)
{
    if (instruction + 4 > context->codeSize) return;
    const uint32_t word = VM_CodeWord(context->codeWords + instruction);
    VMLayout layout;
    if (!FrameLayoutAt(context, top, instruction, &layout)) return;
    if (callReturned) {
        const int64_t taken = EntriesTakenByCall(word);
        if (taken < 0 || size_t(taken) > layout.size()) return;
        layout.resize(layout.size() - size_t(taken));
    } else if (!KeepsOperandsOnError(VM_OpcodeByte(word))) {
        // What the instruction took may be gone by the time it raised; the
        // entries below them it never touched.
        const size_t untouched = VMLayout_Untouched(layout, word, context->codeWords + instruction + 4);
        top += BytesDownTo(context, top, layout, untouched);
        layout.resize(untouched);
    }
    ReleaseLayout(context, top, limit, layout);
}

void VM_ReleaseLeftEntries(VMContext* context, uint8_t* top, int32_t instruction, int32_t keptBytes)
{
    if (top + keptBytes >= context->frame) return;
    VMLayout layout;
    if (!FrameLayoutAt(context, top, instruction, &layout)) return;
    if (keptBytes > 0) {
        if (layout.empty() || VMLayout_EntryBytes(layout.back().kind) != keptBytes) return;
        layout.pop_back();
    }
    ReleaseLayout(context, top + keptBytes, context->frame, layout);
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
