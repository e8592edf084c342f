// The command layer of the collision queries and placement tests: which
// instances of a target a shape meets, by tree or by list, and the stepping
// moves built on the placement tests.
#include <algorithm>
#include <cmath>

#include "code/Code_Error.h"
#include "base/MathConstants.h"
#include "code/Code_Value.h"
#include "collision/Collision_Main.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kTargetAll = -3;
// Divides the targets: values from here up are instance ids, smaller ones that are not negative
// are object indexes.
constexpr int32_t kFirstInstanceId = 100000;
constexpr float kFarAway = 1000000.0f;
// A contact move without a distance limit takes this many steps of one unit, so it ends even when
// nothing is ever met.
constexpr int32_t kUnboundedSteps = 1000;
// At 10 degrees a probe this covers 350 degrees, one step short of coming back to the starting
// angle.
constexpr int32_t kBounceProbes = 35;

bool IsInstanceObject(const ZBObjectBase* object) { return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE; }

// Who may be a hit besides the shape test: the target, self when excluded,
// and the layer space (COLLISION_ALL_SPACES: any).
struct Candidates {
    CInstance* self;
    int32_t target;
    bool notSelf;
    int32_t space;

    // Called before the shape test, so the cheap conditions drop most of the work. Self is
    // compared by pointer and matters only when notSelf is set.
    bool Admits(const CInstance* c) const
    {
        if (!Instance_IsLive(c)) return false;
        if (notSelf && c == self) return false;
        return Collision_InSpace(c, space);
    }
    // The tree holds every object's instances: the target filters them.
    bool MatchesTarget(const CInstance* c) const
    {
        if (target == kTargetAll) return true;
        if (target >= kFirstInstanceId) return c->i_id == target;
        // The object's own index is tried first, then its ancestors, so a query for a parent
        // object also accepts the instances of its children.
        return c->m_object != nullptr && (c->m_object->m_index == target || Object_IsDescendantOf(c->m_object, target));
    }
};

// Records the hit; true when the query should stop.
bool Take(CInstance* instance, CollisionHitList* list, CInstance** first)
{
    // Without a list the first hit is the whole answer and ends the query. With a list the query
    // goes on, and *first stays null.
    if (list == nullptr) {
        *first = instance;
        return true;
    }
    // The -1 fills the tilemap place of the hit. Collision_FillResultList tells the two kinds
    // apart by whether the instance pointer is null.
    list->hits.push_back({instance, -1});
    return false;
}

// The walk form: -3 walks the room's active list from the oldest, an id
// looks the instance up, an object walks its instances and its descendants'.
template <typename Test> CInstance* WalkTarget(const Candidates& who, Test test, CollisionHitList* list)
{
    CInstance* first = nullptr;
    // The order matters: admission, then the costlier shape test, then Take, so only a real hit is
    // recorded. The chain is true just when the walk should stop.
    auto visit = [&](CInstance* c) { return who.Admits(c) && test(c) && Take(c, list, &first); };
    if (who.target == kTargetAll) {
        if (g_RunRoom == nullptr) return nullptr;
        for (CInstance* c = g_RunRoom->m_Active.m_first; c != nullptr; c = c->m_roomNext) {
            if (visit(c)) break;
        }
    } else if (who.target >= kFirstInstanceId) {
        if (CInstance* c = CInstance::FindById(who.target)) visit(c);
    } else if (CObject* object = Object_Get(who.target)) {
        // The recursive list already includes the descendants' instances, so MatchesTarget is not
        // needed in this form.
        for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next) {
            if (node->value != nullptr && visit(node->value)) break;
        }
    }
    return first;
}

// Carries a query through the untyped context pointer of the tree search. It points at locals of
// the calling query, so it must not outlive that call.
template <typename Test> struct TreeVisit {
    const Candidates* who;
    Test* test;
    CollisionHitList* list;
    CInstance* first;
};

