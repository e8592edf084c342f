// The buffer table: binary buffers addressed by index, as scripts see them
// (reference type REFTYPE_BUFFER) and as engine code holds them.
//
// Invariants: the table starts empty, makes 32 slots on first use and
// doubles when no slot is free; a slot is empty (null), reserved while its
// buffer is being made, or holds a buffer. Slots are reserved and freed
// under "Buffer_Alloc"; look-ups take no lock, so a table the table grew out
// of stays readable until Buffer_FreeAll.
#pragma once

#include <atomic>
#include <cstdint>

class IBuffer;
struct Mutex;

inline constexpr int32_t REFTYPE_BUFFER = 0x8000001;

extern IBuffer** g_BufferTable;
extern int32_t g_BufferTableSize;
extern Mutex* g_pBufferAllocMutex;

int32_t Buffer_AllocIndex();
// Raises "Unknown buffer type, ..." for a type outside 0..4 (-1 then).
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A buffer over the given memory (the fast type copies it), used size = size.
int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool ownsData, int32_t type, int32_t alignment);
// A fixed buffer holding a copy of size bytes, used size = size.
int32_t Buffer_CreateFixedCopy(const void* bytes, int32_t size, int32_t alignment);
// Gives a buffer made outside the table a slot.
int32_t Buffer_AddToTable(IBuffer* buffer);
// The marker of a slot that a buffer is being made for.
inline IBuffer* const kBufferReserved = reinterpret_cast<IBuffer*>(uintptr_t(1));
// Null for an index outside the table or an empty or reserved slot. Inline:
// every buffer built-in looks its buffer up, some once a byte.
inline IBuffer* Buffer_Get(int32_t index)
{
    if (index < 0 || index >= g_BufferTableSize) return nullptr;
    // The size is read before the table it belongs to (its writer's order).
    std::atomic_thread_fence(std::memory_order_acquire);
    IBuffer* buffer = g_BufferTable[index];
    return buffer == kBufferReserved ? nullptr : buffer;
}
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
int32_t Buffer_CountLive(int32_t* lastIndex, int32_t* tableSize);
int32_t Buffer_WriteBytes(int32_t index, const void* data, int32_t size);
struct RValue;
int32_t Buffer_Write(int32_t index, int32_t type, RValue* value);
// Lowers a holder's claim; the warnings of a stale index go to the dummy console.
void Buffer_DecrementInUse(int32_t index);
// The same for a holder that keeps the buffer itself.
void Buffer_ReleaseUse(IBuffer* buffer);
void Buffer_InitFunctions();
