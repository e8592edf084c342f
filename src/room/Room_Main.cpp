#include "room/Room_Main.h"

#include <cmath>
#include <utility>

#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "platform/NameList.h"

int32_t g_RoomIndex = 0;
CRoom* g_RunRoom = nullptr;

namespace {
CNameList s_roomNames;
}

const char* Room_GetName(int32_t index) { return s_roomNames.Get(index); }

void Room_SetNames(std::vector<std::string> names) { s_roomNames.Set(std::move(names)); }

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
