#include "collision/Collision_Main.h"

#include <unordered_set>

#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"

CInstanceLinkList g_BBoxDirtyList;
CInstanceLinkList g_CollisionCandidates;
bool g_CollisionTrackAll = false;

namespace {
std::unordered_set<uint64_t> s_colPairs;
uint64_t PairKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
} // namespace

void CreateColPairs()
{
    ColPairs_Clear();
    const int32_t count = Object_Count();
    for (int32_t a = 0; a < count; ++a) {
        CObject* object = Object_Get(a);
        if (object == nullptr) continue;
        for (int32_t b = 0; b < count; ++b) {
            CObject* other = Object_Get(b);
            if (other == nullptr || object->GetEvent(EVENT_COLLISION, b) == nullptr) continue;
            s_colPairs.insert(PairKey(a, b));
            object->m_flags |= OBJECTDEF_COLLISION_PAIR;
            other->m_flags |= OBJECTDEF_COLLISION_PAIR;
        }
    }
}

void ColPairs_Clear() { s_colPairs.clear(); }

bool ColPairs_Contains(int32_t a, int32_t b) { return s_colPairs.count(PairKey(a, b)) != 0; }

namespace {
// Lists are usable before Collision_Init: a zeroed head is made circular on first use.
void EnsureInit(CInstanceLinkList& list)
{
    if (list.head.next == nullptr) list.Init();
}
} // namespace

void CInstanceLinkList::PushFront(CInstanceLink* link)
{
    EnsureInit(*this);
    if (link->list != nullptr) link->list->Remove(link);
    link->previous = &head;
    link->next = head.next;
    head.next->previous = link;
    head.next = link;
    link->list = this;
    ++count;
}

void CInstanceLinkList::Remove(CInstanceLink* link)
{
    if (link->list != this) return;
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->Reset();
    --count;
}

void Collision_Init()
{
    g_BBoxDirtyList.Init();
    g_CollisionCandidates.Init();
    g_CollisionTrackAll = false;
}

void CInstance::MarkBBoxDirty()
{
    if (m_object == nullptr) return;
    const bool tracked = (m_object->m_flags & (OBJECTDEF_COLLISION_PAIR | OBJECTDEF_COLLISION_QUERIED)) != 0;
    if (tracked || (m_Instflags & INSTANCE_SOLID) != 0) g_BBoxDirtyList.PushFront(&m_bboxDirtyLink);
}

void CInstance::RemoveFromCollision()
{
    m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
    if (m_bboxDirtyLink.list != nullptr) m_bboxDirtyLink.list->Remove(&m_bboxDirtyLink);
    if (m_collisionLink.list != nullptr) m_collisionLink.list->Remove(&m_collisionLink);
}

void CInstance::UpdateCollisionTree(const float*)
{
    if (m_object == nullptr) return;
    if ((m_Instflags & INSTANCE_INACTIVE_MASK) != 0 && (m_Instflags & INSTANCE_IN_COLLISION_TREE) == 0) return;
    if ((m_object->m_flags & OBJECTDEF_TREE_ALLOWED) == 0) return;
    const bool tracked = (m_object->m_flags & (OBJECTDEF_COLLISION_PAIR | OBJECTDEF_COLLISION_QUERIED)) != 0;
    if (tracked || g_CollisionTrackAll || (m_Instflags & INSTANCE_SOLID) != 0) m_Instflags |= INSTANCE_IN_COLLISION_TREE;
}

// The collision pass is the collision subsystem's; until it exists no
// collision event fires.
void HandleCollision() {}

void Instance_Destroy(CInstance*, CInstance*, int32_t id, bool runEvents)
{
    CInstance* instance = CInstance::FindById(id);
    if (instance == nullptr || (instance->m_Instflags & INSTANCE_DESTROYED) != 0) return;
    if (runEvents) {
        instance->m_Instflags |= INSTANCE_DESTROY_RUN;
        PerformEvent_Safe(instance, instance, EVENT_DESTROY, 0);
        PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
    }
    instance->m_Instflags |= INSTANCE_DESTROYED;
}