template <typename Test> bool VisitCandidate(CInstance* c, void* context)
{
    auto* visit = static_cast<TreeVisit<Test>*>(context);
    // True means go on here, the opposite of the visit in WalkTarget. The kind is checked first
    // because the other tests read instance fields.
    if (!IsInstanceObject(c) || !visit->who->Admits(c) || !visit->who->MatchesTarget(c)) return true;
    if (!(*visit->test)(c)) return true;
    return !Take(c, visit->list, &visit->first);
}

// The trees a space names: one, or all three.
template <typename Each> void ForEachTree(int32_t space, Each each)
{
    // The callback answers whether to go on, so a query without a hit list leaves the remaining
    // trees alone once one of them gives a hit.
    for (int32_t s = 0; s < COLLISION_SPACE_COUNT; ++s) {
        if (space == COLLISION_ALL_SPACES || space == s) {
            if (!each(Collision_GetTree(s))) return;
        }
    }
}

// The tree form over a box: every candidate whose entry meets the box
// (closed intervals). The dirty boxes are brought up to date first, except
// for a placement test, which did that before it moved self.
template <typename Test>
CInstance* SearchTrees(const Candidates& who, const float min[2], const float max[2], Test test, CollisionHitList* list, bool flush = true)
{
    if (flush) Collision_FlushDirtyBoxes();
    TreeVisit<Test> visit = {&who, &test, list, nullptr};
    // One visit serves every tree. With a hit list its first stays null, so each tree of the space
    // is searched and the hits collect in the one list.
    ForEachTree(who.space, [&](CInstanceRTree* tree) {
        tree->Search(min, max, VisitCandidate<Test>, &visit);
        return visit.first == nullptr;
    });
    return visit.first;
}

template <typename Test> CInstance* TreeOrWalk(const Candidates& who, const float min[2], const float max[2], Test test, CollisionHitList* list)
{
    CObject* object;
    switch (Collision_PrepareTarget(who.target, &object)) {
    case COLLISION_TARGET_TREE:
        return SearchTrees(who, min, max, test, list);
    case COLLISION_TARGET_WALK:
        return WalkTarget(who, test, list);
    // Reached for a target with nothing to hit, such as an object without instances.
    default:
        return nullptr;
    }
}

// Callers may give the corners in any order, while the tree search needs min to be no larger than
// max on both axes.
void OrderedBox(float x1, float y1, float x2, float y2, float min[2], float max[2])
{
    min[0] = std::min(x1, x2);
    min[1] = std::min(y1, y2);
    max[0] = std::max(x1, x2);
    max[1] = std::max(y1, y2);
}

void BoxOf(const CInstance* instance, float min[2], float max[2])
{
    OrderedBox(instance->i_bbox[BBOX_LEFT], instance->i_bbox[BBOX_TOP], instance->i_bbox[BBOX_RIGHT], instance->i_bbox[BBOX_BOTTOM], min, max);
}

// Puts an instance in the tree of its space, its box brought up to date.
void EnterTree(CInstance* instance)
{
    // An instance already in a tree, or carrying one of the skip flags, is left as it is; entering
    // it again would be wasted work.
    if ((instance->m_Instflags & (g_CollisionSkipFlags | INSTANCE_IN_COLLISION_TREE)) != 0) return;
    Compute_BoundingBox(instance, true);
}

int32_t PrepareAll()
{
    // The first query for all enters the instances; from then on this flag answers alone, and
    // Collision_PrepareTarget reads it to spare single objects the same work.
    if (g_CollisionAllQueried) return COLLISION_TARGET_TREE;
    g_CollisionAllQueried = true;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Get(i);
        // Objects already entered are passed over. One without instances is passed over too, and
        // is not marked as queried.
        if (object == nullptr || (object->m_flags & OBJECTDEF_COLLISION_QUERIED) != 0 || object->m_instances.Count() == 0) continue;
        object->m_flags |= OBJECTDEF_COLLISION_QUERIED;
        // Each object's own list is walked, not the recursive one: the loop reaches the
        // descendants by their own index, so they would otherwise be walked more than once.
        for (auto* node = object->m_instances.First(); node != nullptr; node = node->next) {
            if (node->value != nullptr && node->value->GetMaskSprite() != nullptr) EnterTree(node->value);
        }
    }
    return COLLISION_TARGET_TREE;
}

