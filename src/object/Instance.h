// CInstance: a running instance of an object definition, a script object of
// kind 1 whose built-in variables live in the fixed fields below and whose
// member map holds the variables scripts create.
//
// Invariants:
//   - m_object is null or the definition whose lists hold the instance,
//     except while flag INSTANCE_OBJECT_CHANGE_PENDING is set: then the
//     instance is on the deferred object-change list, still in the lists of
//     m_pendingOldObject (when set), and joins m_object's at the flush;
//   - setters never recompute the box: they set INSTANCE_BBOX_DIRTY and call
//     MarkBBoxDirty, and the collision code recomputes later;
//   - an instance is on the pending-activation set at most once, and on the
//     deferred object-change list at most once;
//   - main thread only, except the collector's Mark and ThreadFree.
#pragma once

#include <cstdint>

#include "code/ObjectBase.h"

class CObject;
class CCode;
class CPhysicsObject;
class CSkeletonInstance;
class CSprite;
class CRoom;
class IBuffer;

// Flags of m_Instflags.
inline constexpr uint32_t INSTANCE_DESTROYED = 0x1;
inline constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
inline constexpr uint32_t INSTANCE_CREATED = 0x4; // the create event has run
inline constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
inline constexpr uint32_t INSTANCE_VISIBLE = 0x10;
inline constexpr uint32_t INSTANCE_SOLID = 0x20;
inline constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
inline constexpr uint32_t INSTANCE_DESTROY_RUN = 0x80;
inline constexpr uint32_t INSTANCE_CARRIED_OVER = 0x100;
inline constexpr uint32_t INSTANCE_PRECISE = 0x200;
inline constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
inline constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
inline constexpr uint32_t INSTANCE_TIMELINE_LOOP = 0x1000;
inline constexpr uint32_t INSTANCE_WAS_OUTSIDE = 0x2000;
inline constexpr uint32_t INSTANCE_SIMPLE_DRAW = 0x4000;
inline constexpr uint32_t INSTANCE_IN_COLLISION_TREE = 0x8000;
inline constexpr uint32_t INSTANCE_SEQUENCE_CREATED = 0x10000;
inline constexpr uint32_t INSTANCE_SEQUENCE_DRIVEN = 0x20000; // with 0x800000
inline constexpr uint32_t INSTANCE_OBJECT_CHANGE_PENDING = 0x40000;
inline constexpr uint32_t INSTANCE_ON_INACTIVE_LIST = 0x80000;
inline constexpr uint32_t INSTANCE_DESTROY_QUEUED = 0x100000;
inline constexpr uint32_t INSTANCE_MANAGED = 0x200000;
inline constexpr uint32_t INSTANCE_QUEUED_DESTROY_EVENTS = 0x400000;
inline constexpr uint32_t INSTANCE_SEQUENCE_DRIVEN_2 = 0x800000;
inline constexpr uint32_t INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000;
inline constexpr uint32_t INSTANCE_SECOND_TREE = 0x2000000;
inline constexpr uint32_t INSTANCE_UI_LAYER = 0x4000000;
// What passes and queries skip: destroyed, deactivated, queued for destruction.
inline constexpr uint32_t INSTANCE_INACTIVE_MASK = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_QUEUED;

inline constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// The edges of i_bbox, in room coordinates.
enum InstanceBoxEdge : int32_t { BBOX_LEFT = 0, BBOX_TOP = 1, BBOX_RIGHT = 2, BBOX_BOTTOM = 3 };

// Path and time-line state, made by the first write of any field.
struct SInstancePathTimeline {
    int32_t i_pathindex = -1;
    float i_pathposition = 0;
    float i_pathpositionprevious = 0;
    float i_pathspeed = 0;
    float i_pathscale = 0;
    float i_pathorientation = 0;
    int32_t i_pathend = 0;
    float i_pathxstart = 0;
    float i_pathystart = 0;
    int32_t i_timelineindex = -1;
    float i_timelineprevposition = 0;
    float i_timelineposition = 0;
    float i_timelinespeed = 1;
};

struct CInstanceLinkList;

// An instance's mask box turned by its image angle: corners in the order
// top-left, top-right, bottom-right, bottom-left of the unturned box. The
// tests are separating-axis tests where touching projections overlap.
struct RotatedBox {
    struct Corner {
        float x;
        float y;
    };
    Corner corners[4];

    bool IntersectsBox(const RotatedBox& other) const;
    // Scales the box in place: the ellipse becomes a circle of radius |ry|.
    bool IntersectsEllipse(float cx, float cy, float rx, float ry);
    bool IntersectsLine(float x1, float y1, float x2, float y2) const;
    bool ContainsPoint(float x, float y) const;
};

// Membership of one of the instance lists of the collision code; an unlinked
// link points at itself and has no list.
struct CInstanceLink {
    CInstanceLink* next;
    CInstanceLink* previous;
    CInstanceLinkList* list;

