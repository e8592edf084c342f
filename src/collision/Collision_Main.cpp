/*
 * Keeps R-trees of instance boxes, one per layer space, in step with instances that move, change
 * layer or leave. A changed instance is linked on a dirty list and, if its object takes part in
 * collision pairs, on a candidate list; flushing the dirty list recomputes the boxes, and
 * UpdateCollisionTree swaps the old tree entry for a new one. The flag INSTANCE_IN_COLLISION_TREE
 * and m_treeSpace on the instance record where its entry lives, so trees and flags have to change
 * together. Rebuilding discards the trees and derives flags and lists again from the current room.
 */
#include "collision/Collision_Main.h"

#include <algorithm>

#include "debug/Debug_Main.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "code/vm/VM_Exec.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "form/Form_Data.h"
#include "sprite/Sprite_Main.h"

CInstanceRTree* g_InstanceRTrees[COLLISION_SPACE_COUNT] = {nullptr, nullptr, nullptr};
CInstanceLinkList g_BBoxDirtyList;
CInstanceLinkList g_CollisionCandidates;
bool g_CollisionAllQueried = false;
uint32_t g_CollisionSkipFlags = COLLISION_SKIP_FLAGS_DEFAULT;
int32_t g_CollisionPassStamp = 0;

namespace {

constexpr uint32_t kObjectTracked = OBJECTDEF_COLLISION_PAIR | OBJECTDEF_COLLISION_QUERIED;

// Lists are usable before Collision_Init: a zeroed head is made circular on first use.
void EnsureInit(CInstanceLinkList& list)
{
    if (list.head.next == nullptr) list.Init();
}

// Orders the corners per axis, because a box can arrive with its edges swapped: left 40 and right
// 8 become min 8 and max 40. Insertion and removal both go through here, so the same box gives the
// same rectangle.
CInstanceRTree::Rect Normalised(const float* box)
{
    return {{std::min(box[BBOX_LEFT], box[BBOX_RIGHT]), std::min(box[BBOX_TOP], box[BBOX_BOTTOM])},
            {std::max(box[BBOX_LEFT], box[BBOX_RIGHT]), std::max(box[BBOX_TOP], box[BBOX_BOTTOM])}};
}

// The entry by the given box, else by a search of the whole tree.
void RemoveEntry(CInstanceRTree* tree, CInstance* instance, const float* box)
{
    // A true result from Remove means no entry was found under that box. The second call then
    // searches with the rectangle covering the root, which finds an entry stored under an outdated
    // box at the cost of a wider search.
    if (tree->Remove(Normalised(box), instance)) tree->Remove(CInstanceRTree::CoverRect(tree->Root()), instance);
}

CInstanceRTree* NewTree() { return new CInstanceRTree(COLLISION_TREE_NODES_PER_BLOCK); }

// Walks a list from the front, unlinking each visited instance first.
template <typename Visit> void DrainList(CInstanceLinkList& list, CInstanceLink CInstance::* member, Visit visit)
{
    EnsureInit(list);
    // The head is read afresh each round and the link is already off the list when visit runs, so
    // visit may queue the same instance again. Anything it pushes is handled in this same drain,
    // so a visit that always requeues would never let the loop end.
    while (list.head.next != &list.head) {
        CInstanceLink* link = list.head.next;
        list.Remove(link);
        visit(Collision_InstanceOfLink(link, member));
    }
}

} // namespace

void CInstanceLinkList::PushFront(CInstanceLink* link)
{
    EnsureInit(*this);
    // A link already on this list is moved to the front rather than added twice, and count ends up
    // unchanged.
    if (link->list == this) Remove(link);
    link->previous = &head;
    link->next = head.next;
    head.next->previous = link;
    head.next = link;
    link->list = this;
    ++count;
}

void CInstanceLinkList::Remove(CInstanceLink* link)
{
    // Removing a link that is not on this list does nothing, so callers need not check membership
    // first.
    if (link->list != this) return;
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->Reset();
    --count;
}

void CInstanceLinkList::Clear()
{
    EnsureInit(*this);
    while (head.next != &head) Remove(head.next);
}

void Collision_Init()
{
    g_BBoxDirtyList.Init();
    g_CollisionCandidates.Init();
    g_CollisionAllQueried = false;
}

