// The debugger's data requests: what it reads of the game's state.
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Value.h"
#include "debug/Debug_Data.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Main.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "platform/Debug_Memory.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "uilayer/FlexPanel_Node.h"

namespace {

constexpr int32_t kBufferPage = 1024;

enum DataRequest : int32_t {
    kReqInstances = 7,
    kReqStructs = 8,
    kReqState = 11,
    kReqArrays = 12,
    kReqStructures = 13,
    kReqBufferPages = 16,
    kReqSetElement = 17,
    kReqTexturePixels = 18,
    kReqFlexNodes = 22,
};

// The item count (each item at least itemBytes, bound by the packet), then
// each item's answer.
template <typename Answer> void AnswerEach(IBuffer* reply, DebugRequest& request, int32_t itemBytes, Answer answer)
{
    int32_t n = 0;
    request.Count(itemBytes, &n);
    Buffer_WriteU32(reply, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) answer();
}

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
    AnswerEach(reply, request, 8, [&] {
        const int32_t index = request.S32();
        const uint32_t page = request.U32();
        Buffer_WriteU32(reply, uint32_t(index));
        IBuffer* buffer = Buffer_Get(index);
        // The reply is no script buffer, so it is never its own page.
        if (buffer == nullptr || buffer == reply) {
            Buffer_WriteU32(reply, DEBUG_ABSENT);
        } else {
            WriteBufferPage(reply, buffer, page);
        }
    });
}

// ---- instances, structs, arrays, flex-panel nodes ----------------------------------

void WriteInstances(IBuffer* reply, DebugRequest& request)
{
    AnswerEach(reply, request, 4, [&] {
        const int32_t id = request.S32();
        Buffer_WriteU32(reply, uint32_t(id));
        CInstance* instance = id >= 0 ? CInstance::FindById(id) : nullptr;
        Buffer_WriteU32(reply, instance != nullptr ? 1 : 0);
        if (instance != nullptr) Debug_WriteInstance(reply, instance);
    });
}

void WriteStructs(IBuffer* reply, DebugRequest& request)
{
    AnswerEach(reply, request, 8, [&] {
        const uint64_t handle = request.U64();
        Buffer_WriteU64(reply, handle);
        ZBObjectBase* object = Debug_FindObject(handle);
        Buffer_WriteU32(reply, object != nullptr ? 1 : 0);
        if (object != nullptr) Debug_WriteObjectVariables(reply, object, true);
    });
}

void WriteArrays(IBuffer* reply, DebugRequest& request)
{
    AnswerEach(reply, request, 12, [&] {
        const uint64_t handle = request.U64();
        request.S32();
        Buffer_WriteU64(reply, handle);
        const RefArray* array = Debug_FindArray(handle);
        const int32_t length = array != nullptr && array->items != nullptr ? array->length : 0;
        Buffer_WriteU32(reply, uint32_t(length));
        Buffer_WriteU32(reply, 0);
        Buffer_WriteU32(reply, uint32_t(length));
        for (int32_t e = 0; e < length; ++e) Debug_WriteValue(reply, &array->items[e]);
    });
}

// Each node's struct form is made for this request and let go after it.
void WriteFlexNodes(IBuffer* reply, DebugRequest& request)
{
    AnswerEach(reply, request, 8, [&] {
        const uint64_t index = request.U64();
        Buffer_WriteU64(reply, index);
        FlexNode* node = FlexNode_FromIndex(int64_t(uint32_t(index)));
        Buffer_WriteU32(reply, node != nullptr ? 1 : 0);
        if (node == nullptr) return;
        RValue form;
        Value_InitUndefined(&form);
        FlexNode_ToStruct(node, &form);
        Debug_WriteObjectVariables(reply, Value_Kind(&form) == VALUE_OBJECT ? form.obj : nullptr, true);
        Value_Free(&form);
    });
}

// ---- state, data structures -----------------------------------------------------------

void WriteState(IBuffer* reply, DebugRequest& request)
{
    const int32_t flags = request.S32();
    Buffer_WriteU32(reply, g_DebuggerPaused ? 1 : 0);
    if (!g_DebuggerPaused) {
        Debug_WriteRunState(reply, flags);
        return;
    }
    uint64_t unaccounted = 0, free = 0, peak = 0;
    Debug_GetMemoryUsage(unaccounted, free, peak);
    Buffer_WriteU32(reply, uint32_t(unaccounted));
    Buffer_WriteU64(reply, free);
    Debug_WriteBreakState(reply, flags);
}

void WriteStructurePage(IBuffer* reply, int32_t type, int32_t index, int32_t start)
{
    switch (type) {
    case DEBUG_DS_LIST: Debug_WriteListPage(reply, index, start); break;
    case DEBUG_DS_MAP: Debug_WriteMapPage(reply, index, start); break;
    case DEBUG_DS_STACK: Debug_WriteStackPage(reply, index, start); break;
    case DEBUG_DS_QUEUE: Debug_WriteQueuePage(reply, index, start); break;
    case DEBUG_DS_PRIORITY: Debug_WritePriorityPage(reply, index, start); break;
    case DEBUG_DS_GRID: Debug_WriteGridPage(reply, index, start); break;
    default: break;
    }
}