int32_t RootLevel(int32_t space) { return Collision_GetTree(space)->Root()->m_level; }

// The search of self's space with self's (moved) box.
template <typename Test> CInstance* SearchAroundSelf(CInstance* self, int32_t target, Test test, CollisionHitList* list)
{
    // The caller must have flushed the dirty boxes and then moved self, because this box is read
    // as it stands and the search does not flush. Self is always excluded, as it would otherwise
    // meet itself.
    float min[2], max[2];
    BoxOf(self, min, max);
    const Candidates who = {self, target, true, Collision_SpaceOfInstance(self)};
    return SearchTrees(who, min, max, test, list, false);
}

bool IsFree(CInstance* self, float x, float y, bool all)
{
    // With all set, every instance is an obstacle; without it, only the solid ones are.
    return all ? Command_PlaceEmpty(self, x, y, kTargetAll) : Command_PlaceFree(self, x, y);
}

// The space between two intervals on one axis: 0 to 10 and 14 to 20 are 4 apart. Intervals that
// touch or overlap give 0.
float BoxGap(float lowA, float highA, float lowB, float highB)
{
    if (highA < lowB) return lowB - highA;
    if (highB < lowA) return lowA - highB;
    return 0;
}

} // namespace

// ---- target preparation --------------------------------------------------------------

int32_t Collision_PrepareTarget(int32_t target, CObject** outObject)
{
    *outObject = nullptr;
    // An id is a direct lookup, so a tree search could gain nothing.
    if (target >= kFirstInstanceId) return COLLISION_TARGET_WALK;
    if (target == kTargetAll) return PrepareAll();
    CObject* object = Object_Get(target);
    *outObject = object;
    // Counted with the descendants, so a parent without instances of its own is still a target
    // when a child has some.
    if (object == nullptr || object->m_instancesRecursive.Count() == 0) return COLLISION_TARGET_NOTHING;
    // Managed objects are walked during a rollback session, whatever their number.
    if (g_RollbackSessionActive && (object->m_flags & OBJECTDEF_MANAGED) != 0) return COLLISION_TARGET_WALK;
    const int32_t count = object->m_instancesRecursive.Count();
    // For very few instances a plain walk costs less than going down the tree. With a root at
    // level 3, an object with 2 instances is walked, while one with 3 goes on to the tests below.
    if (count < RootLevel(0) || count < RootLevel(1)) return COLLISION_TARGET_WALK;
    // The instances were entered by an earlier query, so the tree can be used at once.
    if (g_CollisionAllQueried || (object->m_flags & (OBJECTDEF_COLLISION_QUERIED | OBJECTDEF_COLLISION_PAIR)) != 0) return COLLISION_TARGET_TREE;
    // The first tree query for this object marks it, then enters the instances that exist now, its
    // descendants' included.
    object->MarkCollisionTree();
    for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next) {
        if (node->value != nullptr) EnterTree(node->value);
    }
    return COLLISION_TARGET_TREE;
}

// ---- shape queries -----------------------------------------------------------------------

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notSelf, CollisionHitList* list)
{
    // Point queries walk the lists in every layer space and never prepare a tree.
    const Candidates who = {self, target, notSelf, COLLISION_ALL_SPACES};
    return WalkTarget(who, [&](CInstance* c) { return c->CollisionPoint(x, y, precise); }, list);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notSelf,
                                    CollisionHitList* list)
{
    const Candidates who = {self, target, notSelf, COLLISION_ALL_SPACES};
    return WalkTarget(who, [&](CInstance* c) { return c->CollisionEllipse(x1, y1, x2, y2, precise); }, list);
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t space, int32_t target, bool precise,
                                      bool notSelf, CollisionHitList* list)
{
    float min[2], max[2];
    // Only the box given to the tree is put in order; the shape test still gets the corners as the
    // caller passed them.
    OrderedBox(x1, y1, x2, y2, min, max);
    const Candidates who = {self, target, notSelf, space};
    return TreeOrWalk(who, min, max, [&](CInstance* c) { return c->CollisionRectangle(x1, y1, x2, y2, precise); }, list);
}