// ---- spaces and trees ---------------------------------------------------------------

int32_t Collision_SpaceOfInstance(const CInstance* instance)
{
    // The UI flag is tested first, so an instance carrying both flags belongs to space 2.
    if ((instance->m_Instflags & INSTANCE_UI_LAYER) != 0) return 2;
    if ((instance->m_Instflags & INSTANCE_SECOND_TREE) != 0) return 1;
    return 0;
}

int32_t Collision_SpaceOf(const ZBObjectBase* self)
{
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) return Collision_SpaceOfInstance(static_cast<const CInstance*>(self));
    if (g_VMContext != nullptr && g_VMContext->self != nullptr && g_VMContext->self->m_kind == OBJECT_KIND_INSTANCE)
        return Collision_SpaceOfInstance(static_cast<const CInstance*>(g_VMContext->self));
    return 0;
}

bool Collision_InSpace(const CInstance* instance, int32_t space)
{
    // COLLISION_ALL_SPACES is 3, one past the last tree index, so it works as a filter here but
    // must not be passed to Collision_GetTree.
    return space == COLLISION_ALL_SPACES || Collision_SpaceOf(instance) == space;
}

CInstanceRTree* Collision_GetTree(int32_t space)
{
    // Creates the tree on demand, which also covers the null slots Collision_DestroyTrees leaves.
    if (g_InstanceRTrees[space] == nullptr) g_InstanceRTrees[space] = NewTree();
    return g_InstanceRTrees[space];
}

bool Collision_IsTracked(const CInstance* instance)
{
    if (instance->m_object == nullptr) return false;
    if (g_CollisionAllQueried && (instance->m_object->m_flags & OBJECTDEF_TREE_ALLOWED) != 0) return true;
    return (instance->m_object->m_flags & kObjectTracked) != 0 || (instance->m_Instflags & INSTANCE_SOLID) != 0;
}

// ---- the instance side ----------------------------------------------------------------

void CInstance::MarkBBoxDirty()
{
    if (m_object == nullptr) return;
    if ((m_object->m_flags & kObjectTracked) == 0 && (m_Instflags & INSTANCE_SOLID) == 0) return;
    g_BBoxDirtyList.PushFront(&m_bboxDirtyLink);
    QueueCollisionCheck();
}

void CInstance::QueueCollisionCheck()
{
    if (m_object != nullptr && (m_object->m_flags & OBJECTDEF_COLLISION_PAIR) != 0) g_CollisionCandidates.PushFront(&m_collisionLink);
}

void CInstance::RefreshCollision()
{
    Compute_BoundingBox(this, true);
    QueueCollisionCheck();
}

void CInstance::UpdateCollisionTree(const float* oldBox)
{
    // An instance that is no longer live may still pass if it has an entry; one without an entry
    // must be live to gain one.
    const bool wasInTree = (m_Instflags & INSTANCE_IN_COLLISION_TREE) != 0;
    if ((!wasInTree && !Instance_IsLive(this)) || m_object == nullptr) return;
    const int32_t space = Collision_SpaceOfInstance(this);
    CInstanceRTree* tree = Collision_GetTree(space);
    // Busy trees are checked before anything is changed. Returning here or at the holder check
    // leaves entry, flag and m_treeSpace agreeing, with at worst an outdated box in the tree.
    if (tree->m_busy) return;
    if ((m_object->m_flags & OBJECTDEF_TREE_ALLOWED) == 0) return;
    if (!Collision_IsTracked(this)) return;
    if ((m_Instflags & INSTANCE_MANAGED) != 0 && g_RollbackSessionActive) return;
    if (wasInTree) {
        // The entry lives where it was put: a layer move may have changed the space since.
        CInstanceRTree* holder = Collision_GetTree(m_treeSpace);
        if (holder->m_busy) return;
        // The entry was filed under the box before the change, while i_bbox already holds the new
        // one, so the removal needs oldBox.
        RemoveEntry(holder, this, oldBox);
    }
    const CInstanceRTree::Rect rect = Normalised(i_bbox);
    tree->Insert(rect.min, rect.max, this);
    m_treeSpace = space;
    m_Instflags |= INSTANCE_IN_COLLISION_TREE;
}