    void Reset()
    {
        next = previous = this;
        list = nullptr;
    }
    bool IsLinked() const { return list != nullptr; }
};

class CInstance : public ZBObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;
    void ReleaseWeakRefs() override;

    // The instance with that id in g_InstanceIdMap; null for a negative id.
    static CInstance* FindById(int32_t id);
    // The room gives the instance up: forgotten by the step loop, out of the
    // collision structures and its object's lists.
    static void DetachFromRun(CInstance* instance);

    void SetObjectIndex(int32_t index, bool addToObjectLists);
    // A new definition at once; the move between object lists waits for the
    // flush (Instance_FlushObjectChanges).
    void ChangeObject(int32_t index);
    void SetSprite(int32_t index);
    void SetMaskIndex(int32_t index);
    float GetImageIndex();
    float GetImageNumber();
    float GetSkeletonFrame(bool consumeCarry);
    // Skeleton states, made on demand (Instance_Skeleton.cpp). The sprite's
    // is kept while the sprite is a skeleton sprite; the mask's while the
    // mask is of skeleton collision kind and has the data it was made from.
    bool ValidateSkeletonAnimation();
    CSkeletonInstance* GetSkeletonAnimation();
    CSkeletonInstance* GetMaskSkeletonAnimation();
    CSkeletonInstance* GetCollisionSkeleton();
    bool UsesSkeletonMask();
    void FreeSkeletons();
    // Solid instances join the collision structures; a non-solid one leaves
    // them unless its object takes part in collision pairs or queries.
    void SetSolid(bool solid);
    void SetImageAngle(float angle);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void UpdateSimpleDrawFlag();
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    void Activate();
    void Deactivate();
    void SetDeactivated(bool deactivated);
    // Takes over source's state: its id, drawing, motion, box, object,
    // alarms, flags, path and time line, codes, skeleton states and layer,
    // and a copy of its variables at depth 1 (methods bound to source are
    // bound to this instance). Callers that keep their own id save and
    // restore i_id around it.
    void CopyFrom(const CInstance* source, bool addToObjectLists);

    // The collision code's side (src/collision).
    void MarkBBoxDirty();
    void QueueCollisionCheck();
    // Recomputes the box with the tree following and queues a check.
    void RefreshCollision();
    void RemoveFromCollision();

    // Path and time-line setters: each makes the record first when absent.
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value); // clamped to 0..1
    void SetPathPositionPrevious(float value); // clamped to 0..1
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetPathXStart(float value);
    void SetPathYStart(float value);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePrevPosition(float value);
    void SetTimelinePosition(float value);
    void SetTimelineSpeed(float value);

    // ---- motion (Instance_Motion.cpp) ----
    // Speed and direction and hspeed and vspeed describe one velocity; each
    // setter brings the other pair in step, snapping values within 1e-4 of
    // an integer, and marks the box.
    void SyncFromHVSpeed();
    void SyncFromSpeedDirection();
    void SetSpeed(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetDirection(float value);
    void SetPosition(float x, float y);
    void ApplyFrictionGravity();
    void AddMotion(float direction, float speed);
    void StartPath(int32_t pathIndex, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // True when an end of the path was reached with a path speed not 0.
    bool AdvancePath();

    // ---- boxes and collision tests (Instance_Collision.cpp) ----
    // i_bbox is current when INSTANCE_BBOX_DIRTY is clear.
    void EnsureBoundingBox(bool updateTree);
    void BuildRotatedBox(RotatedBox& out) const;
    // The sprite whose collision data the instance uses: the mask when set.
    CSprite* GetMaskSprite() const;
    bool CollisionPoint(float x, float y, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    // The ellipse inscribed in the rectangle.
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    // This instance's collision skeleton against other's skeleton, per-pixel mask or box.
    bool CollisionSkeletonInstance(CInstance* other, bool precise);
    // Moves the instance's entry in its collision tree (src/collision).
    void UpdateCollisionTree(const float* oldBox);
    void BuildPhysicsFixture(CRoom* room);
    // On entering a room: any old body goes, and a body is made when the
    // object uses physics.
    void RebuildPhysicsBody(CRoom* room);

    // ---- the buffer record (Instance_Buffer.cpp) ----
    void WriteToBuffer(IBuffer* buffer);
    // Into an instance made at (0, 0) with id 0 and no object lists.
    void ReadFromBuffer(IBuffer* buffer, bool relink);

    // The step's advance of the sprite animation; the animation-end event
    // fires on a wrap (Instance_Animation.cpp).
    void AdvanceAnimation();
    bool AdvanceSequenceAnimation(const CSprite* sprite);

    bool IsActive() const { return (m_Instflags & INSTANCE_INACTIVE_MASK) == 0; }

    int64_t m_createPass;
    CObject* m_object = nullptr;
    CPhysicsObject* m_physicsObject = nullptr;
    CSkeletonInstance* m_skeletonAnim = nullptr;
    CSkeletonInstance* m_maskSkeletonAnim = nullptr;
    ZBObjectBase* m_sequenceOwner = nullptr;
    uint32_t m_Instflags = INSTANCE_DRAWN_BY_SEQUENCE;
    int32_t i_id;
    int32_t i_objectindex = 0;
    int32_t i_spriteindex = 0;
    float i_sequencePos = 0;
    float i_lastSequencePos = 0;
    float i_sequenceDir = 1;
    float i_imageindex = 0;
    float i_imageWrapCarry = 0;
    float i_imagespeed = 1;
    float i_imagescalex = 1;
    float i_imagescaley = 1;
    float i_imageangle = 0;
    float i_imagealpha = 1;
    uint32_t i_imageblend = 0xFFFFFF;
    float i_x;
    float i_y;
    float i_xstart;
    float i_ystart;
    float i_xprevious;
    float i_yprevious;
    float i_direction = 0;
    float i_speed = 0;
    float i_friction = 0;
    float i_gravitydir = 270;
    float i_gravity = 0;
    float i_hspeed = 0;
    float i_vspeed = 0;
    float i_bbox[4] = {0, 0, 0, 0}; // left, top, right, bottom
    int32_t timer[INSTANCE_ALARM_COUNT];
    int64_t m_destroyFrame = -1; // the rollback frame a queued destruction was stamped with
    SInstancePathTimeline* pPath = nullptr;
    CCode* m_creationCode = nullptr;
    CCode* m_preCreationCode = nullptr;
    CObject* m_pendingOldObject = nullptr;
    int32_t m_layerId = -1;
    int32_t i_maskindex = -1;
    int16_t m_nMouseOver = 2;
    CInstance* m_roomNext = nullptr;
    CInstance* m_roomPrev = nullptr;
    CInstanceLink m_collisionLink;
    CInstanceLink m_bboxDirtyLink;
    CInstanceLink m_iterLink;
    float i_depth = 0;
    float i_lastImageNumber = -1;
    int32_t m_collisionStamp = -1;
    // The layer space whose tree holds the entry while INSTANCE_IN_COLLISION_TREE is set.
    int32_t m_treeSpace = 0;

private:
    SInstancePathTimeline* Path();
    void LeaveObjectLists();
    void ReleasePhysicsBody();
    void CopySkeletonsFrom(const CInstance& source);
    // Solidity, visibility and persistence from the definition.
    void TakeObjectFlags();
    void SetBBoxDirty();
    void SetScaleOrAngle(float* field, float value);
    void SetDeactivatedFlag(bool deactivated);
    void CopyPathTimeline(const SInstancePathTimeline& source);
    // Every own member deleted; the cells stay, unset, so that their
    // addresses stay valid.
    void DeleteMembers();
};

// Neither destroyed, deactivated nor queued for destruction: what passes
// and queries take.
inline bool Instance_IsLive(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_INACTIVE_MASK) == 0; }
// Neither destroyed nor queued for it: what an access by id reaches.
inline bool Instance_IsReachableById(const CInstance* instance)
{
    return (instance->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED)) == 0;
}
// Whether an instance is of the object or of one of its descendants.
bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex);