bool Collision_LineHitsBox(float x, float y, float dx, float dy, const float min[2], const float max[2])
{
    // The far edges are pushed out by one and then excluded: a box from 0 to 10 is still met at
    // 10.5 but no longer at 11.
    const float reachX = max[0] + 1, reachY = max[1] + 1;
    const float endX = x + dx, endY = y + dy;
    if (x >= reachX || endX < min[0]) return false;
    if (std::min(y, endY) >= reachY || std::max(y, endY) < min[1]) return false;
    float startY = y, stopY = endY;
    // An upright line has no slope to divide by, and its y range has already been tested above, so
    // it keeps its own ends.
    if (dx != 0) {
        // Cuts the line to the box's x range and keeps the y at each cut. The line from (0, 0)
        // over (20, 20) passes the range tests for the box (5, 0) to (10, 3), but is cut to y 5
        // and y 10. Both lie beyond 4, so it misses.
        if (x < min[0]) startY = y + (min[0] - x) * dy / dx;
        if (endX > max[0]) stopY = y + (max[0] - x) * dy / dx;
    }
    // A miss needs both cut ends on the same side; one above and one below means that the line
    // crosses the box.
    return !((startY < min[1] && stopY < min[1]) || (startY >= reachY && stopY >= reachY));
}

namespace {

struct LineWalk {
    float x, y, dx, dy;
};

// False when the visit stopped the walk.
template <typename Test> bool WalkLineNodes(const CInstanceRTree::Node* node, const LineWalk& line, TreeVisit<Test>& visit)
{
    for (int32_t i = 0; i < node->m_count; ++i) {
        const auto& branch = node->m_branch[i];
        // A branch whose box the line misses is dropped with everything below it, which is what
        // saves the work over a plain walk.
        if (!Collision_LineHitsBox(line.x, line.y, line.dx, line.dy, branch.rect.min, branch.rect.max)) continue;
        // In a leaf a branch holds an instance, elsewhere a child node. A stop is handed up
        // through every level of the recursion, so no further branch is tried.
        if (node->IsLeaf()) {
            if (!VisitCandidate<Test>(branch.data, &visit)) return false;
        } else if (!WalkLineNodes(branch.child, line, visit)) {
            return false;
        }
    }
    return true;
}

} // namespace

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t space, int32_t target, bool precise,
                                 bool notSelf, CollisionHitList* list)
{
    const Candidates who = {self, target, notSelf, space};
    auto test = [&](CInstance* c) { return c->CollisionLine(x1, y1, x2, y2, precise); };
    CObject* object;
    switch (Collision_PrepareTarget(target, &object)) {
    case COLLISION_TARGET_WALK:
        return WalkTarget(who, test, list);
    case COLLISION_TARGET_TREE: {
        Collision_FlushDirtyBoxes();
        // Collision_LineHitsBox needs dx to be 0 or more, so a line running left is turned round:
        // (9, 2) to (4, 5) starts at (4, 5) with dx 5 and dy -3. The shape test keeps the original
        // ends.
        const LineWalk line = x1 <= x2 ? LineWalk{x1, y1, x2 - x1, y2 - y1} : LineWalk{x2, y2, x1 - x2, y1 - y2};
        TreeVisit<decltype(test)> visit = {&who, &test, list, nullptr};
        ForEachTree(space, [&](CInstanceRTree* tree) {
            // This walk reads the nodes itself instead of calling Search, so it marks the tree as
            // busy for the length of the visit. A stopped walk also returns through here, so the
            // mark is cleared either way.
            tree->m_busy = true;
            WalkLineNodes(tree->Root(), line, visit);
            tree->m_busy = false;
            return visit.first == nullptr;
        });
        return visit.first;
    }
    default:
        return nullptr;
    }
}

