// The debugger's data requests: what it reads of the game's state.
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "debug/Debug_Link.h"

namespace {

constexpr uint32_t kAbsent = 0xFFFFFFFF;
constexpr int32_t kBufferPage = 1024;

enum DataRequest : int32_t {
    kReqBufferPages = 16,
};

// The page's offset, held inside the buffer: a page past the end reads the last.
int32_t PageOffset(int32_t size, uint32_t page)
{
    const int64_t offset = int64_t(page) * kBufferPage;
    if (offset < size) return int32_t(offset);
    return size > 0 ? (size - 1) / kBufferPage * kBufferPage : 0;
}

void WriteBufferPage(IBuffer* reply, IBuffer* buffer, uint32_t page)
{
    const int32_t size = int32_t(buffer->m_Size);
    const int32_t offset = PageOffset(size, page);
    int32_t length = size - offset;
    if (length > kBufferPage) length = kBufferPage;
    if (length < 0) length = 0;
    Buffer_WriteU32(reply, uint32_t(size));
    Buffer_WriteU32(reply, uint32_t(buffer->m_Type));
    Buffer_WriteU32(reply, uint32_t(buffer->m_Alignment));
    Buffer_WriteU32(reply, buffer->m_Position);
    Buffer_WriteU32(reply, uint32_t(offset));
    Buffer_WriteU32(reply, uint32_t(length));
    reply->WriteBlock(buffer->m_pAlignedData + offset, 1, length);
}

void WriteBufferPages(IBuffer* reply, DebugRequest& request)
{
    int32_t n = 0;
    request.Count(8, &n);
    Buffer_WriteU32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = request.S32();
        const uint32_t page = request.U32();
        Buffer_WriteU32(reply, uint32_t(index));
        IBuffer* buffer = Buffer_Get(index);
        // The reply is no script buffer, so it is never its own page.
        if (buffer == nullptr || buffer == reply) {
            Buffer_WriteU32(reply, kAbsent);
        } else {
            WriteBufferPage(reply, buffer, page);
        }
    }
}

} // namespace

bool Debug_IsDataRequest(int32_t command) { return command == kReqBufferPages; }

bool Debug_ReadDataRequest(int32_t command, IBuffer* reply, DebugRequest& request)
{
    switch (command) {
    case kReqBufferPages: WriteBufferPages(reply, request); return true;
    default: return false;
    }
}