void WriteStructures(IBuffer* reply, DebugRequest& request)
{
    AnswerEach(reply, request, 12, [&] {
        const int32_t type = request.S32();
        const int32_t index = request.S32();
        const int32_t start = request.S32();
        Buffer_WriteU32(reply, uint32_t(type));
        Buffer_WriteU32(reply, uint32_t(index));
        Buffer_WriteU32(reply, uint32_t(start < 0 ? 0 : start));
        WriteStructurePage(reply, type, index, start);
    });
}

bool SetElement(int32_t type, int32_t index, int32_t position, int32_t row, const RValue* value)
{
    switch (type) {
    case DEBUG_DS_LIST: return Debug_SetListElement(index, position, value);
    case DEBUG_DS_MAP: return Debug_SetMapElement(index, position, value);
    case DEBUG_DS_STACK: return Debug_SetStackElement(index, position, value);
    case DEBUG_DS_QUEUE: return Debug_SetQueueElement(index, position, value);
    case DEBUG_DS_PRIORITY: return Debug_SetPriorityElement(index, position, value);
    case DEBUG_DS_GRID: return Debug_SetGridElement(index, position, row, value);
    default: return false;
    }
}

void WriteSetElement(IBuffer* reply, DebugRequest& request)
{
    const int32_t type = request.S32();
    const int32_t index = request.S32();
    const int32_t position = request.S32();
    const int32_t row = request.S32();
    const uint32_t form = request.U32();
    RValue value;
    std::string text;
    if (form == 1 && request.Text(&text)) {
        Value_InitStringCopy(&value, text.c_str());
    } else {
        Value_InitReal(&value, form == 1 ? 0.0 : request.F64());
    }
    const bool set = !request.Failed() && SetElement(type, index, position, row, &value);
    Value_Free(&value);
    Buffer_WriteU32(reply, set ? 1 : 0);
}

// ---- texture pixels ---------------------------------------------------------------

// The 8-bit RGBA texture of a page, or of a surface's colour page; null
// when the id names none. The device belongs to the main thread: the
// debugger thread of a modal dialog reads no pixels.
GRTexture* TextureOf(uint32_t id, bool page, int32_t* pageIndex, int32_t* surfaceId)
{
    *surfaceId = -1;
    *pageIndex = -1;
    if (!Main_IsMainThread()) return nullptr;
    if (page) {
        if (id < uint32_t(TexturePage_Count())) *pageIndex = int32_t(id);
    } else if (Surface_Exists(int32_t(id))) {
        *surfaceId = int32_t(id);
        *pageIndex = Surface_GetTexturePage(*surfaceId);
    }
    if (*pageIndex < 0 || TexturePage_GetRecord(*pageIndex) == nullptr) return nullptr;
    GRTexture* texture = TexturePage_GetTexture(*pageIndex);
    return texture != nullptr && texture->format == SURFACE_RGBA8 ? texture : nullptr;
}

void WriteTexturePixels(IBuffer* reply, uint32_t id, bool page)
{
    int32_t pageIndex = -1, surfaceId = -1;
    GRTexture* texture = TextureOf(id, page, &pageIndex, &surfaceId);
    uint8_t* pixels = nullptr;
    if (texture != nullptr) {
        VertexBuilder_Flush();
        pixels = GR_Texture_ReadRect(texture, 0, 0, texture->width, texture->height);
    }
    if (pixels == nullptr) {
        Buffer_WriteS32(reply, -1);
        return;
    }
    const int32_t bytes = texture->width * texture->height * 4;
    Buffer_WriteS32(reply, pageIndex);
    Buffer_WriteS32(reply, surfaceId);
    Buffer_WriteU32(reply, uint32_t(texture->width));
    Buffer_WriteU32(reply, uint32_t(texture->height));
    Buffer_WriteU32(reply, uint32_t(bytes));
    reply->WriteBlock(pixels, 1, bytes);
    MEM_FREE(pixels);
}

void WriteTextures(IBuffer* reply, DebugRequest& request)
{
    AnswerEach(reply, request, 8, [&] {
        const uint32_t id = request.U32();
        const bool page = request.U32() != 0;
        WriteTexturePixels(reply, id, page);
    });
}

} // namespace

bool Debug_IsDataRequest(int32_t command)
{
    switch (command) {
    case kReqInstances:
    case kReqStructs:
    case kReqState:
    case kReqArrays:
    case kReqStructures:
    case kReqBufferPages:
    case kReqSetElement:
    case kReqTexturePixels:
    case kReqFlexNodes: return true;
    default: return false;
    }
}

bool Debug_ReadDataRequest(int32_t command, IBuffer* reply, DebugRequest& request)
{
    switch (command) {
    case kReqInstances: WriteInstances(reply, request); return true;
    case kReqStructs: WriteStructs(reply, request); return true;
    case kReqState: WriteState(reply, request); return true;
    case kReqArrays: WriteArrays(reply, request); return true;
    case kReqStructures: WriteStructures(reply, request); return true;
    case kReqBufferPages: WriteBufferPages(reply, request); return true;
    case kReqSetElement: WriteSetElement(reply, request); return true;
    case kReqTexturePixels: WriteTextures(reply, request); return true;
    case kReqFlexNodes: WriteFlexNodes(reply, request); return true;
    default: return false;
    }
}