// Recomputes the box from the mask, scale, angle and position; raises the
// invalid-bound error for a NaN or infinite edge. With updateTree the
// collision tree follows the new box.
void Compute_BoundingBox(CInstance* instance, bool updateTree);
// Instance against instance; refreshBoxes recomputes out-of-date boxes first.
bool Collision_Instance(CInstance* self, CInstance* other, bool refreshBoxes);

// Instances by id; the room and the instance-creating code fill it.
template <typename T> class CHash;
extern CHash<CInstance>* g_InstanceIdMap;
void InstanceIdMap_Insert(CInstance* instance);
void InstanceIdMap_Remove(CInstance* instance);
// Moves on every insertion into the map and every removal from it (never 0),
// so that an instance found by id stays the one FindById answers, and alive,
// while it holds.
extern uint64_t g_InstanceIdEpoch;
// The id of an instance seen as a script object: the conversions' reader.
int32_t Instance_IdOf(const ZBObjectBase* instance);

// Deferred instance work, read by the target iterator and flushed after each
// step pass: the pending-activation set and the deferred object-change list,
// both in the order instances joined them.
struct InstanceArray {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};
extern InstanceArray g_PendingActivations;
extern InstanceArray g_DeferredObjectChanges;
// Set by every change of an instance's deactivated flag; the room rebuilds
// its active lists when it sees them.
extern bool g_ActiveListsChanged;
extern bool g_ActiveListsChangedForDraw;
// Changes of a deactivated flag so far: a list of instances by activation
// made before the last one is stale.
int64_t Instance_ActivationChanges();

// Each changed instance leaves its old object's lists and joins its new
// object's; the list is emptied.
void Instance_FlushObjectChanges();
// Forgets the instance in the pending set and the deferred list.
void Instance_ForgetDeferred(CInstance* instance);
void InstanceArray_Clear(InstanceArray& array);