void Collision_FillResultList(const CollisionHitList& hits, CDS_List* destination, float cx, float cy, bool ordered)
{
    struct Entry {
        float distance;
        CollisionHit hit;
    };
    std::vector<Entry> entries;
    for (const CollisionHit& hit : hits.hits) {
        float distance = 0;
        // Distances are worked out only for an ordered result; otherwise the hits keep the order
        // in which the query found them.
        if (ordered) {
            // A tilemap that can no longer be found is measured from (0, 0).
            float x = 0, y = 0;
            if (hit.instance != nullptr) {
                x = hit.instance->i_x;
                y = hit.instance->i_y;
            } else {
                CLayer* layer;
                const CLayerElement* element = Layer_FindElement(Layer_GetTargetRoom(), hit.tilemap, &layer);
                if (element != nullptr && element->m_type == ELEMENT_TILEMAP) {
                    x = static_cast<const CLayerTilemapElement*>(element)->m_x;
                    y = static_cast<const CLayerTilemapElement*>(element)->m_y;
                }
            }
            distance = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        }
        entries.push_back({distance, hit});
    }
    // Squared distances sort like real ones. The sort is not stable, so hits at equal distance may
    // come out in any order.
    if (ordered) std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    for (const Entry& entry : entries) {
        RValue value;
        if (entry.hit.instance != nullptr) {
            Value_AssignRef(&value, REFTYPE_INSTANCE, entry.hit.instance->i_id);
        } else {
            Value_AssignRef(&value, REFTYPE_TILEMAP, entry.hit.tilemap);
        }
        destination->Add(&value);
    }
}

// ---- placement tests ---------------------------------------------------------------------

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHitList* list)
{
    if (!Command_CheckSelfInstance(self) || g_RunRoom == nullptr) return nullptr;
    CObject* object;
    const int32_t form = Collision_PrepareTarget(target, &object);
    if (form == COLLISION_TARGET_NOTHING) return nullptr;
    // Preparing and flushing must come before the scope below: they bring the stored boxes up to
    // date, and self has to be at its real position for that.
    if (form == COLLISION_TARGET_TREE) Collision_FlushDirtyBoxes();
    // Holds self at (x, y) until the function returns, so both forms test the moved instance and
    // every return puts it back.
    const CPlacementScope placed(self, x, y);
    if (form == COLLISION_TARGET_TREE) {
        return SearchAroundSelf(self, target, [self](CInstance* c) { return Collision_Instance(c, self, false); }, list);
    }
    const Candidates who = {self, target, true, Collision_SpaceOfInstance(self)};
    return WalkTarget(who, [self](CInstance* c) { return Collision_Instance(c, self, true); }, list);
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y) { return Command_InstancePlace(self, x, y, target, nullptr) != nullptr; }

CInstance* Command_InstancePosition(float x, float y, int32_t space, int32_t target, CollisionHitList* list)
{
    // There is no self to leave out, so the calling instance can be among the hits.
    const Candidates who = {nullptr, target, false, space};
    return WalkTarget(who, [&](CInstance* c) { return c->CollisionPoint(x, y, true); }, list);
}

bool Command_PositionOccupied(float x, float y, int32_t space, int32_t target)
{
    return Command_InstancePosition(x, y, space, target, nullptr) != nullptr;
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    // For a self that is not an instance the answer is "not free", which makes a caller that steps
    // while free stop at once.
    if (!Command_CheckSelfInstance(self)) return false;
    // The solid flag is read first, so the costly mask test runs for solid instances only.
    auto solidHit = [self](CInstance* c) { return (c->m_Instflags & INSTANCE_SOLID) != 0 && Collision_Instance(c, self, g_RollbackSessionActive); };
    // During a rollback session the room's active list is walked instead of the trees, so no flush
    // is needed before self is moved.
    if (g_RollbackSessionActive) {
        const CPlacementScope placed(self, x, y);
        const Candidates who = {self, kTargetAll, true, Collision_SpaceOfInstance(self)};
        return WalkTarget(who, solidHit, nullptr) == nullptr;
    }
    Collision_FlushDirtyBoxes();
    const CPlacementScope placed(self, x, y);
    return SearchAroundSelf(self, kTargetAll, solidHit, nullptr) == nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    if (!Command_CheckSelfInstance(self)) return false;
    CObject* object;
    const int32_t form = Collision_PrepareTarget(target, &object);
    // With nothing that could be hit, every position is empty and self need not be moved at all.
    if (form == COLLISION_TARGET_NOTHING) return true;
    if (form == COLLISION_TARGET_TREE) {
        Collision_FlushDirtyBoxes();
        const CPlacementScope placed(self, x, y);
        return SearchAroundSelf(self, target, [self](CInstance* c) { return Collision_Instance(c, self, false); }, nullptr) == nullptr;
    }
    const CPlacementScope placed(self, x, y);
    const Candidates who = {self, target, true, Collision_SpaceOfInstance(self)};
    return WalkTarget(who, [self](CInstance* c) { return Collision_Instance(c, self, true); }, nullptr) == nullptr;
}

