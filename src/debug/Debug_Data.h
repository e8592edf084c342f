// How the game's values and objects reach the debugger, and the data
// requests it reads the game's state with (instances, structs, arrays,
// data structures, texture pixels, globals, locals, the call stack).
//
// Every writer appends to a reply buffer and runs while the game's state is
// still: between frames, in the pause loop, or while the main thread waits
// in a modal dialog. Nothing a peer sends is used before it is checked:
// handles go through the registry of the handles replies gave out, indices
// and positions are bounded by what they name.
#pragma once

#include <cstdint>

#include "buffer/IBuffer.h"

class CInstance;
class ZBObjectBase;
struct RValue;
struct RefArray;
struct VMContext;

// What the replies send for a structure or buffer that does not exist.
inline constexpr uint32_t DEBUG_ABSENT = 0xFFFFFFFF;
// Script variables' slots start here; built-in variables lie below.
inline constexpr int32_t DEBUG_SCRIPT_VARIABLE_BASE = 100000;

// Bits of the flags word of the break and run states.
inline constexpr int32_t DEBUG_STATE_INSTANCES = 0x1;
inline constexpr int32_t DEBUG_STATE_RENDER = 0x2;
inline constexpr int32_t DEBUG_STATE_TEXTURES = 0x4;
inline constexpr int32_t DEBUG_STATE_GLOBALS = 0x8;
inline constexpr int32_t DEBUG_STATE_LOCALS = 0x10;
inline constexpr int32_t DEBUG_STATE_SELF = 0x20;
inline constexpr int32_t DEBUG_STATE_CALLSTACK = 0x40;

// Data-structure type codes of the page and set-element requests.
enum DebugDSType : int32_t {
    DEBUG_DS_LIST = 0,
    DEBUG_DS_MAP = 1,
    DEBUG_DS_STACK = 2,
    DEBUG_DS_QUEUE = 3,
    DEBUG_DS_PRIORITY = 4,
    DEBUG_DS_GRID = 5,
};

// A count written now and filled in once the list after it is known.
class DebugCount {
public:
    explicit DebugCount(IBuffer* buffer) : m_buffer(buffer), m_at(buffer->m_Position) { Buffer_WriteU32(buffer, 0); }
    void Fill(uint32_t count)
    {
        const uint32_t end = m_buffer->m_Position;
        m_buffer->m_Position = m_at;
        Buffer_WriteU32(m_buffer, count);
        m_buffer->m_Position = end;
    }

private:
    IBuffer* m_buffer;
    uint32_t m_at;
};

// ---- handles ----------------------------------------------------------------------
// The handle given out for an object or an array record (their address),
// remembered so that a request may name it again.
uint64_t Debug_HandleOfObject(ZBObjectBase* object);
uint64_t Debug_HandleOfArray(RefArray* array);
// What a handle from a request names, when it was given out and still names
// a live object (of kind 0 to 29) or array; null otherwise.
ZBObjectBase* Debug_FindObject(uint64_t handle);
RefArray* Debug_FindArray(uint64_t handle);
// Forgets every handle given out (the debugger left).
void Debug_ClearHandles();

// ---- writers ----------------------------------------------------------------------
void Debug_WriteValue(IBuffer* out, const RValue* value);
void Debug_WriteInstance(IBuffer* out, CInstance* instance);
void Debug_WriteInstanceVariables(IBuffer* out, CInstance* instance, bool enabled);
void Debug_WriteObjectVariables(IBuffer* out, ZBObjectBase* object, bool enabled);
void Debug_WriteLocals(IBuffer* out, ZBObjectBase* locals, bool enabled);
void Debug_WriteGlobals(IBuffer* out, bool enabled);
// The running call's arguments, then the frames from context outwards.
void Debug_WriteCallStack(IBuffer* out, VMContext* context, bool enabled);
void Debug_WriteInstanceList(IBuffer* out, bool enabled);
void Debug_WriteDSCounts(IBuffer* out);
// The page rule: writes total and the count sent; answers the count, and
// the first element sent through *first.
int32_t Debug_WriteRange(IBuffer* out, int32_t total, int32_t start, int32_t* first);
void Debug_WriteListPage(IBuffer* out, int32_t index, int32_t start);
void Debug_WriteMapPage(IBuffer* out, int32_t index, int32_t start);
void Debug_WriteStackPage(IBuffer* out, int32_t index, int32_t start);
void Debug_WriteQueuePage(IBuffer* out, int32_t index, int32_t start);
void Debug_WritePriorityPage(IBuffer* out, int32_t index, int32_t start);
void Debug_WriteGridPage(IBuffer* out, int32_t index, int32_t start);
// The state of a game paused in the debugger / of a running game.
void Debug_WriteBreakState(IBuffer* out, int32_t flags);
void Debug_WriteRunState(IBuffer* out, int32_t flags);
// The collected debug output, then emptied.
void Debug_WriteOutput(IBuffer* out);
// The runtime error the game stopped at ("" for none), then cleared.
void Debug_WriteErrorText(IBuffer* out);
void Debug_WriteTextureUse(IBuffer* out, bool enabled);
void Debug_WriteRenderStates(IBuffer* out);

// ---- element setters --------------------------------------------------------------
// False, changing nothing, when the structure or the position does not exist.
bool Debug_SetListElement(int32_t index, int32_t position, const RValue* value);
bool Debug_SetMapElement(int32_t index, int32_t position, const RValue* value);
bool Debug_SetStackElement(int32_t index, int32_t position, const RValue* value);
bool Debug_SetQueueElement(int32_t index, int32_t position, const RValue* value);
bool Debug_SetPriorityElement(int32_t index, int32_t position, const RValue* value);
bool Debug_SetGridElement(int32_t index, int32_t column, int32_t row, const RValue* value);
