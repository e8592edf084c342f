#include "room/Room_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/NameList.h"
#include "platform/cArray.h"
#include "run/Run_Main.h"
#include "runner/Runner_Form.h"
#include "variable/Variable_BuiltIn.h"

int32_t g_RoomIndex = 0;
CRoom* g_RunRoom = nullptr;

namespace {
CNameList s_roomNames;
}

namespace {

cOwningArrayDelete<CRoom*> s_rooms;

constexpr uint32_t kRoomRecordSize = 60; // through the creation-order offset
constexpr int32_t kCreationOrderVersion = 4;
constexpr uint16_t kFlagViewsEnabled = 0x1;

uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Offsets from the start of the loaded file, checked against its end.
class FileSpan {
public:
    FileSpan(uint8_t* file, int64_t size) : m_file(file), m_size(size) {}
    bool Holds(uint32_t offset, uint64_t bytes) const { return offset != 0 && int64_t(offset) + int64_t(bytes) <= m_size; }
    uint8_t* At(uint32_t offset) const { return m_file + offset; }
    // A list: u32 count and count u32 offsets; false when it does not fit.
    bool List(uint32_t offset, uint32_t* count, const uint8_t** entries) const
    {
        if (!Holds(offset, 4)) return false;
        *count = ReadU32(At(offset));
        if (!Holds(offset, 4 + uint64_t(*count) * 4)) return false;
        *entries = At(offset) + 4;
        return true;
    }

private:
    uint8_t* m_file;
    int64_t m_size;
};

bool FailRecord(int32_t index, const char* what)
{
    Error_FailLoad("Error on load\nRoom %d: %s lies outside the data file\n", index, what);
    return false;
}

bool GameHasCode() { return g_DataHasCode || CompiledModule_IsActive(); }

// A code entry of the data file becomes a slot of the room code table.
bool ToCodeSlot(int32_t* word)
{
    const int32_t slot = Code_Add(*word, 0);
    if (slot < 0) return false;
    *word = slot;
    return true;
}

bool LoadInstances(CRoom* room, std::vector<const RoomInstanceRecord*>& table, const FileSpan& file, uint32_t listOffset, int32_t index)
{
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    if (!file.List(listOffset, &count, &entries)) return FailRecord(index, "the instance list");
    table.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(entries + 4 * i);
        if (!file.Holds(at, sizeof(RoomInstanceRecord))) return FailRecord(index, "an instance record");
        auto* record = reinterpret_cast<RoomInstanceRecord*>(file.At(at));
        if (!ToCodeSlot(&record->creationCode) || !ToCodeSlot(&record->preCreationCode)) return false;
        table.push_back(record);
    }
    room->m_instanceRecordCount = int32_t(count);
    return true;
}

bool LoadCreationOrder(CRoom* room, const FileSpan& file, uint32_t offset, int32_t index)
{
    if (offset == 0) return true;
    uint32_t count = 0;
    const uint8_t* ids = nullptr;
    if (!file.List(offset, &count, &ids)) return FailRecord(index, "the creation order");
    room->m_creationOrder.reserve(count);
    for (uint32_t i = 0; i < count; ++i) room->m_creationOrder.push_back(int32_t(ReadU32(ids + 4 * i)));
    return true;
}

float AlphaOf(uint32_t colour) { return float(colour >> 24) / 255.0f; }

} // namespace

const char* Room_GetName(int32_t index) { return s_roomNames.Get(index); }

void Room_SetNames(std::vector<std::string> names) { s_roomNames.Set(std::move(names)); }


