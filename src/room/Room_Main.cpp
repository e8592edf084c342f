#include "room/Room_Main.h"

#include <cmath>
#include <utility>

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/NameList.h"
#include "run/Run_Main.h"
#include "variable/Variable_BuiltIn.h"

int32_t g_RoomIndex = 0;
CRoom* g_RunRoom = nullptr;

namespace {
CNameList s_roomNames;
}

const char* Room_GetName(int32_t index) { return s_roomNames.Get(index); }

void Room_SetNames(std::vector<std::string> names) { s_roomNames.Set(std::move(names)); }

int32_t Room_First() { return s_roomNames.Count() > 0 ? 0 : -1; }

int32_t Room_Last() { return s_roomNames.Count() - 1; }

bool Room_Exists(int32_t index) { return index >= 0 && index < s_roomNames.Count(); }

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

void CInstanceList::Remove(CInstance* instance)
{
    (instance->m_roomPrev != nullptr ? instance->m_roomPrev->m_roomNext : m_first) = instance->m_roomNext;
    (instance->m_roomNext != nullptr ? instance->m_roomNext->m_roomPrev : m_last) = instance->m_roomPrev;
    instance->m_roomNext = instance->m_roomPrev = nullptr;
    --m_count;
}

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
