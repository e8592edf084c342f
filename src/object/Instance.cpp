/*
 * Builds, changes, copies and tears down instances and keeps the lists that refer to them in step.
 * Assigning an object takes over its mask, depth, flags and sprite and joins its list at once,
 * while ChangeObject swaps the fields and leaves the list move to Instance_FlushObjectChanges.
 * Activation is split in the same way: the flag turns at once and the instance waits in
 * g_PendingActivations. INSTANCE_OBJECT_CHANGE_PENDING decides which object's list an instance is
 * taken from, so it has to change together with m_pendingOldObject and the lists. Setters that
 * alter the shape only mark the bounding box dirty.
 */
#include "object/Instance.h"

#include "animation/Skeleton_Instance.h"

#include <cmath>

#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "collision/Collision_Main.h"
#include "code/Code_Clone.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "physics/Physics_Main.h"
#include "platform/Hash.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "room/Room_Hooks.h"
#include "room/Room_Main.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"

CHash<CInstance>* g_InstanceIdMap = nullptr;
// Raised by InstanceIdMap_Insert and InstanceIdMap_Remove, even when a removal leaves the map as
// it was, so an unchanged value means that neither has run since.
uint64_t g_InstanceIdEpoch = 1;
InstanceArray g_PendingActivations = {nullptr, 0, 0};
InstanceArray g_DeferredObjectChanges = {nullptr, 0, 0};
bool g_ActiveListsChanged = false;
bool g_ActiveListsChangedForDraw = false;

namespace {

constexpr int32_t kInstanceIdBuckets = 512;

int64_t s_activationChanges = 0;

ZBObjectBase* s_instancePrototype = nullptr;

ZBObjectBase* Instance_GetPrototype()
{
    if (s_instancePrototype == nullptr) Prototype_KeepForGame(&s_instancePrototype, Prototype_New("[[Instance]]"));
    return s_instancePrototype;
}

int32_t InstanceArray_Find(const InstanceArray& array, const CInstance* instance)
{
    for (int32_t i = 0; i < array.count; ++i) {
        if (array.items[i] == instance) return i;
    }
    return -1;
}

// Appends unless present; the array doubles when full.
void InstanceArray_AddOnce(InstanceArray& array, CInstance* instance)
{
    if (InstanceArray_Find(array, instance) >= 0) return;
    if (array.count == array.capacity) {
        array.capacity = array.capacity == 0 ? 16 : array.capacity * 2;
        array.items = static_cast<CInstance**>(MEM_REALLOC(array.items, sizeof(CInstance*) * size_t(array.capacity)));
    }
    array.items[array.count++] = instance;
}

// Keeps the order of the others: the iterator reads these arrays in order.
void InstanceArray_Remove(InstanceArray& array, const CInstance* instance)
{
    const int32_t at = InstanceArray_Find(array, instance);
    if (at < 0) return;
    for (int32_t i = at + 1; i < array.count; ++i) array.items[i - 1] = array.items[i];
    --array.count;
}

float Clamp01(float value) { return value < 0 ? 0 : (value > 1 ? 1 : value); }

} // namespace

void InstanceArray_Clear(InstanceArray& array) { array.count = 0; }

void InstanceIdMap_Insert(CInstance* instance)
{
    if (g_InstanceIdMap == nullptr) g_InstanceIdMap = new CHash<CInstance>(kInstanceIdBuckets);
    g_InstanceIdMap->Insert(instance->i_id, instance);
    ++g_InstanceIdEpoch;
}

void InstanceIdMap_Remove(CInstance* instance)
{
    // The entry goes only if it names this very instance. CopyFrom gives a copy the same id: if A
    // is mapped under 100001 and its copy B dies, the look-up yields A, not B, and A stays
    // findable.
    if (g_InstanceIdMap != nullptr && g_InstanceIdMap->Find(instance->i_id) == instance)
        g_InstanceIdMap->Delete(instance->i_id, HASH_OWNERSHIP_NONE);
    ++g_InstanceIdEpoch;
}

int32_t Instance_IdOf(const ZBObjectBase* instance) { return static_cast<const CInstance*>(instance)->i_id; }

bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex)
{
    // The instance's own index is compared first, which also answers when m_object is null. After
    // ChangeObject the new index counts at once, although the instance is still in the old
    // object's lists.
    return instance->i_objectindex == objectIndex ||
           (instance->m_object != nullptr && Object_IsDescendantOf(instance->m_object, objectIndex));
}

CInstance* CInstance::FindById(int32_t id)
{
    if (id < 0 || g_InstanceIdMap == nullptr) return nullptr;
    return g_InstanceIdMap->Find(id);
}

// Takes the instance out of the run without destroying it. The destructor repeats these steps, so
// each has to bear being done twice; LeaveObjectLists does because it clears m_object.
void CInstance::DetachFromRun(CInstance* instance)
{
    Room_GetRunHooks().forgetInstance(instance);
    instance->RemoveFromCollision();
    instance->LeaveObjectLists();
}

// ---- construction and teardown ------------------------------------------------

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists)
    : ZBObjectBase(0, int32_t(VALUE_UNSET)),
      m_createPass(g_PassCounter),
      i_id(id),
      i_x(x),
      i_y(y),
      i_xstart(x),
      i_ystart(y),
      i_xprevious(x),
      i_yprevious(y)
{
    for (int32_t& alarm : timer) alarm = -1;
    // The links are reset before SetObjectIndex, which reaches MarkBBoxDirty and, for an object
    // that is not solid, may reach RemoveFromCollision.
    m_collisionLink.Reset();
    m_bboxDirtyLink.Reset();
    m_iterLink.Reset();
    SetObjectIndex(objectIndex, addToObjectLists);
    // The object's assignment touched none of these but the depth, mask and
    // sprite; the defaults are stated again so that they hold whatever it did.
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_id = id;
    i_imageindex = 0;
    i_imageWrapCarry = 0;
    i_imagespeed = 1;
    i_imagescalex = i_imagescaley = 1;
    i_imageangle = 0;
    i_imagealpha = 1;
    i_imageblend = 0xFFFFFF;
    i_direction = i_speed = i_friction = i_gravity = i_hspeed = i_vspeed = 0;
    i_gravitydir = 270;
    for (float& edge : i_bbox) edge = 0;
    m_layerId = -1;
    m_nMouseOver = 2;
    m_pendingOldObject = nullptr;
    RegisterAs(OBJECT_KIND_INSTANCE);
    m_prototype = Instance_GetPrototype();
}

CInstance::~CInstance()
{
    // An instance the collector frees may still be the one its id names
    // (one a restart let go): no look-up may find it afterwards.
    InstanceIdMap_Remove(this);
    Room_GetRunHooks().forgetInstance(this);
    ReleasePhysicsBody();
    delete pPath;
    pPath = nullptr;
    RemoveFromCollision();
    LeaveObjectLists();
    FreeSkeletons();
    m_sequenceOwner = nullptr;
    ObjectRegistry_Remove(this);
    RemoveFromCollision();
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // When the base class reports false, nothing more is pushed. The sequence owner has to be
    // pushed here, or the collector could free it while this instance still points at it.
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    GC_PushGrey(m_sequenceOwner, false, this);
    return true;
}

void CInstance::Free(bool keepMap)
{
    // The base class releases its part while the object is whole; after the delete neither this
    // method nor its caller may touch the instance.
    ZBObjectBase::Free(keepMap);
    delete this;
}

void CInstance::ThreadFree(bool keepMap, GCReleaseBatch* batch)
{
    ZBObjectBase::ThreadFree(keepMap, batch);
    delete this;
}

void CInstance::ReleaseWeakRefs()
{
    DetachFromRun(this);
    ReleasePhysicsBody();
    ZBObjectBase::ReleaseWeakRefs();
}

// ---- object, sprite and mask --------------------------------------------------

void CInstance::ReleasePhysicsBody()
{
    if (m_physicsObject == nullptr) return;
    // The body goes with its record, in the world that holds it.
    delete m_physicsObject;
    m_physicsObject = nullptr;
}