void Room_SetNextRoom(int32_t index, int32_t transition)
{
    (void)transition; // transitions are switched off: the kind always goes back to 0
    if (g_NewRoom == kNewRoomEndGame || g_NewRoom == kNewRoomQuit) {
        g_OutputConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    g_TransitionKind = 0;
    if (!Room_Exists(index)) {
        g_NewRoom = kNewRoomQuit;
        RaiseScriptError("Unexisting room number: %d", index);
        return;
    }
    g_NewRoom = index;
}

// ---- the room record -----------------------------------------------------------

CRoom::CRoom()
{
    for (CViewRecord& view : m_views) view = CViewRecord{};
}

CRoom::~CRoom()
{
    MEM_FREE(m_caption);
    for (CLayer* layer = m_firstLayer; layer != nullptr;) {
        CLayer* next = layer->m_next;
        MEM_FREE(layer);
        layer = next;
    }
}

void CRoom::SetCaption(const char* text)
{
    MEM_FREE(m_caption);
    m_caption = text != nullptr && *text != 0 ? MemoryManager_StrDup(text) : nullptr;
}

void CRoom::RemoveInstanceFromLayer(CInstance* instance)
{
    if ((instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(this, instance->m_layerId);
    if (layer != nullptr) --layer->m_elementCount;
    instance->m_Instflags &= ~(INSTANCE_ON_LAYER | INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER);
}

// ---- layers ----------------------------------------------------------------------

CLayer* Layer_Create(CRoom* room, int32_t depth, int32_t kind, bool dynamic)
{
    CLayer* layer = Layer_InitRecord(static_cast<CLayer*>(MEM_ALLOC(sizeof(CLayer))));
    layer->m_id = room->m_nextLayerId++;
    layer->m_depth = depth;
    layer->m_kind = kind;
    layer->m_dynamic = dynamic;
    layer->m_next = room->m_firstLayer;
    if (room->m_firstLayer != nullptr) room->m_firstLayer->m_prev = layer;
    room->m_firstLayer = layer;
    return layer;
}

CLayer* Layer_Find(CRoom* room, int32_t id)
{
    if (room == nullptr) return nullptr;
    for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
        if (layer->m_id == id) return layer;
    }
    return nullptr;
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order)
{
    (void)order; // the least form keeps no element order
    room->RemoveInstanceFromLayer(instance);
    ++layer->m_elementCount;
    instance->m_layerId = layer->m_id;
    instance->i_depth = float(layer->m_depth);
    instance->m_Instflags |= INSTANCE_ON_LAYER;
    if (layer->m_kind != LAYER_KIND_ROOM) instance->m_Instflags |= INSTANCE_SECOND_TREE;
    if (layer->m_kind == LAYER_KIND_UI_SCREEN) instance->m_Instflags |= INSTANCE_UI_LAYER;
}

namespace {

constexpr int32_t kDynamicLayerReach = 20;

CLayer* Layer_FindDynamic(CRoom* room, int32_t depth)
{
    for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
        if (layer->m_dynamic && layer->m_depth == depth) return layer;
    }
    return nullptr;
}

} // namespace

void Layer_MoveInstanceToDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || (instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(room, instance->m_layerId);
    const int32_t depth = Real_TruncInt32(double(instance->i_depth));
    if (layer == nullptr || layer->m_depth == depth) return;
    const int32_t distance = layer->m_depth > depth ? layer->m_depth - depth : depth - layer->m_depth;
    if (layer->m_dynamic && layer->m_elementCount == 1 && distance <= kDynamicLayerReach) {
        layer->m_depth = depth;
        return;
    }
    CLayer* target = Layer_FindDynamic(room, depth);
    if (target == nullptr) target = Layer_Create(room, depth, LAYER_KIND_ROOM, true);
    Layer_AddInstanceToLayer(room, target, instance, 0);
}

// ---- deferred depth moves ------------------------------------------------------------

InstanceArray g_PendingDepthChanges = {nullptr, 0, 0};

namespace {
constexpr int32_t kDepthListInitialCapacity = 32;
}

void Room_QueueDepthChange(CInstance* instance)
{
    InstanceArray& list = g_PendingDepthChanges;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == instance) return;
    }
    if (list.count == list.capacity) {
        list.capacity = list.capacity == 0 ? kDepthListInitialCapacity : list.capacity * 2;
        list.items = static_cast<CInstance**>(MEM_REALLOC(list.items, sizeof(CInstance*) * size_t(list.capacity)));
    }
    list.items[list.count++] = instance;
}

