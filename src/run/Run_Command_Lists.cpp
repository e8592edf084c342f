// The cached instance lists by layer space, and activation.
#include <algorithm>

#include "collision/Collision_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"

namespace {

// One cached result and the key it was built for. It is reused only while stale is false and both
// the space and the activation counter match; stale starts true, so the first request builds.
struct CachedList {
    InstanceSpaceList list = {nullptr, 0, 0};
    int32_t space = -1;
    bool stale = true;
    int64_t activations = 0; // Instance_ActivationChanges when made
};
CachedList s_live;
CachedList s_deactivated;
int64_t s_builds = 0;

constexpr uint32_t kGone = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;

// Adds at the end and doubles full storage: 32, 64, 128 and so on. Growth can move items, so a
// pointer into the array must not be kept across a call.
void Append(InstanceSpaceList& list, CInstance* instance)
{
    if (list.count == list.capacity) {
        list.capacity = list.capacity == 0 ? 32 : list.capacity * 2;
        list.items = static_cast<CInstance**>(MEM_REALLOC(list.items, sizeof(CInstance*) * size_t(list.capacity)));
    }
    list.items[list.count++] = instance;
}

// True tells the caller to refill the list, which is already emptied and marked current here.
// Capacity is kept, so rebuilding reuses the storage.
bool Restart(CachedList& cache, int32_t space, bool force)
{
    // Sampled before collection: if the counter moves while the list is being filled, the next
    // request rebuilds.
    const int64_t activations = Instance_ActivationChanges();
    if (!force && !cache.stale && cache.space == space && cache.activations == activations) return false;
    cache.list.count = 0;
    cache.stale = false;
    cache.space = space;
    cache.activations = activations;
    ++s_builds;
    return true;
}

// Appends without clearing, so two room lists can be gathered into one result. The link is read
// after the visitor returns, so a visitor must leave m_roomNext intact.
template <typename Qualifies> void Collect(CachedList& cache, const CInstanceList& from, int32_t space, Qualifies qualifies,
                                           InstanceSpaceVisitor visitor)
{
    for (CInstance* instance = from.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if (!qualifies(instance) || !Collision_InSpace(instance, space)) continue;
        if (visitor != nullptr) visitor(instance, space);
        Append(cache.list, instance);
    }
}

// Compares the whole masked value, so an instance with another bit of the mask set as well does
// not qualify.
bool IsOnlyDeactivated(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_INACTIVE_MASK) == INSTANCE_DEACTIVATED; }
// Self or other may be a struct (room creation code) or the global object.
bool CanActivate(const CInstance* instance)
{
    // The kind is tested before the flags because only an instance is sure to have m_Instflags.
    return instance != nullptr && instance->m_kind == OBJECT_KIND_INSTANCE && (instance->m_Instflags & kGone) == 0;
}

// The object itself counts as a match; a null object gives false.
bool IsOrDescendsFrom(const CObject* object, int32_t index)
{
    for (; object != nullptr; object = object->m_parent) {
        if (object->m_index == index) return true;
    }
    return false;
}

struct Region {
    float left, top, right, bottom;
    bool inside;
};
// Carries the region to the activation visitor, whose signature has room only for an instance and
// a space.
Region s_region;

// The comparisons are strict, so touching or partly overlapping boxes are not outside. With a
// region right edge of 100, a box starting at 100 is in and one starting at 101 is out.
bool BoxOutside(CInstance* instance, const Region& r)
{
    instance->EnsureBoundingBox(true);
    const float* b = instance->i_bbox;
    return b[BBOX_TOP] > r.bottom || r.top > b[BBOX_BOTTOM] || b[BBOX_LEFT] > r.right || r.left > b[BBOX_RIGHT];
}

Region MakeRegion(float left, float top, float width, float height, bool inside) { return {left, top, left + width, top + height, inside}; }

} // namespace

void Instance_MarkSpaceListsStale() { s_live.stale = s_deactivated.stale = true; }

int64_t Instance_SpaceListBuilds() { return s_builds; }

const InstanceSpaceList& Instance_GetSpaceList(int32_t space)
{
    // Restart has emptied the list by the time the room is tested, so a rebuild without a room
    // returns an empty list.
    if (!Restart(s_live, space, false) || g_RunRoom == nullptr) return s_live.list;
    Collect(s_live, g_RunRoom->m_Active, space, Instance_IsLive, nullptr);
    // While activations are pending, an instance's flags can be ahead of the room list that links
    // it, so the other list is searched too.
    if (g_PendingActivations.count > 0) Collect(s_live, g_RunRoom->m_Deactive, space, Instance_IsLive, nullptr);
    return s_live.list;
}

