// The collision pass and the collision pairs.
//
// Each candidate is searched once per pass; an instance already walked as a
// candidate in this pass carries the pass stamp and is skipped by later
// candidates, so two moving instances make one pair record. An instance
// found by a candidate is queued for the next pass, so a pair that keeps
// overlapping gets its events every step even at rest.
#include <algorithm>
#include <unordered_set>

#include "collision/Collision_Main.h"
#include "debug/Profiler.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "form/Form_Data.h"
#include "sprite/Sprite_Main.h"

namespace {

struct PairArray {
    CollisionPair* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
PairArray s_pairs;

// Keys from PairKey for object types joined by a collision event. CreateColPairs adds to the set
// and ColPairs_Clear empties it; walking it gives no fixed order.
std::unordered_set<uint64_t> s_colPairs;

// Puts the lower index in the low half, so (7, 3) and (3, 7) both give 0x0000000700000003. The
// cast through uint32_t keeps a negative index from spreading its sign into the other half.
uint64_t PairKey(int32_t a, int32_t b)
{
    const int32_t low = a < b ? a : b;
    const int32_t high = a < b ? b : a;
    return uint64_t(uint32_t(low)) | (uint64_t(uint32_t(high)) << 32);
}

void AppendPair(CInstance* a, CInstance* b)
{
    // Capacity starts at 0, so the first append makes room for 64 pairs, and a full array then
    // doubles to 128, 256 and so on. Growing may move the array, so no pointer into it should be
    // held across an append.
    if (s_pairs.count == s_pairs.capacity) {
        s_pairs.capacity = 2 * (s_pairs.capacity > 32 ? s_pairs.capacity : 32);
        s_pairs.items = static_cast<CollisionPair*>(MEM_REALLOC(s_pairs.items, sizeof(CollisionPair) * size_t(s_pairs.capacity)));
    }
    s_pairs.items[s_pairs.count++] = {a, b};
}

// One direction only: self has an event for the other's object type. Callers ask twice with the
// arguments exchanged when either side will do.
bool HasCollisionEventFor(const CInstance* self, const CInstance* other)
{
    return self->m_object != nullptr && self->m_object->GetEvent(EVENT_COLLISION, other->i_objectindex) != nullptr;
}

struct CandidateSearch {
    CInstance* candidate;
};

bool VisitFound(CInstance* found, void* context)
{
    CInstance* candidate = static_cast<CandidateSearch*>(context)->candidate;
    // Returns true even for a skipped instance, because false would end the tree search and lose
    // the candidate's remaining neighbours.
    if (found == candidate || found->m_collisionStamp == g_CollisionPassStamp) return true;
    // An event on either side is enough, as ResolvePair later performs it in both directions.
    if (HasCollisionEventFor(candidate, found) || HasCollisionEventFor(found, candidate)) AppendPair(candidate, found);
    return true;
}

// A precise mask with several frames can change shape while the box stays.
bool ChangesShapeAtRest(const CInstance* instance)
{
    if ((instance->m_Instflags & INSTANCE_PRECISE) == 0) return false;
    const CSprite* mask = instance->GetMaskSprite();
    return mask != nullptr && mask->m_numb > 1;
}

// Undoes the step for the path as well as the position; otherwise a path follower would stand at
// its old place with its path already one step ahead.
void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    if (instance->pPath != nullptr) instance->pPath->i_pathposition = instance->pPath->i_pathpositionprevious;
}

bool EitherSolid(const CInstance* a, const CInstance* b) { return ((a->m_Instflags | b->m_Instflags) & INSTANCE_SOLID) != 0; }

// Moving back, the events, and the compatibility mode's second look.
void ResolvePair(CInstance* a, CInstance* b)
{
    if (EitherSolid(a, b)) {
        MoveBack(a);
        MoveBack(b);
    }
    // Both sides get the event, a first. The second call reads a's object index after the first
    // event has run, so a change made there counts.
    PerformEvent_Safe(a, b, EVENT_COLLISION, b->i_objectindex);
    PerformEvent_Safe(b, a, EVENT_COLLISION, a->i_objectindex);
    // Solidity is read again here because the events may have changed it.
    if (!g_CollisionCompatMode || !EitherSolid(a, b)) return;
    // The step is taken again from where the events left both instances, with their present
    // speeds. One put back to x 10 whose event turned i_hspeed from 4 to -4 goes to 6, not to 14.
    // If the two still overlap, both go back once more.
    a->AdvancePath();
    b->AdvancePath();
    a->SetPosition(a->i_x + a->i_hspeed, a->i_y + a->i_vspeed);
    b->SetPosition(b->i_x + b->i_hspeed, b->i_y + b->i_vspeed);
    if (Collision_Instance(a, b, false)) {
        MoveBack(a);
        MoveBack(b);
    }
}

void WalkCandidates(CInstanceLinkList& keep)
{
    CInstanceLinkList& list = g_CollisionCandidates;
    // A list that was not set up yet has a null head; Init makes it circular, which the loop's end
    // test relies on.
    if (list.head.next == nullptr) list.Init();
    // Each round unlinks the front entry, live or not, so the loop ends without holding a next
    // pointer.
    while (list.head.next != &list.head) {
        CInstanceLink* link = list.head.next;
        CInstance* candidate = Collision_InstanceOfLink(link, &CInstance::m_collisionLink);
        if (!Instance_IsLive(candidate)) {
            list.Remove(link);
            continue;
        }
        CInstanceRTree* tree = Collision_GetTree(Collision_SpaceOfInstance(candidate));
        const float* box = candidate->i_bbox;
        // The box is put in order first, since the tree's overlap test needs min below max and a
        // box may have its left beyond its right.
        const float min[2] = {std::min(box[BBOX_LEFT], box[BBOX_RIGHT]), std::min(box[BBOX_TOP], box[BBOX_BOTTOM])};
        const float max[2] = {std::max(box[BBOX_LEFT], box[BBOX_RIGHT]), std::max(box[BBOX_TOP], box[BBOX_BOTTOM])};
        CandidateSearch search = {candidate};
        tree->Search(min, max, VisitFound, &search);
        // The link must leave this list before it can join keep. Pushing it back here instead
        // would make the loop meet it again without end.
        list.Remove(link);
        if (ChangesShapeAtRest(candidate)) keep.PushFront(link);
        candidate->m_collisionStamp = g_CollisionPassStamp;
    }
}

template <typename Visit> void ForEachLive(SLinkedList<CInstance>& instances, Visit visit)
{
    for (auto* node = instances.First(); node != nullptr && node->value != nullptr; node = node->next) {
        if (Instance_IsLive(node->value)) visit(node->value);
    }
}

// Managed instances are out of the trees during a session: they meet here.
void HandleManagedPairs()
{
    for (uint64_t key : s_colPairs) {
        CObject* low = Object_Get(int32_t(uint32_t(key)));
        CObject* high = Object_Get(int32_t(uint32_t(key >> 32)));
        // One managed side is enough for the pair to be handled here.
        if (low == nullptr || high == nullptr || ((low->m_flags | high->m_flags) & OBJECTDEF_MANAGED) == 0) continue;
        ForEachLive(low->m_instances, [high](CInstance* a) {
            ForEachLive(high->m_instances, [a](CInstance* b) {
                // Overlaps are resolved as they are found, so events of earlier pairs can move
                // instances before later ones are tested.
                if (Collision_Instance(a, b, true)) ResolvePair(a, b);
            });
        });
    }
}

bool PairSetNeeded()
{
    // One reason is enough, and the cheap global tests come before the scans over objects and
    // rooms.
    if ((g_GeneralInfo.functionUsageFlags >> 57 & 1) != 0 || g_ObjectsManaged) return true;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        const CObject* object = Object_Get(i);
        if (object != nullptr && object->m_usesPhysics) return true;
    }
    // A room with a world binds fixtures from scripts too.
    for (int32_t i = 0; i < Room_Count(); ++i) {
        const CRoom* room = Room_Get(i);
        if (room != nullptr && room->m_physicsEnabled) return true;
    }
    return false;
}

} // namespace