// While an object change is pending the instance is still in the old
// object's lists, not yet in the new one's.
void CInstance::LeaveObjectLists()
{
    // While a change from A to B is waiting, A's list holds this instance, so removing it from
    // m_object would miss it. Both pointers are null afterwards, and a second call does nothing.
    CObject* listed = (m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING) != 0 ? m_pendingOldObject : m_object;
    if (listed != nullptr) Object_RemoveInstance(listed, this);
    m_pendingOldObject = nullptr;
    m_object = nullptr;
}

void CInstance::SetBBoxDirty()
{
    m_Instflags |= INSTANCE_BBOX_DIRTY;
    MarkBBoxDirty();
}

void CInstance::SetSolid(bool solid)
{
    if (solid) {
        m_Instflags |= INSTANCE_SOLID;
        SetBBoxDirty();
        return;
    }
    m_Instflags &= ~INSTANCE_SOLID;
    // An instance that is not solid stays in the collision structure while something may look for
    // it: either everything is queried, or its object's flags name a collision pair or a query.
    const uint32_t objectFlags = m_object != nullptr ? m_object->m_flags : 0;
    if (!g_CollisionAllQueried && (objectFlags & (OBJECTDEF_COLLISION_PAIR | OBJECTDEF_COLLISION_QUERIED)) == 0) RemoveFromCollision();
}

void CInstance::TakeObjectFlags()
{
    const uint32_t flags = m_object->m_flags;
    SetSolid((flags & OBJECTDEF_SOLID) != 0);
    m_Instflags = (flags & OBJECTDEF_VISIBLE) != 0 ? (m_Instflags | INSTANCE_VISIBLE) : (m_Instflags & ~INSTANCE_VISIBLE);
    m_Instflags = (flags & OBJECTDEF_PERSISTENT) != 0 ? (m_Instflags | INSTANCE_PERSISTENT) : (m_Instflags & ~INSTANCE_PERSISTENT);
}

void CInstance::SetObjectIndex(int32_t index, bool addToObjectLists)
{
    i_objectindex = index;
    // Has to run before the pending flag is cleared, because that flag decides which object's list
    // the instance is taken from.
    LeaveObjectLists();
    // Assigned at once: a change still waiting for the flush is void.
    if ((m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING) != 0) {
        InstanceArray_Remove(g_DeferredObjectChanges, this);
        m_Instflags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    }
    if (index == -1) i_objectindex = 0;
    CObject* object = Object_Get(index);
    if (object == nullptr) return;
    m_object = object;
    if (addToObjectLists) Object_AddInstance(object, this);
    i_maskindex = object->m_maskIndex;
    i_depth = float(object->m_depth);
    TakeObjectFlags();
    SetSprite(object->m_spriteIndex);
    m_Instflags = (object->m_flags & OBJECTDEF_MANAGED) != 0 ? (m_Instflags | INSTANCE_MANAGED) : (m_Instflags & ~INSTANCE_MANAGED);
    SetBBoxDirty();
}

void CInstance::ChangeObject(int32_t index)
{
    // Unlike SetObjectIndex, this leaves the object lists and i_depth alone. For a change from A
    // to B to C before one flush, the flush removes the instance from A and adds it to C; it is
    // never listed under B.
    InstanceArray_AddOnce(g_DeferredObjectChanges, this);
    m_Instflags |= INSTANCE_OBJECT_CHANGE_PENDING;
    i_objectindex = index;
    // A second change within the step keeps the first old object: the
    // instance is still in that object's lists.
    if (m_pendingOldObject == nullptr) m_pendingOldObject = m_object;
    CObject* object = Object_Get(index);
    if (object == nullptr) {
        m_object = nullptr;
        return;
    }
    m_object = object;
    i_maskindex = object->m_maskIndex;
    TakeObjectFlags();
    SetSprite(object->m_spriteIndex);
    // The old body was shaped for the old object: the new object gets its own.
    RebuildPhysicsBody(g_RunRoom);
    SetBBoxDirty();
}