void Room_ForgetDepthChange(CInstance* instance)
{
    InstanceArray& list = g_PendingDepthChanges;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] != instance) list.items[kept++] = list.items[i];
    }
    list.count = kept;
}

void Room_FlushDepthChanges()
{
    for (int32_t i = 0; i < g_PendingDepthChanges.count; ++i) Layer_MoveInstanceToDepth(g_RunRoom, g_PendingDepthChanges.items[i]);
    InstanceArray_Clear(g_PendingDepthChanges);
}

void CInstanceList::Append(CInstance* instance)
{
    instance->m_roomNext = nullptr;
    instance->m_roomPrev = m_last;
    (m_last != nullptr ? m_last->m_roomNext : m_first) = instance;
    m_last = instance;
    ++m_count;
}

void CInstanceList::Prepend(CInstance* instance)
{
    instance->m_roomPrev = nullptr;
    instance->m_roomNext = m_first;
    (m_first != nullptr ? m_first->m_roomPrev : m_last) = instance;
    m_first = instance;
    ++m_count;
}

void CInstanceList::Remove(CInstance* instance)
{
    (instance->m_roomPrev != nullptr ? instance->m_roomPrev->m_roomNext : m_first) = instance->m_roomNext;
    (instance->m_roomNext != nullptr ? instance->m_roomNext->m_roomPrev : m_last) = instance->m_roomPrev;
    instance->m_roomNext = instance->m_roomPrev = nullptr;
    --m_count;
}

bool CInstanceList::Contains(const CInstance* instance) const
{
    for (const CInstance* i = m_first; i != nullptr; i = i->m_roomNext) {
        if (i == instance) return true;
    }
    return false;
}

// ---- rooms ------------------------------------------------------------------------


void CRoom::CopyFromAsset(const CRoom* asset)
{
    if (asset == nullptr) return;
    m_name = asset->m_name;
    SetCaption(asset->m_caption);
    m_viewsEnabled = asset->m_viewsEnabled;
    m_width = asset->m_width;
    m_height = asset->m_height;
    m_speed = asset->m_speed;
    m_persistent = asset->m_persistent;
    m_hasCodeMarker = asset->m_hasCodeMarker;
    m_creationCode = asset->m_creationCode;
    m_creationOrder = asset->m_creationOrder;
    m_instanceRecords = asset->m_recordTable.data();
    m_instanceRecordCount = int32_t(asset->m_recordTable.size());
}

void CRoom::CreateInstances(const CRoom* asset, const std::vector<int32_t>& skipIds)
{
    if (asset == nullptr) return;
    const bool orderGiven = !m_creationOrder.empty();
    for (const RoomInstanceRecord* record : asset->m_recordTable) {
        if (record->objectIndex < 0) continue;
        if (std::find(skipIds.begin(), skipIds.end(), record->id) != skipIds.end()) continue;
        auto* instance = new CInstance(float(record->x), float(record->y), record->id, record->objectIndex, true);
        instance->m_creationCode = Code_Get(record->creationCode);
        instance->m_preCreationCode = Code_Get(record->preCreationCode);
        instance->SetImageXScale(record->xscale);
        instance->SetImageYScale(record->yscale);
        instance->i_imagespeed = record->imageSpeed;
        instance->i_imageindex = instance->i_sequencePos = instance->i_lastSequencePos = float(record->imageIndex);
        instance->i_imageblend = record->colour & 0xFFFFFF;
        instance->i_imagealpha = AlphaOf(record->colour);
        instance->SetImageAngle(record->angle);
        AddInstance(instance);
        if (!orderGiven) m_creationOrder.push_back(record->id);
    }
}

void CRoom::AddInstance(CInstance* instance)
{
    GC_AddToRootContainer(instance);
    m_Active.Append(instance);
    InstanceIdMap_Insert(instance);
    instance->MarkBBoxDirty();
}

