#include "room/Room_SavedState.h"

#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "graphics/Graphics_Support.h"
#include "object/Instance.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"

namespace {

// The fewest bytes a record can take: counts are judged against them.
constexpr uint64_t kCameraRecordBytes = 4 + 6 * 64 + 9 * 4 + 6 * 4;
constexpr uint64_t kMinInstanceBytes = 100;
constexpr int32_t kCameraScriptMethod = -1;

constexpr GRMatrix CCamera::*kMatrices[] = {&CCamera::m_proj,    &CCamera::m_view,    &CCamera::m_viewProj,
                                                  &CCamera::m_invProj, &CCamera::m_invView, &CCamera::m_invViewProj};
constexpr float CCamera::*kViewValues[] = {&CCamera::m_viewX,  &CCamera::m_viewY,   &CCamera::m_viewWidth,
                                           &CCamera::m_viewHeight, &CCamera::m_speedX, &CCamera::m_speedY,
                                           &CCamera::m_borderX, &CCamera::m_borderY, &CCamera::m_angle};

bool Fits(IBuffer* buffer, int64_t count, uint64_t bytesEach) { return count >= 0 && uint64_t(count) * bytesEach <= Buffer_BytesLeft(buffer); }

int32_t ScriptNumber(const RValue& script) { return Value_Kind(&script) == VALUE_OBJECT ? kCameraScriptMethod : Value_ToInt32(&script); }

void WriteCamera(const CCamera* camera, IBuffer* buffer)
{
    Buffer_WriteS32(buffer, camera->m_id);
    for (const auto matrix : kMatrices)
        for (float value : (camera->*matrix).m) Buffer_WriteF32(buffer, value);
    for (const auto field : kViewValues) Buffer_WriteF32(buffer, camera->*field);
    Buffer_WriteS32(buffer, camera->m_target);
    for (const RValue* script : {&camera->m_beginScript, &camera->m_endScript, &camera->m_updateScript}) Buffer_WriteS32(buffer, ScriptNumber(*script));
    Buffer_WriteS32(buffer, camera->m_is2D ? 1 : 0);
    Buffer_WriteS32(buffer, camera->m_dirty ? 1 : 0);
}

CCamera* ReadCamera(IBuffer* buffer)
{
    auto* camera = new CCamera();
    camera->m_id = buffer->ReadInt32();
    for (const auto matrix : kMatrices)
        for (float& value : (camera->*matrix).m) value = Buffer_ReadF32(buffer);
    for (const auto field : kViewValues) camera->*field = Buffer_ReadF32(buffer);
    camera->m_target = buffer->ReadInt32();
    // A saved method comes back as the number -1: no script.
    void (CCamera::*setters[])(const RValue&) = {&CCamera::SetBeginScript, &CCamera::SetEndScript, &CCamera::SetUpdateScript};
    for (auto setter : setters) {
        RValue script;
        Value_InitRealFromInt(&script, buffer->ReadInt32());
        (camera->*setter)(script);
    }
    camera->m_is2D = buffer->ReadInt32() != 0;
    camera->m_dirty = buffer->ReadInt32() != 0;
    return camera;
}

void WriteView(const CView& view, IBuffer* buffer)
{
    Buffer_WriteS32(buffer, view.visible ? 1 : 0);
    for (float value : {view.xview, view.yview, view.wview, view.hview}) Buffer_WriteS32(buffer, int32_t(value));
    for (int32_t value : {view.xport, view.yport, view.wport, view.hport}) Buffer_WriteS32(buffer, value);
    Buffer_WriteF32(buffer, view.angle);
    for (int32_t value : {view.hborder, view.vborder, view.hspeed, view.vspeed, view.object, view.surfaceId, view.cameraId})
        Buffer_WriteS32(buffer, value);
}

void ReadView(CView& view, IBuffer* buffer)
{
    view.visible = buffer->ReadInt32() != 0;
    for (float* value : {&view.xview, &view.yview, &view.wview, &view.hview}) *value = float(buffer->ReadInt32());
    for (int32_t* value : {&view.xport, &view.yport, &view.wport, &view.hport}) *value = buffer->ReadInt32();
    view.angle = Buffer_ReadF32(buffer);
    for (int32_t* value : {&view.hborder, &view.vborder, &view.hspeed, &view.vspeed, &view.object, &view.surfaceId, &view.cameraId})
        *value = buffer->ReadInt32();
}

void WriteInstances(const CInstanceList& list, IBuffer* buffer)
{
    Buffer_WriteS32(buffer, list.m_count);
    for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_roomNext) instance->WriteToBuffer(buffer);
}