const InstanceSpaceList& Instance_GetDeactivatedSpaceList(int32_t space, InstanceSpaceVisitor visitor)
{
    // A visitor forces the rebuild, since a cache hit would return without calling it.
    if (!Restart(s_deactivated, space, visitor != nullptr) || g_RunRoom == nullptr) return s_deactivated.list;
    if (g_PendingActivations.count > 0) Collect(s_deactivated, g_RunRoom->m_Active, space, IsOnlyDeactivated, visitor);
    Collect(s_deactivated, g_RunRoom->m_Deactive, space, IsOnlyDeactivated, visitor);
    return s_deactivated.list;
}

namespace {

void ActivateIfDeactivated(CInstance* instance)
{
    // Flags are read at visit time, so an instance activated or marked destroyed since the list
    // was gathered is skipped.
    if (CanActivate(instance) && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) instance->Activate();
}

// A copy: activation makes the cached list stale while it is walked.
template <typename Visit> void ForEachCopied(const InstanceSpaceList& list, Visit visit)
{
    const int32_t count = list.count;
    // At least one slot is requested, so an empty list never asks for zero bytes.
    auto** items = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * size_t(std::max(count, 1))));
    std::copy(list.items, list.items + count, items);
    for (int32_t i = 0; i < count; ++i) visit(items[i]);
    MEM_FREE(items);
}

void Instance_ActivateRegionVisitor(CInstance* instance, int32_t)
{
    bool outside;
    if (instance->GetMaskSprite() != nullptr) {
        outside = BoxOutside(instance, s_region);
    } else {
        // Without a mask sprite the position alone is tested, and a point on the edge counts as
        // within.
        outside = instance->i_y > s_region.bottom || s_region.top > instance->i_y || instance->i_x > s_region.right || instance->i_x < s_region.left;
    }
    // With inside true, instances that are not outside are activated; with inside false, those
    // wholly outside are.
    if (outside != s_region.inside) ActivateIfDeactivated(instance);
}

} // namespace

// Self and other are activated whatever their space. Targets from TARGET_INSTANCE_ID_BASE up are
// instance ids, also without a space test; the rest are object indices, which include descendants.
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target, int32_t space)
{
    switch (target) {
    case TARGET_SELF:
        if (CanActivate(self)) self->Activate();
        return;
    case TARGET_OTHER:
        if (CanActivate(other)) other->Activate();
        return;
    case TARGET_ALL: ForEachCopied(Instance_GetDeactivatedSpaceList(space, nullptr), ActivateIfDeactivated); return;
    default: break;
    }
    if (target >= TARGET_INSTANCE_ID_BASE) return ActivateIfDeactivated(CInstance::FindById(target));
    ForEachCopied(Instance_GetDeactivatedSpaceList(space, nullptr), [target](CInstance* instance) {
        if (IsOrDescendsFrom(instance->m_object, target)) ActivateIfDeactivated(instance);
    });
}

bool Instance_AnyLive(CInstance* self, CInstance* other, int32_t target)
{
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, self, other, false);
    for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
        if (Instance_IsLive(instance)) return true;
    }
    return false;
}

// ---- the activation commands ------------------------------------------------------------

void Command_DeactivateAll(CInstance* self, bool notSelf, int32_t space)
{
    ForEachCopied(Instance_GetSpaceList(space), [](CInstance* instance) { instance->Deactivate(); });
    // Must follow the loop, which may have deactivated self along with the others.
    if (notSelf && CanActivate(self)) self->Activate();
}

void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target, int32_t space)
{
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, self, other, false);
    for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
        if (Instance_IsLive(instance) && Collision_InSpace(instance, space)) instance->Deactivate();
    }
}

void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside, bool notSelf, int32_t space)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    const Region region = MakeRegion(left, top, width, height, inside);
    const auto visit = [&](const CInstanceList& list) {
        for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_roomNext) {
            if (!Instance_IsLive(instance) || !Collision_InSpace(instance, space)) continue;
            // Same selection as in region activation: with inside true, an overlapping box gives
            // false != true and is deactivated.
            if (BoxOutside(instance, region) != inside) instance->Deactivate();
        }
    };
    visit(room->m_Active);
    if (g_PendingActivations.count > 0) visit(room->m_Deactive);
    // The flag test leaves self alone if it is still active.
    if (notSelf && self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE && CanActivate(self) &&
        (self->m_Instflags & INSTANCE_DEACTIVATED) != 0)
        self->Activate();
    s_live.stale = true;
}

void Command_ActivateAll(int32_t space) { ForEachCopied(Instance_GetDeactivatedSpaceList(space, nullptr), ActivateIfDeactivated); }

void Command_ActivateRegion(float left, float top, float width, float height, bool inside, int32_t space)
{
    // Must be set before the request below, because the visitor reads it during the build.
    s_region = MakeRegion(left, top, width, height, inside);
    // The visitor activates while the list is built; the list is not read afterwards.
    Instance_GetDeactivatedSpaceList(space, Instance_ActivateRegionVisitor);
}
