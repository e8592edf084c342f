#include "room/Room_Main.h"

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
