// Breakpoints, steps and watches of the debugger link.
//
// A breakpoint is the break word written over an instruction word of a code
// entry's bytecode, with the word it replaced kept in the patch table. The
// link's poll writes every saved word back before it handles packets and
// plants the break words again after, so code is unpatched whenever the
// debugger is served and patched whenever the game runs. Only the first 255
// entries are ever filled.
//
// Main thread only (or the "Debugger Thread" while the main thread waits in
// a modal dialog).
#pragma once

#include <cstdint>

class CCode;
class DebugRequest;
class IBuffer;
class ZBObjectBase;
struct RValue;
struct VMContext;

inline constexpr int32_t kDebugPatchCount = 256;

struct DebugPatch {
    uint32_t savedWord;     // the instruction word the break word replaced
    uint8_t* target;        // the instruction word; null: the entry is free
    int32_t conditionSize;  // bytes of the condition, 0 for none
    uint8_t* condition;     // a watch's code without its id (owned)
};
extern DebugPatch g_DebugPatches[kDebugPatchCount];
// The patches are not planted (a restart the debugger ordered).
extern bool g_DebuggerPatchHold;
// A code update has arrived.
extern bool g_DebuggerCodeReceived;

// The step the debugger asked for: kind -1 none, 0 into, 1 over, 2 out; and
// where the game stood when it asked.
struct DebuggerStep {
    int32_t kind = -1;
    int32_t line = -1;
    const CCode* code = nullptr;
    const ZBObjectBase* self = nullptr;
    int32_t depth = 0;
};
extern DebuggerStep g_DebuggerStep;

// ---- the patch table ------------------------------------------------------------
// Records a breakpoint on the instruction word at target (a word of listed
// bytecode) with its condition; a target already recorded, or a full table,
// changes nothing.
void Debug_AddPatch(uint8_t* target, int32_t size, const uint8_t* bytes);
void Debug_RemovePatch(const uint8_t* target);
// Code going away takes its patches with it (its instructions back first):
// a patch outliving its words would write into freed memory at the next poll.
void Debug_ForgetPatchesIn(const uint8_t* words, int32_t size);
// Every recorded target gets its saved word back, or the break word.
void Debug_RestorePatches();
void Debug_ApplyPatches();
// Empties the table: when the game starts, and when the debugger has gone.
void Debug_ResetPatches();
void Debug_ClearPatches();
// Command 14: the patches are held off, their words restored, until the
// restart has been carried out (then Debug_ReapplyAfterRestart).
void Debug_HoldPatchesForRestart();
void Debug_ReapplyAfterRestart();
// The entry of a recorded target, null for none.
DebugPatch* Debug_FindPatch(const uint8_t* target);

// ---- commands ----------------------------------------------------------------------
// Command 9: breakpoints set and cleared; only targets inside the bytecode of
// a code entry the description lists are taken.
void Debug_ProcessCodeUpdate(const uint8_t* data, int32_t length);
// The instruction word that a debugger's target number names, when it is the
// start of an instruction of a listed code entry; null otherwise. The number
// is compared, never followed.
uint8_t* Debug_FindListedWord(uint64_t target);
// Command 6: the first payload word is the step kind.
void Debug_SetStep(int32_t kind);
// The pause and resume commands forget where the step was asked.
void Debug_ForgetStepPlace();
// Command 10: the watches evaluated in the stopped context.
void Debug_EvaluateWatches(IBuffer* reply, DebugRequest& request);

// ---- watches -------------------------------------------------------------------------
// Reads one compiled watch (without its id) from the request, links it and
// evaluates it; out holds the result, or the string "Unable to evaluate"
// when it could not be linked or raised an error (then false).
bool Debug_LinkWatchCode(DebugRequest& request, RValue* out);
// Runs linked watch code in the current interpreter context (or on the
// scratch instance); false when it raised an error.
bool Debug_EvaluateWatch(CCode* code, RValue* out);

// ---- the interpreter's side ----------------------------------------------------------
// The interpreter's debug run loop is used: a debugger interface exists.
bool Debug_RunLoopActive();
// The break word with sub-code 0 at the running instruction.
uint8_t* Debug_Breakpoint(uint8_t* sp, uint8_t* operand, VMContext* context);
// The run loop's tick, every 4096th branch: every fifth (past 20,000
// instructions) polls when 500 ms have passed since the last poll, and stops
// when the debugger paused the game.
void Debug_RunLoopTick();
// Whether the step rules stop at the running context's next instruction.
bool Debug_StepStops(const VMContext* context);
// A stop without a patch entry (a finished step) before the instruction
// word about to run: the pause loop runs. That instruction then runs once,
// as itself, also when a breakpoint is planted on it; the loop says when it
// has run (Debug_StoppedInstructionRan).
void Debug_StopHere(const uint8_t* instruction);
void Debug_StoppedInstructionRan();
// The poll of the link, its packets handled with the code unpatched.
void Debug_ServeUnpatched(void (*serve)());