// Runs in phases: bring the boxes up to date, collect the pairs, then perform events. Collecting
// first keeps events from moving instances while a tree is being searched.
void HandleCollision()
{
    const ProfilerScope profile(PROFILE_HANDLE_COLLISION);
    s_pairs.count = 0;
    Collision_FlushDirtyBoxes();
    CInstanceLinkList keep;
    keep.Init();
    WalkCandidates(keep);
    // Raised after the walk, so the stamps just written no longer match and those instances can be
    // found again next pass.
    ++g_CollisionPassStamp;
    g_CollisionCandidates.Clear();
    // Pushing to the front twice restores the walk order: A, B, C becomes C, B, A in keep and A,
    // B, C again here. This happens before the events, whose own additions then join the list.
    while (keep.head.next != &keep.head) {
        CInstanceLink* link = keep.head.next;
        keep.Remove(link);
        g_CollisionCandidates.PushFront(link);
    }
    // Events may add pairs' instances to the list again; the array is read by index.
    for (int32_t i = 0; i < s_pairs.count; ++i) Collision_HandlePair(s_pairs.items[i]);
    if (g_RollbackSessionActive) HandleManagedPairs();
}

void Collision_HandlePair(const CollisionPair& pair)
{
    CInstance* a = pair.a;
    CInstance* b = pair.b;
    // The search compared boxes, and events of earlier pairs may have moved or deactivated either
    // instance since, so both conditions are checked now.
    if (!Collision_Instance(a, b, false)) return;
    if (((a->m_Instflags | b->m_Instflags) & INSTANCE_DEACTIVATED) != 0) return;
    b->QueueCollisionCheck();
    ResolvePair(a, b);
}