void CRoom::Unlink(CInstance* instance)
{
    CInstanceList& list = (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0 ? m_Deactive : m_Active;
    if (list.Contains(instance)) list.Remove(instance);
    InstanceIdMap_Remove(instance);
}

void CRoom::DeleteInstance(CInstance* instance, bool release)
{
    RemoveInstanceFromLayer(instance);
    Unlink(instance);
    CInstance::DetachFromRun(instance);
    if (release) GC_ReleaseObject(instance);
}

void CRoom::DetachInstance(CInstance* instance)
{
    Unlink(instance);
    Run_ForgetInstance(instance);
    instance->RemoveFromCollision();
    if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
}

void CRoom::RemoveMarkedInstances(RemoveMode)
{
    for (CInstance* instance = m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        if ((instance->m_Instflags & INSTANCE_DESTROYED) != 0) DeleteInstance(instance, true);
        instance = next;
    }
}

void CRoom::CleanUpPersistent()
{
    for (CInstance* instance = m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        if ((instance->m_Instflags & INSTANCE_PERSISTENT) != 0) PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
        instance = next;
    }
}

void CRoom::Clear()
{
    // The clean-up events run with this room as the running room.
    CRoom* running = g_RunRoom;
    g_RunRoom = this;
    constexpr uint32_t kNoCleanUp = INSTANCE_DESTROYED | INSTANCE_PERSISTENT | INSTANCE_SECOND_TREE;
    const struct {
        CInstanceList* list;
        uint32_t skip;
    } passes[] = {{&m_Active, kNoCleanUp | INSTANCE_DEACTIVATED}, {&m_Deactive, kNoCleanUp}};
    for (const auto& pass : passes) {
        for (CInstance* instance = pass.list->m_first; instance != nullptr;) {
            CInstance* next = instance->m_roomNext;
            if ((instance->m_Instflags & pass.skip) == 0) {
                instance->m_Instflags |= INSTANCE_DESTROY_RUN;
                PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
            }
            instance = next;
        }
    }
    for (const auto& pass : passes) {
        while (pass.list->m_first != nullptr) DeleteInstance(pass.list->m_first, true);
    }
    m_creationOrder.clear();
    g_RunRoom = running == this ? nullptr : running;
}

// ---- the room assets ----------------------------------------------------------------

bool Room_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* dataFile, int64_t fileSize)
{
    Room_FreeAll();
    if (length < 4) return true;
    const uint32_t count = std::min(ReadU32(chunk), (length - 4) / 4);
    const FileSpan file(dataFile, fileSize);
    s_rooms.SetLength(count);
    std::vector<std::string> names(count, "<undefined>");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        if (at == 0) continue;
        const int32_t index = int32_t(i);
        if (!file.Holds(at, kRoomRecordSize)) return FailRecord(index, "the room record");
        uint8_t* record = file.At(at);
        auto* room = new CRoom;
        s_rooms[i] = room;
        const char* name = Runner_GetString(ReadU32(record));
        room->m_name = name != nullptr ? name : "";
        names[i] = room->m_name;
        room->SetCaption(Runner_GetString(ReadU32(record + 4)));
        room->m_width = int32_t(ReadU32(record + 8));
        room->m_height = int32_t(ReadU32(record + 12));
        room->m_speed = int32_t(ReadU32(record + 16));
        room->m_persistent = ReadU32(record + 20) != 0;
        if (GameHasCode()) {
            room->m_hasCodeMarker = true;
            int32_t code = int32_t(ReadU32(record + 32));
            if (code != -1) {
                if (!ToCodeSlot(&code)) return false;
                room->m_creationCode = Code_Get(code);
            }
        }
        uint16_t flags;
        std::memcpy(&flags, record + 36, 2);
        room->m_viewsEnabled = (flags & kFlagViewsEnabled) != 0;
        int16_t version;
        std::memcpy(&version, record + 38, 2);
        if (!LoadInstances(room, room->m_recordTable, file, ReadU32(record + 48), index)) return false;
        if (version >= kCreationOrderVersion && !LoadCreationOrder(room, file, ReadU32(record + 56), index)) return false;
    }
    s_roomNames.Set(std::move(names));
    return true;
}

void Room_FreeAll()
{
    s_rooms.Clear();
    s_roomNames.Set({});
}

int32_t Room_Count() { return int32_t(s_rooms.Length()); }

