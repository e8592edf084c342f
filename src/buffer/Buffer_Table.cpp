#include "buffer/Buffer_Table.h"

#include "buffer/IBuffer.h"
#include "platform/MemoryManager.h"

namespace {

IBuffer** s_buffers = nullptr;
int32_t s_count = 0;

} // namespace

int32_t Buffer_Create(uint32_t size, int32_t type, uint32_t alignment)
{
    int32_t index = 0;
    while (index < s_count && s_buffers[index] != nullptr) ++index;
    if (index == s_count) {
        const int32_t count = s_count == 0 ? 32 : s_count * 2;
        s_buffers = static_cast<IBuffer**>(MEM_REALLOC(s_buffers, sizeof(IBuffer*) * size_t(count)));
        s_count = count;
    }
    s_buffers[index] = new IBuffer(size, type, alignment);
    return index;
}

IBuffer* Buffer_Get(int32_t index) { return index >= 0 && index < s_count ? s_buffers[index] : nullptr; }

void Buffer_Free(int32_t index)
{
    if (Buffer_Get(index) == nullptr) return;
    delete s_buffers[index];
    s_buffers[index] = nullptr;
}

void Buffer_FreeAll()
{
    for (int32_t i = 0; i < s_count; ++i) Buffer_Free(i);
    MEM_FREE(s_buffers);
    s_buffers = nullptr;
    s_count = 0;
}