int32_t Collision_PairCount() { return s_pairs.count; }

// Marks both ends of each collision event and, when the set is needed, records the pair. An event
// key holds the event type in its upper 32 bits and the target object index in the lower 32.
void CreateColPairs()
{
    const int64_t start = Timing_GetTime();
    const bool needed = PairSetNeeded();
    int32_t counted = 0;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Get(i);
        if (object == nullptr) continue;
        bool seen = false;
        const auto* entries = object->m_events.Entries();
        for (int32_t k = 0; k < object->m_events.Capacity(); ++k) {
            if (!entries[k].IsUsed() || int32_t(entries[k].key >> 32) != EVENT_COLLISION) continue;
            object->m_flags |= OBJECTDEF_COLLISION_PAIR;
            // Counts an object once however many collision events it has.
            if (needed && !seen) ++counted;
            seen = true;
            const int32_t targetIndex = int32_t(uint32_t(entries[k].key));
            CObject* target = Object_Get(targetIndex);
            if (target == nullptr) continue;
            target->m_flags |= OBJECTDEF_COLLISION_PAIR;
            if (needed) s_colPairs.insert(PairKey(i, targetIndex));
        }
    }
    const int64_t elapsed = Timing_GetTime() - start;
    // The integer division drops what is below a millisecond: 1234567 microseconds print as 1.234
    // seconds.
    g_OutputConsole.Output("CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
                           double(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), Object_Count(), 0, counted, 0,
                           int32_t(s_colPairs.size()));
}

void ColPairs_Clear() { s_colPairs.clear(); }

bool ColPairs_Contains(int32_t a, int32_t b) { return s_colPairs.count(PairKey(a, b)) != 0; }

int32_t ColPairs_Count() { return int32_t(s_colPairs.size()); }

std::vector<int32_t> ColPairs_PartnersOf(int32_t object)
{
    std::vector<int32_t> partners;
    for (uint64_t key : s_colPairs) {
        // An object paired with itself, such as (5, 5), is listed once thanks to the else.
        const int32_t low = int32_t(uint32_t(key)), high = int32_t(uint32_t(key >> 32));
        if (low == object) partners.push_back(high);
        else if (high == object) partners.push_back(low);
    }
    return partners;
}
