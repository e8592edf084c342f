// The bytecode interpreter: run contexts, the value stack and its frames,
// and the run loop.
//
// Invariants:
//   - g_VMContext is the innermost run; each run's context links to the run
//     that was current when it began (outer) and that run's context points
//     back at it (inner) while it lasts;
//   - the value stack of a run is one block that grows downwards from its
//     end. Growing moves the block, so every position kept across
//     instructions (saved frames, argument bases, try records) is a byte
//     offset from the block's end; only the context's own pointers (stack
//     pointer, frame, arguments) and g_CurrentArgs are rebased by the grow;
//   - every bytecode call has a frame header (marker 0xAABBCCDD) below its
//     arguments; the run's bottom frame has a null saved buffer. The depth is
//     the number of frames above the bottom one;
//   - a frame's entries lie between the stack pointer and its header, and no
//     instruction takes more than that: the counts the code gives (and those
//     a handler reads off the stack) are checked before anything is taken;
//   - however a run ends, normally or by an exception passing through it,
//     its frames are popped (locals freed, argument slots released), the
//     argument globals restored and the outer context made current again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "code/Code_Value.h"
#include "code/vm/VMBuffer.h"
#include "platform/MemoryManager.h"

class CCode;
class ZBObjectBase;

// Bytes of a frame header on the value stack; the callee's argument slots
// (16 bytes each, argument 0 lowest) lie directly above it.
inline constexpr int32_t VM_FRAME_BYTES = 120;
// One value entry of the stack.
inline constexpr int32_t VM_VALUE_BYTES = int32_t(sizeof(RValue));
inline constexpr uint32_t VM_FRAME_MARKER = 0xAABBCCDDu;
inline constexpr int32_t VM_STACK_BLOCK_BYTES = 32768;
// Head-room the loop keeps below the stack pointer before every instruction.
inline constexpr int32_t VM_STACK_HEADROOM = 1024;
inline constexpr int32_t VM_STACK_GROW_BYTES = 16384;

// A with-block's record on the value stack: saved self and other, then on
// top a marker word, 0 for a single run (24 bytes), or the list marker with
// the instance list and its cursor below it (40 bytes).
inline constexpr int64_t VM_WITH_LIST_MARKER = -1;
inline constexpr int32_t VM_WITH_SINGLE_RECORD_BYTES = 3 * 8;
inline constexpr int32_t VM_WITH_LIST_RECORD_BYTES = 5 * 8;

// savedSelf to savedBuffer are the context's self to buffer, in its order:
// a call saves them and a return restores them as one block.
struct VMFrameHeader {
    uint32_t marker;
    int32_t savedPc;
    int32_t savedArgCount;
    int32_t savedFrame;         // offset from the block's end, -1 for none
    int32_t savedLocalsBorrowed;
    int32_t savedArgBase;       // offset from the block's end
    ZBObjectBase* savedSelf;
    ZBObjectBase* savedOther;
    ZBObjectBase* savedLocals;
    CCode* savedCode;
    VMBuffer* savedBuffer;      // null marks the run's bottom frame
    void* tryRecord;            // this frame's try/catch record, null for none
};
static_assert(sizeof(VMFrameHeader) <= VM_FRAME_BYTES);

// A header sits wherever the stack pointer was at the call, so at a 4-byte
// offset as often as not: it is only ever read and written through aligned
// copies, whole or one field at a time.
inline VMFrameHeader VMFrame_Read(const uint8_t* at)
{
    VMFrameHeader header;
    std::memcpy(&header, at, sizeof header);
    return header;
}
inline void VMFrame_Write(uint8_t* at, const VMFrameHeader& header) { std::memcpy(at, &header, sizeof header); }
inline void* VMFrame_TryRecord(const uint8_t* at)
{
    void* record;
    std::memcpy(&record, at + offsetof(VMFrameHeader, tryRecord), sizeof record);
    return record;
}
inline void VMFrame_SetTryRecord(uint8_t* at, void* record) { std::memcpy(at + offsetof(VMFrameHeader, tryRecord), &record, sizeof record); }
// The run's bottom frame has no caller's buffer to go back to.
inline bool VMFrame_IsBottom(const uint8_t* at)
{
    VMBuffer* buffer;
    std::memcpy(&buffer, at + offsetof(VMFrameHeader, savedBuffer), sizeof buffer);
    return buffer == nullptr;
}
inline int32_t VMFrame_CallerOffset(const uint8_t* at)
{
    int32_t offset;
    std::memcpy(&offset, at + offsetof(VMFrameHeader, savedFrame), sizeof offset);
    return offset;
}