CRoom* Room_Get(int32_t index) { return index >= 0 && index < Room_Count() ? s_rooms[index] : nullptr; }

bool Room_Exists(int32_t index)
{
    if (Room_Count() == 0) return index >= 0 && index < s_roomNames.Count();
    return Room_Get(index) != nullptr;
}

namespace {

// The play order of the general chunk; without one the names' order.
bool PlayOrder(uint32_t* count, const uint8_t** order)
{
    *count = g_GeneralInfo.roomOrderCount;
    *order = g_GeneralInfo.roomOrder;
    return *count > 0 && *order != nullptr;
}

} // namespace

int32_t Room_First()
{
    uint32_t count;
    const uint8_t* order;
    if (!PlayOrder(&count, &order)) return s_roomNames.Count() > 0 ? 0 : -1;
    return int32_t(ReadU32(order));
}

int32_t Room_Last()
{
    uint32_t count;
    const uint8_t* order;
    if (!PlayOrder(&count, &order)) return s_roomNames.Count() - 1;
    return int32_t(ReadU32(order + 4 * (count - 1)));
}

bool Room_Prepare() { return true; }

void Room_ActivationUpdate()
{
    for (int32_t i = 0; i < g_PendingActivations.count; ++i) {
        CInstance* instance = g_PendingActivations.items[i];
        const bool onInactive = (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0;
        if ((instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) {
            if (onInactive) continue;
            if (g_RunRoom != nullptr) {
                g_RunRoom->m_Active.Remove(instance);
                g_RunRoom->m_Deactive.Append(instance);
            }
            if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
            instance->m_Instflags |= INSTANCE_ON_INACTIVE_LIST;
        } else {
            if (!onInactive) continue;
            if (g_RunRoom != nullptr) {
                g_RunRoom->m_Deactive.Remove(instance);
                g_RunRoom->m_Active.Append(instance);
            }
            if (instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
            instance->m_Instflags &= ~INSTANCE_ON_INACTIVE_LIST;
        }
    }
    InstanceArray_Clear(g_PendingActivations);
}

CInstance* Layer_ScriptInstance = nullptr;
CInstance* Camera_ScriptInstance = nullptr;

// ---- cameras ---------------------------------------------------------------------

CCameraManager g_CameraManager;

void CCamera::SetView(float x, float y, float width, float height, float angle)
{
    m_viewX = x;
    m_viewY = y;
    m_viewWidth = width;
    m_viewHeight = height;
    m_viewAngle = angle;
    m_dirty = true;
}

void CCamera::UpdateFollow()
{
    // The view's half extents turned by the angle about the view's centre;
    // room y grows downward, so v = 1 (the top) goes to smaller y.
    const double r = double(m_viewAngle) * M_PI / 180.0;
    const float c = float(std::cos(r));
    const float s = float(std::sin(r));
    const float hw = m_viewWidth / 2;
    const float hh = m_viewHeight / 2;
    for (auto& row : m_invViewProj) {
        for (float& cell : row) cell = 0;
    }
    m_invViewProj[0][0] = hw * c;
    m_invViewProj[0][1] = -hw * s;
    m_invViewProj[1][0] = -hh * s;
    m_invViewProj[1][1] = -hh * c;
    m_invViewProj[2][2] = 1;
    m_invViewProj[3][0] = m_viewX + hw;
    m_invViewProj[3][1] = m_viewY + hh;
    m_invViewProj[3][3] = 1;
    m_dirty = false;
}

void CCamera::GetInvViewProjMatrix(float out[4][4]) const
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) out[row][column] = m_invViewProj[row][column];
    }
}

CCameraManager::~CCameraManager() { DestroyAll(); }

int32_t CCameraManager::CreateCamera()
{
    m_cameras.push_back(new CCamera);
    return int32_t(m_cameras.size()) - 1;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    return id >= 0 && size_t(id) < m_cameras.size() ? m_cameras[size_t(id)] : nullptr;
}

void CCameraManager::DestroyAll()
{
    for (CCamera* camera : m_cameras) delete camera;
    m_cameras.clear();
}