void Instance_FlushObjectChanges()
{
    for (int32_t i = 0; i < g_DeferredObjectChanges.count; ++i) {
        CInstance* instance = g_DeferredObjectChanges.items[i];
        // Each instance is in the array once, so it is moved once, however often it changed. The
        // flag is cleared last, when lists and m_object agree again.
        if (instance->m_pendingOldObject != nullptr) Object_RemoveInstance(instance->m_pendingOldObject, instance);
        instance->m_pendingOldObject = nullptr;
        if (instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
        instance->m_Instflags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    }
    InstanceArray_Clear(g_DeferredObjectChanges);
}

void Instance_ForgetDeferred(CInstance* instance)
{
    // Both arrays hold bare pointers: an instance that goes away while still listed would leave a
    // dangling one for the next pass.
    InstanceArray_Remove(g_PendingActivations, instance);
    InstanceArray_Remove(g_DeferredObjectChanges, instance);
}

void CInstance::SetSprite(int32_t index)
{
    // Setting the same sprite again must not restart its animation or throw away its skeleton.
    if (index == i_spriteindex) return;
    // -1 stops GetImageIndex from rescaling the frame by the ratio of two different sprites'
    // lengths.
    i_lastImageNumber = -1;
    i_spriteindex = index;
    delete m_skeletonAnim;
    m_skeletonAnim = nullptr;
    const CSprite* sprite = Sprite_Get(index);
    const int32_t frames = sprite != nullptr ? sprite->m_numb : 0;
    // A skeleton sprite plays from the moment it is set, not from its first draw.
    if (sprite != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON) GetSkeletonAnimation();
    // The frame is kept when the new sprite has it: with 5 frames, 4.9 stays and 5.0 goes back to
    // 0. A missing sprite counts as 0 frames, so the index is reset.
    if (int32_t(i_imageindex) >= frames) {
        const CKeyFrameStore<CSpriteFramesTrackKey>* frames = sprite != nullptr ? Sequence_SpriteFrames(sprite->m_sequence) : nullptr;
        if (frames != nullptr && frames->m_keyframeCount > 0) i_sequencePos = frames->At(0)->m_frame;
        i_imageindex = 0;
    }
    i_imageWrapCarry = 0;
    SetBBoxDirty();
}

void CInstance::SetMaskIndex(int32_t index)
{
    if (index == i_maskindex) return;
    m_Instflags |= INSTANCE_BBOX_DIRTY;
    i_maskindex = index;
    MarkBBoxDirty();
}

float CInstance::GetImageIndex()
{
    if (m_kind != OBJECT_KIND_INSTANCE) return 0;
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    // Without a valid skeleton state the index is returned as stored. Further down m_skeletonAnim
    // is used without a test, so true must mean that it exists.
    if (sprite == nullptr || !ValidateSkeletonAnimation()) return i_imageindex;
    const float n = sprite->m_kind == SPRITE_KIND_SKELETON ? m_skeletonAnim->GetAnimationLength(sprite, 0) : float(sprite->m_numb);
    if (n <= 0) return i_imageindex;
    // A new animation length keeps the place in the animation.
    if (i_lastImageNumber > 0 && i_lastImageNumber != n) {
        // From 10 frames to 20 the factor is 2 and index 5 becomes 10, still halfway. The
        // skeleton's frame is scaled by the same factor to stay in step.
        const float factor = n / i_lastImageNumber;
        i_imageindex *= factor;
        m_skeletonAnim->ScaleFrame(factor);
    }
    i_lastImageNumber = n;
    return i_imageindex;
}

float CInstance::GetImageNumber()
{
    const CSprite* sprite = Sprite_Get(i_spriteindex);
    if (sprite == nullptr) return 0;
    if (sprite->m_kind != SPRITE_KIND_SKELETON) return float(sprite->m_numb);
    const CSkeletonInstance* state = GetSkeletonAnimation();
    return state != nullptr ? state->GetAnimationLength(sprite, 0) : 0;
}

float CInstance::GetSkeletonFrame(bool consumeCarry)
{
    const CSprite* mask = Sprite_Get(i_maskindex);
    if (mask != nullptr && mask->m_collisionKind == SPRITE_COLLISION_SKELETON) return 0;
    float frame = i_imageindex;
    // The carry can be taken once: index 0.5 with a carry of 10 gives 10.5, and the next call
    // gives 0.5. A caller that only looks has to pass false, or the one that needs the carry
    // misses it.
    if (consumeCarry) {
        frame += i_imageWrapCarry;
        i_imageWrapCarry = 0;
    }
    return frame;
}

// ---- drawing transform --------------------------------------------------------

void CInstance::SetScaleOrAngle(float* field, float value)
{
    if (*field == value) return;
    *field = value;
    UpdateSimpleDrawFlag();
    SetBBoxDirty();
}

void CInstance::SetImageAngle(float angle)
{
    if (angle == i_imageangle) return;
    // NaN equals nothing, itself included, so it gets past the comparison above and has to be
    // stopped here, before it reaches the stored angle.
    if (std::isnan(angle)) {
        RaiseScriptError("Attempting to set image angle to NaN");
        return;
    }
    SetScaleOrAngle(&i_imageangle, angle);
}

void CInstance::SetImageXScale(float scale) { SetScaleOrAngle(&i_imagescalex, scale); }

void CInstance::SetImageYScale(float scale) { SetScaleOrAngle(&i_imagescaley, scale); }

void CInstance::UpdateSimpleDrawFlag()
{
    // The result also depends on blend and alpha, so code that writes those two has to call this
    // as well, or the flag goes stale.
    const bool simple = i_imagescalex == 1 && i_imagescaley == 1 && i_imageangle == 0 && i_imageblend == 0xFFFFFF && i_imagealpha == 1;
    m_Instflags = simple ? (m_Instflags | INSTANCE_SIMPLE_DRAW) : (m_Instflags & ~INSTANCE_SIMPLE_DRAW);
}

// ---- alarms -------------------------------------------------------------------

int32_t CInstance::GetAlarm(int32_t index) const
{
    // The unsigned comparison catches negative indices too: -1 becomes 4294967295 and fails it.
    return uint32_t(index) < uint32_t(INSTANCE_ALARM_COUNT) ? timer[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (uint32_t(index) < uint32_t(INSTANCE_ALARM_COUNT)) timer[index] = value;
}

// ---- activation ---------------------------------------------------------------

void CInstance::SetDeactivatedFlag(bool deactivated)
{
    const uint32_t before = m_Instflags;
    m_Instflags = deactivated ? (m_Instflags | INSTANCE_DEACTIVATED) : (m_Instflags & ~INSTANCE_DEACTIVATED);
    if (m_Instflags == before) return;
    g_ActiveListsChanged = g_ActiveListsChangedForDraw = true;
    ++s_activationChanges;
}

int64_t Instance_ActivationChanges() { return s_activationChanges; }

void CInstance::Deactivate()
{
    // An instance already on the inactive list needs no move. One turned off and on again before
    // the lists are settled stays in g_PendingActivations with its flag clear, so an entry there
    // does not prove that a move is due.
    if ((m_Instflags & INSTANCE_ON_INACTIVE_LIST) == 0) InstanceArray_AddOnce(g_PendingActivations, this);
    SetDeactivatedFlag(true);
}

void CInstance::Activate()
{
    if ((m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0) InstanceArray_AddOnce(g_PendingActivations, this);
    // Tested before the flag is cleared below; only an instance that was off has its box marked.
    if ((m_Instflags & INSTANCE_DEACTIVATED) != 0) MarkBBoxDirty();
    SetDeactivatedFlag(false);
}

// Turns the flag without queuing the instance in g_PendingActivations, so the caller has to see to
// the lists itself.
void CInstance::SetDeactivated(bool deactivated)
{
    if (!deactivated && (m_Instflags & INSTANCE_DEACTIVATED) != 0) MarkBBoxDirty();
    SetDeactivatedFlag(deactivated);
}

// ---- copying ------------------------------------------------------------------

void CInstance::DeleteMembers()
{
    if (m_members == nullptr) return;
    // The slots stay in the map; each value is released and then set to unset, so that no freed
    // value can be read or released again.
    for (int32_t i = 0; i < m_members->Capacity(); ++i) {
        SlotMap::Element& entry = m_members->Entries()[i];
        if (!entry.IsUsed()) continue;
        Value_Free(entry.value);
        Value_InitUnset(entry.value);
    }
}

void CInstance::CopyPathTimeline(const SInstancePathTimeline& source)
{
    SetPathIndex(source.i_pathindex);
    SetPathPosition(source.i_pathposition);
    SetPathSpeed(source.i_pathspeed);
    SetPathScale(source.i_pathscale);
    SetPathOrientation(source.i_pathorientation);
    SetPathEndAction(source.i_pathend);
    SetPathXStart(source.i_pathxstart);
    SetPathYStart(source.i_pathystart);
    pPath->i_pathpositionprevious = source.i_pathpositionprevious;
    SetTimelineIndex(source.i_timelineindex);
    SetTimelinePrevPosition(source.i_timelineprevposition);
    SetTimelinePosition(source.i_timelineposition);
    SetTimelineSpeed(source.i_timelinespeed);
}

void CInstance::CopyFrom(const CInstance* source, bool addToObjectLists)
{
    // Whatever object change was waiting is void: the object is the source's.
    if ((m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING) != 0) InstanceArray_Remove(g_DeferredObjectChanges, this);
    // The pending flag must still be set here, since it tells LeaveObjectLists to use the old
    // object; it goes when the flag word is copied below.
    LeaveObjectLists();
    i_lastImageNumber = -1;
    // The id is taken over but the id map is not touched: look-ups go on finding the instance that
    // was mapped before.
    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    i_sequencePos = source->i_sequencePos;
    i_lastSequencePos = source->i_lastSequencePos;
    i_sequenceDir = source->i_sequenceDir;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imageWrapCarry = source->i_imageWrapCarry;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;
    // SetBBoxDirty also calls MarkBBoxDirty, which copying the flag word further down would not
    // do.
    if ((source->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) SetBBoxDirty();
    else m_Instflags &= ~INSTANCE_BBOX_DIRTY;
    for (int32_t edge = 0; edge < 4; ++edge) i_bbox[edge] = source->i_bbox[edge];
    i_objectindex = source->i_objectindex;
    m_object = source->m_object;
    if (addToObjectLists && m_object != nullptr) Object_AddInstance(m_object, this);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) timer[i] = source->timer[i];
    if (source->m_members != nullptr) {
        DeleteMembers();
        Instance_CloneVariables(this, source, 1, RValuePool_Alloc);
    }
    // The whole word but the pending object change: this instance is on no
    // deferred list, and its object lists were settled above.
    m_Instflags = source->m_Instflags & ~INSTANCE_OBJECT_CHANGE_PENDING;
    if (source->pPath != nullptr) CopyPathTimeline(*source->pPath);
    m_creationCode = source->m_creationCode;
    m_preCreationCode = source->m_preCreationCode;
    CopySkeletonsFrom(*source);
    m_layerId = source->m_layerId;
}

// ---- path and time line -------------------------------------------------------

SInstancePathTimeline* CInstance::Path()
{
    // Made by the first setter call, so an instance that never uses a path or time line has none,
    // and readers have to expect null. The destructor deletes it.
    if (pPath == nullptr) pPath = new SInstancePathTimeline();
    return pPath;
}

void CInstance::SetPathIndex(int32_t value) { Path()->i_pathindex = value; }
// Held to the range 0 to 1: 1.3 is stored as 1 and -0.2 as 0.
void CInstance::SetPathPosition(float value) { Path()->i_pathposition = Clamp01(value); }
void CInstance::SetPathPositionPrevious(float value) { Path()->i_pathpositionprevious = Clamp01(value); }
void CInstance::SetPathSpeed(float value) { Path()->i_pathspeed = value; }
void CInstance::SetPathScale(float value) { Path()->i_pathscale = value; }
void CInstance::SetPathOrientation(float value) { Path()->i_pathorientation = value; }
void CInstance::SetPathEndAction(int32_t value) { Path()->i_pathend = value; }
void CInstance::SetPathXStart(float value) { Path()->i_pathxstart = value; }
void CInstance::SetPathYStart(float value) { Path()->i_pathystart = value; }
void CInstance::SetTimelineIndex(int32_t value) { Path()->i_timelineindex = value; }
void CInstance::SetTimelinePrevPosition(float value) { Path()->i_timelineprevposition = value; }
// Stored as given, unlike a path position, which is clamped.
void CInstance::SetTimelinePosition(float value) { Path()->i_timelineposition = value; }
void CInstance::SetTimelineSpeed(float value) { Path()->i_timelinespeed = value; }
