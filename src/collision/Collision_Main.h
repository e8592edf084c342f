// Collision: the instance R-trees of the three layer spaces, the work lists
// that keep them in step with the instances' boxes, and the per-step
// collision pass.
//
// Invariants:
//   - only tracked instances have tree entries: an instance whose object has
//     the collides or queried flag, a solid instance, or (once a query named
//     every instance) any instance whose object has collision enabled;
//   - an instance carries INSTANCE_IN_COLLISION_TREE exactly while the tree
//     of space m_treeSpace holds its entry; removal looks there, not in the
//     tree of its current space, so an instance moved to a layer of another
//     space leaves no entry behind;
//   - a tree may hold a stale box for an instance: every user re-tests the
//     exact shapes after the search;
//   - a list is circular through its head; a link is on a list exactly when
//     its list pointer names it. Pushing to a list first takes the instance
//     off it, so an instance is on each list at most once.
#pragma once

#include <cstdint>
#include <vector>

#include "collision/Collision_RTree.h"
#include "object/Instance.h"

struct CInstanceLinkList {
    CInstanceLink head;
    int32_t count;

    void Init()
    {
        head.Reset();
        count = 0;
    }
    void PushFront(CInstanceLink* link);
    void Remove(CInstanceLink* link);
    // Unlinks every element.
    void Clear();
};

// The instance that owns a link of the given member.
inline CInstance* Collision_InstanceOfLink(CInstanceLink* link, CInstanceLink CInstance::* member)
{
    alignas(CInstance) static unsigned char probe[sizeof(CInstance)];
    const auto* base = reinterpret_cast<CInstance*>(probe);
    const auto offset = reinterpret_cast<const unsigned char*>(&(base->*member)) - probe;
    return reinterpret_cast<CInstance*>(reinterpret_cast<unsigned char*>(link) - offset);
}

inline constexpr int32_t COLLISION_SPACE_COUNT = 3;
inline constexpr int32_t COLLISION_ALL_SPACES = 3;
inline constexpr int32_t COLLISION_TREE_NODES_PER_BLOCK = 1024;

extern CInstanceRTree* g_InstanceRTrees[COLLISION_SPACE_COUNT];
extern CInstanceLinkList g_BBoxDirtyList;
extern CInstanceLinkList g_CollisionCandidates;
// Once a query named all instances, every object's instances are tracked.
extern bool g_CollisionAllQueried;
// Instances with any of these flags are not entered by the rebuild and by
// query preparation; a rollback session adds INSTANCE_MANAGED.
extern uint32_t g_CollisionSkipFlags;
inline constexpr uint32_t COLLISION_SKIP_FLAGS_DEFAULT = 0x108003;

// The game options' collision compatibility mode: boxes rounded to whole
// pixels with right and bottom inclusive, overlap tests one pixel wider.
extern bool g_CollisionCompatMode;

// The pass stamp, incremented at the end of every pass.
extern int32_t g_CollisionPassStamp;

void Collision_Init();

// 0 room layers or none, 1 another non-room layer, 2 a layer of kind 4.
int32_t Collision_SpaceOfInstance(const CInstance* instance);
// The space of self when it is an instance, else of the innermost running
// bytecode's self when that is one, else 0.
int32_t Collision_SpaceOf(const ZBObjectBase* self);
bool Collision_InSpace(const CInstance* instance, int32_t space);
CInstanceRTree* Collision_GetTree(int32_t space);
// Whether the instance's object or its solidity make it take part.
bool Collision_IsTracked(const CInstance* instance);

void Collision_FlushDirtyBoxes();
void Collision_RebuildTrees(bool clearQueried);
void Collision_DestroyTrees();
void Collision_ResetTrees();
// The names other subsystems know the reset by.
inline void Collision_Clear() { Collision_ResetTrees(); }
inline void Collision_DropTrees() { Collision_DestroyTrees(); }
void Collision_ExcludeManagedInstances();
void Collision_IncludeManagedInstances();

// Sets the collides flag of every object with a collision event and of each
// event's target, and fills the pair set when a rollback session or physics
// may need it; prints the "CreateColPairs took ..." line.
void CreateColPairs();
// Empties the pair set (ObjectLists_Free), so a restart builds it afresh.
void ColPairs_Clear();
// The pair set holds the objects' key.
bool ColPairs_Contains(int32_t a, int32_t b);
int32_t ColPairs_Count();
// The other object of every pair holding the object (both of a pair with
// itself), in no set order.
std::vector<int32_t> ColPairs_PartnersOf(int32_t object);

struct CollisionPair {
    CInstance* a;
    CInstance* b;
};
// The collision pass of a game step.
void HandleCollision();
void Collision_HandlePair(const CollisionPair& pair);
// The pairs the last pass recorded.
int32_t Collision_PairCount();

// An instance moved to (x, y) for the length of a test, its box brought up
// to date there without touching the tree; Restore (or the end of the
// scope) puts position and box back exactly as they were.
class CPlacementScope {
public:
    CPlacementScope(CInstance* instance, float x, float y);
    ~CPlacementScope() { Restore(); }
    CPlacementScope(const CPlacementScope&) = delete;
    CPlacementScope& operator=(const CPlacementScope&) = delete;
    void Restore();

private:
    CInstance* m_instance;
    float m_x, m_y;
    float m_box[4];
    bool m_restored = false;
};