// ---- contact moves -----------------------------------------------------------------------

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all)
{
    if (!Command_CheckSelfInstance(self)) return;
    const float a = direction * kPiF / 180;
    // Screen y grows downwards, so the sine is negated: direction 90 gives (0, -1), one unit up.
    const float ux = std::cos(a), uy = -std::sin(a);
    // Self must start on a free place; when it already overlaps an obstacle it does not move.
    if (!IsFree(self, self->i_x, self->i_y, all)) return;
    // The distance is rounded to whole steps: 7.6 gives 8 and 0.4 gives none. Zero or a negative
    // distance means no limit of the caller's own.
    const int32_t steps = maxDistance <= 0 ? kUnboundedSteps : int32_t(std::rint(maxDistance));
    for (int32_t i = 0; i < steps; ++i) {
        const float nx = self->i_x + ux, ny = self->i_y + uy;
        // The next place is tested before self goes there, so self ends on the last free one, less
        // than a full step from contact.
        if (!IsFree(self, nx, ny, all)) return;
        self->SetPosition(nx, ny);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all)
{
    if (!Command_CheckSelfInstance(self)) return;
    const float a = direction * kPiF / 180;
    const float ux = std::cos(a), uy = -std::sin(a);
    // The reverse of a contact move: a self that is already free stays where it is.
    if (IsFree(self, self->i_x, self->i_y, all)) return;
    const int32_t steps = maxDistance <= 0 ? kUnboundedSteps : int32_t(std::rint(maxDistance));
    for (int32_t i = 0; i < steps; ++i) {
        // Here self moves first and is tested after. If no step comes free, it stays at the end of
        // the last one.
        self->SetPosition(self->i_x + ux, self->i_y + uy);
        if (IsFree(self, self->i_x, self->i_y, all)) return;
    }
}

namespace {

void BounceSimple(CInstance* self, bool all)
{
    const float h = self->i_hspeed, v = self->i_vspeed;
    const float x = self->i_x, y = self->i_y;
    // Each axis is probed alone and then both together, which shows which side was hit. With speed
    // (4, 3) and a wall to the right only, the first probe fails and the second does not, so the
    // speed becomes (-4, 3).
    const bool horizontalFree = IsFree(self, x + h, y, all);
    const bool verticalFree = IsFree(self, x, y + v, all);
    const bool diagonalFree = IsFree(self, x + h, y + v, all);
    if (!horizontalFree) {
        self->SetHSpeed(-h);
        if (!verticalFree) self->SetVSpeed(-v);
    } else if (verticalFree) {
        // Either axis alone is free but the two together are not: self is heading into a corner,
        // so it goes back the way it came.
        if (!diagonalFree) {
            self->SetHSpeed(-h);
            self->SetVSpeed(-v);
        }
    } else {
        self->SetVSpeed(-v);
    }
}

// Probes at the speed's distance, turning by step degrees at a time, until
// a free one; the last angle probed.
float ProbeUntilFree(CInstance* self, float r, float step, bool all, bool* contact, bool* firstFree)
{
    float angle = r;
    for (int32_t i = 0; i < kBounceProbes; ++i) {
        // The turn comes before the probe, so the starting angle itself is never tried: from 40
        // with a step of -10 the probes are 30, 20, 10 and so on.
        angle += step;
        const float a = angle * kPiF / 180;
        const bool free = IsFree(self, self->i_x + self->i_speed * std::cos(a), self->i_y - self->i_speed * std::sin(a), all);
        // Kept apart from contact, as the caller needs to know about the first probe alone.
        if (i == 0) *firstFree = free;
        if (free) break;
        *contact = true;
    }
    // When every probe is blocked this is the last angle tried, 350 degrees away from r.
    return angle;
}

void BounceAdvanced(CInstance* self, bool all, bool contact)
{
    // The direction is rounded to the nearest 10 degrees, so 47 is probed from 50.
    const float r = 10 * std::rint(self->i_direction / 10);
    bool ignored, firstCounterFree;
    // One run turns each way, and contact gathers the blocked probes of both. The two results are
    // the first free angles on either side of the obstacle.
    const float a = ProbeUntilFree(self, r, -10, all, &contact, &ignored);
    const float b = ProbeUntilFree(self, r, 10, all, &contact, &firstCounterFree);
    // Nothing was blocked and self did not have to be put back, so there is nothing to bounce off
    // and the direction stays.
    if (firstCounterFree && !contact) return;
    // Mirrors the direction between the two free angles. Moving at 270 onto a flat floor, with the
    // first free angles at 180 and 360, gives 180 + 360 + 180 - 270 = 450, which is straight up;
    // arriving at 300 gives 420, which is 60.
    self->SetDirection(a + b + 180 - r);
}

} // namespace

void Command_MoveBounce(CInstance* self, bool advanced, bool all)
{
    if (!Command_CheckSelfInstance(self)) return;
    bool contact = false;
    // Self already overlaps something, so it goes back to its previous position. The contact is
    // remembered, because the probes from there may all be free and the advanced bounce would
    // otherwise do nothing.
    if (!IsFree(self, self->i_x, self->i_y, all)) {
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        contact = true;
    }
    if (advanced) {
        BounceAdvanced(self, all, contact);
    } else {
        BounceSimple(self, all);
    }
}

float Instance_BoxDistance(CInstance* instance, CInstance* other)
{
    // Only the first instance is checked here; other must be a valid instance.
    if (instance == nullptr || instance == other || !Instance_IsLive(instance)) return kFarAway;
    // The stored boxes may be out of date after a move, so both are brought up to date before they
    // are read.
    instance->EnsureBoundingBox(true);
    other->EnsureBoundingBox(true);
    const float* a = instance->i_bbox;
    const float* b = other->i_bbox;
    const float gx = BoxGap(a[BBOX_LEFT], a[BBOX_RIGHT], b[BBOX_LEFT], b[BBOX_RIGHT]);
    const float gy = BoxGap(a[BBOX_TOP], a[BBOX_BOTTOM], b[BBOX_TOP], b[BBOX_BOTTOM]);
    // Gaps of 3 and 4 on the two axes give 5. Boxes that overlap on one axis are as far apart as
    // the gap on the other.
    return std::sqrt(gx * gx + gy * gy);
}

// ---- point commands ---------------------------------------------------------------------

namespace {

// Every active instance whose mask holds the point, oldest first; the next
// one is taken before each visit, so a visit may change or destroy it.
template <typename Visit> void ForEachAtPoint(float x, float y, Visit visit)
{
    if (g_RunRoom == nullptr) return;
    for (CInstance* c = g_RunRoom->m_Active.m_first; c != nullptr;) {
        CInstance* next = c->m_roomNext;
        // Liveness is tested when the walk reaches an instance, so what an earlier visit did to it
        // is taken into account.
        if (Instance_IsLive(c) && c->CollisionPoint(x, y, true)) visit(c);
        c = next;
    }
}

} // namespace

void Command_DestroyPosition(float x, float y)
{
    ForEachAtPoint(x, y, [](CInstance* c) { Instance_DestroyWithEvents(c); });
}

void Command_ChangePosition(float x, float y, int32_t object, bool performEvents)
{
    // A missing object raises its error once for each instance found at the point, and not at all
    // when there is none.
    ForEachAtPoint(x, y, [object, performEvents](CInstance* c) { Instance_ChangeObject(c, object, performEvents); });
}