// Appends `count` instances read from the buffer to the list, outside the
// id map and their objects' lists; false at the first that does not fit.
bool ReadInstances(CInstanceList& list, IBuffer* buffer, bool inactive)
{
    const int32_t count = buffer->ReadInt32();
    if (!Fits(buffer, count, kMinInstanceBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(0, 0, 0, -1, false);
        GC_AddToRootContainer(instance);
        instance->ReadFromBuffer(buffer, false);
        instance->m_Instflags = inactive ? (instance->m_Instflags | INSTANCE_ON_INACTIVE_LIST) : (instance->m_Instflags & ~INSTANCE_ON_INACTIVE_LIST);
        list.Append(instance);
    }
    return true;
}

} // namespace

void Camera_SaveState(IBuffer* buffer)
{
    Buffer_WriteS32(buffer, g_CameraManager.Capacity());
    for (int32_t slot = 0; slot < g_CameraManager.Capacity(); ++slot) {
        const CCamera* camera = g_CameraManager.CameraAt(slot);
        Buffer_WriteS32(buffer, camera != nullptr ? 1 : 0);
        if (camera != nullptr) WriteCamera(camera, buffer);
    }
}

bool Camera_LoadState(IBuffer* buffer)
{
    const int32_t capacity = buffer->ReadInt32();
    if (!Fits(buffer, capacity, 4)) return false;
    std::vector<CCamera*> cameras;
    for (int32_t slot = 0; slot < capacity; ++slot) {
        if (buffer->ReadInt32() != 1) continue;
        if (!Fits(buffer, 1, kCameraRecordBytes)) {
            for (CCamera* camera : cameras) delete camera;
            return false;
        }
        cameras.push_back(ReadCamera(buffer));
    }
    for (int32_t slot = 0; slot < g_CameraManager.Capacity(); ++slot)
        if (const CCamera* camera = g_CameraManager.CameraAt(slot)) g_CameraManager.DestroyCamera(camera->m_id);
    for (CCamera* camera : cameras)
        if (!g_CameraManager.AddCamera(camera, camera->m_id)) delete camera;
    return true;
}

bool Room_CheckSavable(const CRoom* room)
{
    if (room->m_physicsWorld == nullptr) return true;
    RaiseScriptError("ERROR: game_save unavailable for rooms using physics");
    return false;
}

void Room_SaveState(CRoom* room, IBuffer* buffer)
{
    buffer->WriteString(room->m_caption != nullptr ? room->m_caption : "");
    for (int32_t value : {room->m_width, room->m_height, room->m_speed, int32_t(room->m_persistent)}) Buffer_WriteS32(buffer, value);
    buffer->WriteString(room->HasCreationCode() ? room->m_name.c_str() : "");
    Buffer_WriteS32(buffer, room->m_viewsEnabled ? 1 : 0);
    for (const CView& view : room->m_views) WriteView(view, buffer);
    Buffer_WriteS32(buffer, 0);
    WriteInstances(room->m_Active, buffer);
    WriteInstances(room->m_Deactive, buffer);
}

bool Room_LoadState(CRoom* room, IBuffer* buffer, bool)
{
    char* caption = buffer->ReadString();
    if (caption == nullptr) return false;
    room->SetCaption(caption);
    MEM_FREE(caption);
    room->m_width = buffer->ReadInt32();
    room->m_height = buffer->ReadInt32();
    room->m_speed = buffer->ReadInt32();
    room->m_persistent = buffer->ReadInt32() != 0;
    char* marker = buffer->ReadString();
    if (marker == nullptr) return false;
    MEM_FREE(marker);
    room->m_viewsEnabled = buffer->ReadInt32() != 0;
    if (!Fits(buffer, ROOM_VIEW_COUNT, 15 * 4)) return false;
    for (CView& view : room->m_views) ReadView(view, buffer);
    // Layer records are not read yet: the room keeps its asset's layers.
    if (buffer->ReadInt32() != 0) return false;
    return ReadInstances(room->m_Active, buffer, false) && ReadInstances(room->m_Deactive, buffer, true);
}