// One run of the interpreter; lives exactly as long as the run.
//
// self to buffer are kept in the order of a frame header's savedSelf to
// savedBuffer, and code to localsBorrowed in that of a VMCallCache's: a
// call and its return move each run of them as one block.
struct VMContext {
    VMContext* inner;
    VMContext* outer;
    uint8_t* stackBlock;
    ZBObjectBase* self;
    ZBObjectBase* other;
    ZBObjectBase* locals;
    CCode* code;
    // The running code's buffer; its prepared tables are read through it
    // (the fast entries kept here too: every dispatch starts from them).
    VMBuffer* buffer;
    uint8_t* codeWords;
    VMFastEntry* fast;
    int32_t pc;
    int32_t nextHandler;
    int32_t codeSize;
    int32_t localsBorrowed;
    RValue* arguments;
    int32_t argCount;
    uint8_t* frame; // the running call's header (VMFrame_Read)
    int32_t stackSize;
    int32_t depth;
    int32_t currentInstruction;
    // The stack pointer as the loop last handed it to a handler: the top of
    // the running frame while that handler runs.
    uint8_t* top;
};

// The running code's name ("<unknown>" for a code object without one), its
// debug table and its source text, for error reports.
const char* VM_CodeName(const VMContext* context);
const void* VM_DebugTable(const VMContext* context);
const char* VM_SourceText(const VMContext* context);

// The innermost run, null while no bytecode runs.
extern VMContext* g_VMContext;
// Runs of the normal loop since start.
extern int64_t g_VMRunCount;
// "-trace" (and the options.ini key "Trace"): print each run's code name.
extern bool g_VMTraceCodeNames;
// Disassemble each buffer to the debug console before it runs.
extern bool g_VMDisassembleBeforeRun;
// Set by every VM_RaiseFatal.
extern bool g_VMErrorRaised;
// Called on every 4096th branch: pumps the window's messages. Null until the
// window layer sets it.
extern void (*g_VMPumpMessages)();
// Every 4096th branch: the message pump, and the debugger's poll while a
// debugger interface exists.
void VM_BranchTick();
// Set by the debugger when it asks for a step: the run loop leaves its
// forms at the next instruction, so the debug run loop can step.
extern bool g_VMLeaveForms;
// Set by a host that runs game after game in one process (the fuzz targets):
// a fatal error the reporter does not unwind (raised before the variable
// table exists) is then thrown as a script exception without a value,
// instead of ending the process, so the frames let go of what they hold as
// for any uncaught error. The report has already made the game quit.
extern bool g_VMFatalKeepsProcess;

// Whether `bytes` more bytes from sp up still belong to the running frame:
// a frame's entries lie between the stack pointer and its header, and a
// count the code gives must never reach into the header or the caller's
// entries above it.
inline bool VMStack_Holds(const VMContext* context, const uint8_t* sp, int64_t bytes) { return bytes <= context->frame - sp; }
// The fatal "<handler> :: Execution Engine - stack underflow" of the
// instruction with this word.
void VM_RaiseStackUnderflow(VMContext* context, uint32_t word);

// The byte position of p measured from the end of the context's stack block,
// and back.
int32_t VMStack_OffsetOf(const VMContext* context, const void* p);
uint8_t* VMStack_AtOffset(const VMContext* context, int32_t offset);

// A 32768-byte stack block from the interpreter's pool; zeroed when clear.
uint8_t* VMStack_AllocChunk(CVMStackBucket* pool, bool clear);
// Gives a block back: to the pool it came from, else to the memory manager.
void VMStack_FreeChunk(uint8_t* block);
// Makes `bytes` more room below the stack pointer: the block is replaced by
// one that much larger, the contents kept at its upper end. Answers the
// rebased stack pointer; the context's frame and arguments and g_CurrentArgs
// follow the move.
uint8_t* VMStack_Grow(uint8_t* sp, VMContext* context, int32_t bytes);

