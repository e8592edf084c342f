#include "buffer/Buffer_Table.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"

IBuffer** g_BufferTable = nullptr;
int32_t g_BufferTableSize = 0;
Mutex* g_pBufferAllocMutex = nullptr;

namespace {

// Every index below it is in use, so the search for the lowest free index
// starts here: a poll making a buffer per message finds each at once.
int32_t s_firstFree = 0;
// The tables the table grew out of, freed with it (their sizes sum to less
// than its own).
std::vector<IBuffer**> s_retired;

Mutex* AllocLock()
{
    if (g_pBufferAllocMutex == nullptr) Mutex_Init(&g_pBufferAllocMutex, "Buffer_Alloc");
    return g_pBufferAllocMutex;
}

void Store(int32_t index, IBuffer* buffer)
{
    MutexGuard lock(AllocLock());
    g_BufferTable[index] = buffer;
    if (buffer == nullptr && index < s_firstFree) s_firstFree = index;
}

// The lowest free index, holding entry from now on. Callers hold the lock.
int32_t TakeIndex(IBuffer* entry)
{
    for (; s_firstFree < g_BufferTableSize; ++s_firstFree) {
        if (g_BufferTable[s_firstFree] == nullptr) {
            g_BufferTable[s_firstFree] = entry;
            return s_firstFree;
        }
    }
    const int32_t index = g_BufferTableSize;
    const int32_t size = index == 0 ? 32 : index * 2;
    auto* grown = static_cast<IBuffer**>(MEM_ALLOC(sizeof(IBuffer*) * size_t(size)));
    if (index > 0) std::memcpy(grown, g_BufferTable, sizeof(IBuffer*) * size_t(index));
    std::memset(grown + index, 0, sizeof(IBuffer*) * size_t(size - index));
    grown[index] = entry;
    // Look-ups take no lock, and a job worker may grow the table while the
    // main thread reads it: the old table stays readable until the end, and
    // the new one is whole before its size says it may be read.
    if (g_BufferTable != nullptr) s_retired.push_back(g_BufferTable);
    g_BufferTable = grown;
    std::atomic_thread_fence(std::memory_order_release);
    g_BufferTableSize = size;
    return index;
}

} // namespace

int32_t Buffer_AllocIndex()
{
    MutexGuard lock(AllocLock());
    return TakeIndex(kBufferReserved);
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment)
{
    IBuffer* buffer = nullptr;
    if (type == BUFFER_FAST)
        buffer = new Buffer_Fast(uint32_t(size), uint32_t(alignment));
    else if (type == BUFFER_FIXED)
        buffer = Buffer_NewFixed(uint32_t(size), uint32_t(alignment));
    else if (type >= BUFFER_FIXED && type <= BUFFER_VBUFFER)
        buffer = new IBuffer(uint32_t(size), type, uint32_t(alignment));
    if (buffer == nullptr) {
        RaiseScriptError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
        return -1;
    }
    // Made first, then entered in one pass under the lock, not two.
    return Buffer_AddToTable(buffer);
}

int32_t Buffer_CreateFromMemory(void* data, int32_t size, bool ownsData, int32_t type, int32_t alignment)
{
    IBuffer* buffer;
    if (type == BUFFER_FAST) {
        buffer = new Buffer_Fast(uint32_t(size), uint32_t(alignment));
        buffer->WriteBytes(BUFFER_U8, data, size);
        if (ownsData) MemoryManager_Free(data);
    } else {
        buffer = new IBuffer(data, size, type, uint32_t(alignment), ownsData);
    }
    buffer->m_UsedSize = buffer->m_Size;
    return Buffer_AddToTable(buffer);
}

int32_t Buffer_CreateFixedCopy(const void* bytes, int32_t size, int32_t alignment)
{
    IBuffer* buffer = Buffer_NewFixed(uint32_t(size), uint32_t(alignment), static_cast<const uint8_t*>(bytes));
    buffer->m_UsedSize = buffer->m_Size;
    return Buffer_AddToTable(buffer);
}

int32_t Buffer_AddToTable(IBuffer* buffer)
{
    MutexGuard lock(AllocLock());
    return TakeIndex(buffer);
}

void Buffer_Free(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    Store(index, nullptr);
    delete buffer;
}

void Buffer_FreeAll()
{
    for (int32_t i = 0; i < g_BufferTableSize; ++i) Buffer_Free(i);
    Buffer_FreeKeptBlocks();
    MEM_FREE(g_BufferTable);
    g_BufferTable = nullptr;
    g_BufferTableSize = 0;
    for (IBuffer** table : s_retired) MEM_FREE(table);
    s_retired.clear();
    s_firstFree = 0;
}

int32_t Buffer_CountLive(int32_t* lastIndex, int32_t* tableSize)
{
    int32_t count = 0;
    *lastIndex = -1;
    for (int32_t i = 0; i < g_BufferTableSize; ++i) {
        if (Buffer_Get(i) == nullptr) continue;
        ++count;
        *lastIndex = i;
    }
    *tableSize = g_BufferTableSize;
    return count;
}

int32_t Buffer_WriteBytes(int32_t index, const void* data, int32_t size)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        RaiseScriptError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteBytes(BUFFER_U8, data, size);
}

int32_t Buffer_Write(int32_t index, int32_t type, RValue* value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        RaiseScriptError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}

void Buffer_DecrementInUse(int32_t index)
{
    if (index < 0 || index >= g_BufferTableSize) {
        g_DummyConsole.Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        g_DummyConsole.Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    Buffer_ReleaseUse(buffer);
}

void Buffer_ReleaseUse(IBuffer* buffer)
{
    if (--buffer->m_InUse < 0) g_DummyConsole.Output("Decrementing buffer ref count to less than zero\n");
}