void CInstance::RemoveFromCollision()
{
    if ((m_Instflags & INSTANCE_IN_COLLISION_TREE) != 0) {
        // i_bbox may differ from the box the entry was stored with; the fallback search in
        // RemoveEntry covers that case.
        RemoveEntry(Collision_GetTree(m_treeSpace), this, i_bbox);
        m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
    }
    g_BBoxDirtyList.Remove(&m_bboxDirtyLink);
    g_CollisionCandidates.Remove(&m_collisionLink);
}

// ---- rebuilding ----------------------------------------------------------------------

void Collision_FlushDirtyBoxes()
{
    DrainList(g_BBoxDirtyList, &CInstance::m_bboxDirtyLink, [](CInstance* instance) {
        // Instances that died while queued are simply dropped, as DrainList has already unlinked
        // them.
        if (Instance_IsLive(instance)) Compute_BoundingBox(instance, true);
    });
}

void Collision_DestroyTrees()
{
    for (CInstanceRTree*& tree : g_InstanceRTrees) {
        delete tree;
        tree = nullptr;
    }
}

void Collision_RebuildTrees(bool clearQueried)
{
    // The trees are replaced even when no room is running; in that case the object flags and
    // instances below stay untouched.
    for (CInstanceRTree*& tree : g_InstanceRTrees) {
        delete tree;
        tree = NewTree();
    }
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    // Has to precede the instance walk, which reads these flags to decide what is queued.
    // g_CollisionAllQueried is not reset here.
    if (clearQueried) {
        for (int32_t i = 0; i < Object_Count(); ++i) {
            if (CObject* object = Object_Get(i)) object->m_flags &= ~OBJECTDEF_COLLISION_QUERIED;
        }
    }
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        // The entries vanished with the old trees, so the flag must go before a box is computed;
        // otherwise an update would try to remove an entry that no longer exists.
        instance->m_Instflags = (instance->m_Instflags & ~INSTANCE_IN_COLLISION_TREE) | INSTANCE_BBOX_DIRTY;
        CObject* object = instance->m_object;
        if (object == nullptr) continue;
        if ((object->m_flags & kObjectTracked) != 0 || (instance->m_Instflags & INSTANCE_SOLID) != 0) {
            g_BBoxDirtyList.PushFront(&instance->m_bboxDirtyLink);
            instance->QueueCollisionCheck();
        }
        if ((instance->m_Instflags & g_CollisionSkipFlags) == 0 && (object->m_flags & OBJECTDEF_TREE_ALLOWED) != 0)
            Compute_BoundingBox(instance, true);
    }
    // Deactivated instances get no new entry, only the cleared flag.
    for (CInstance* instance = room->m_Deactive.m_first; instance != nullptr; instance = instance->m_roomNext)
        instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
}

void Collision_ResetTrees()
{
    for (CInstanceRTree*& tree : g_InstanceRTrees) {
        delete tree;
        tree = NewTree();
    }
    g_BBoxDirtyList.Clear();
    g_CollisionCandidates.Clear();
}

void Collision_ExcludeManagedInstances()
{
    // The mask has to change before the rebuild, which reads it to choose the instances whose
    // boxes it computes.
    g_CollisionSkipFlags |= INSTANCE_MANAGED;
    Collision_RebuildTrees(true);
}

void Collision_IncludeManagedInstances()
{
    g_CollisionSkipFlags &= ~INSTANCE_MANAGED;
    Collision_RebuildTrees(true);
}

CPlacementScope::CPlacementScope(CInstance* instance, float x, float y) : m_instance(instance), m_x(instance->i_x), m_y(instance->i_y)
{
    // The box is brought up to date before it is copied; a stale copy would later be restored and
    // marked as current.
    instance->EnsureBoundingBox(true);
    std::copy(instance->i_bbox, instance->i_bbox + 4, m_box);
    instance->SetPosition(x, y);
    if ((instance->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, false);
}

void CPlacementScope::Restore()
{
    // Makes a second call harmless, since the destructor calls Restore again after an explicit
    // one.
    if (m_restored) return;
    m_restored = true;
    m_instance->SetPosition(m_x, m_y);
    // The box and the cleared dirty flag come after SetPosition, so that whatever the move does to
    // them is overridden and the saved box counts as current.
    std::copy(m_box, m_box + 4, m_instance->i_bbox);
    m_instance->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
}