// Runs a code object's bytecode. result (may be null) receives the 16-byte
// value left on the stack; locals is an object to use as the locals (the
// caller keeps it) or null.
void VM_RunCode(CCode* code, ZBObjectBase* self, ZBObjectBase* other, RValue* result, ZBObjectBase* locals, int32_t argc,
                RValue* args);
// The normal loop over the context's code until the run ends.
void VM_RunLoop(VMContext* context, RValue* result);
// The loop while a debugger interface exists: the same, and it polls the
// debugger in long runs, stops at breakpoints and follows the step rules.
void VM_RunLoopDebug(VMContext* context, RValue* result);

// Enters a bytecode call of `code`: the argc arguments lie at sp (argument 0
// lowest). Missing declared arguments are added as undefined, the frame
// header is written below them and the context switches to the callee.
// Answers the new stack pointer (the header). locals: an object the call
// borrows, or null to make one when the code declares locals; noLocals: the
// call gets none at all.
uint8_t* VM_PushFrame(VMContext* context, uint8_t* sp, CCode* code, int32_t argc, ZBObjectBase* locals, bool noLocals);
// Leaves the current bytecode call; answers the position just above the
// callee's arguments, where the caller's result goes.
uint8_t* VM_PopFrame(VMContext* context);
// call.v's own entry of a method value whose script needs nothing but a
// frame (bytecode, no constructor, no locals object to make, a self value
// of a number or an object; no trace of calls): the callee at sp, its self
// value above it, the argc arguments above that. Enters the call as the
// full call.v would and answers the new stack pointer; null, with nothing
// changed, for any other call.
uint8_t* VM_EnterMethod(VMContext* context, uint8_t* sp, int32_t argc);
// An error leaves the running frame: releases the strings and values it still
// holds on the stack from `top` up to (not including) `limit` (its header, or
// a catch's resume position), as the frame's code before `instruction` pushed
// them. callReturned: that instruction is a call whose callee frame is gone,
// taking its arguments. Entries whose layout the code does not tell are left.
void VM_ReleaseFrameEntries(VMContext* context, uint8_t* top, uint8_t* limit, int32_t instruction, bool callReturned);
// A run or call that ends with entries still on its stack (code that
// returns from inside a loop or a with-block, or runs off its end) releases
// what they own, as the code's layout at `instruction` (or at its end) says;
// the top `keptBytes` (the result, or the entry a ret returns) stay. Costs
// one compare when nothing is left, the usual case.
void VM_ReleaseLeftEntries(VMContext* context, uint8_t* top, int32_t instruction, int32_t keptBytes);
// Pops frames of the run outwards, releasing what each still holds, while
// the current one is no bottom frame and keepFrame (null: none) is false for
// it; then releases the current frame's entries up to limitOf (null: its
// header).
void VM_UnwindFrames(VMContext* context, bool (*keepFrame)(const uint8_t*), uint8_t* (*limitOf)(const VMContext*));

// The interpreter's own error: reported as fatal; ends the run when an error
// report is already being handled, else the process (exit code -1) unless
// the report unwinds as the script exception. printf-style, cut at 1024 bytes.
void VM_RaiseFatal(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A catchable error: an "Error" object named "ReferenceError" carrying the
// message, delivered to the innermost try record (returning then, with the
// runs unwinding to it) or else raised as the script exception.
void VM_RaiseReferenceError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Guards the native stack of the main thread: a stack overflow while code
// runs ends the process with the interpreter's stack-overflow report instead
// of a plain crash. Idempotent.
void VM_InstallStackOverflowGuard();
// The report itself (the guard's signal handler calls it): writes
// "Stack Overflow detected!!! exiting..." with its zero byte to standard
// output, then shows the box or, headless, raises the runtime error naming
// the running code; exits with code 1.
[[noreturn]] void VM_ReportStackOverflow();

// The built-in debug_get_callstack([maxDepth]).
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
