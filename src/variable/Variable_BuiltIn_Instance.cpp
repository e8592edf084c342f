// The instance group's own variables: fields of the instance given as self.
#include <cmath>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "collision/Collision_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"
#include "variable/Variable_BuiltIn_Accessors.h"

namespace {

// ---- field and flag access ---------------------------------------------------

bool GetFloat(CInstance* self, float CInstance::*field, RValue* out)
{
    // A self that is no instance reads as undefined rather than failing. The field is a float and
    // is only widened for the result, so a stored 0.1 reads back as about 0.10000000149.
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultReal(out, double(instance->*field));
}

// A bare store with no follow-up work, so it suits only fields from which nothing else is derived.
// Position, scales, angle, alpha and the four motion values have setters that do more. Without an
// instance the write is dropped and the result is still true, since no error was raised.
bool SetFloat(CInstance* self, float CInstance::*field, const RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) instance->*field = Variable_Float(value);
    return true;
}

// The result is a real 1 or 0, never the mask's own value, whichever bit the flag occupies.
bool GetFlag(CInstance* self, uint32_t flag, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultReal(out, (instance->m_Instflags & flag) != 0 ? 1.0 : 0.0);
}

// Touches only the bits of the given flag: flags 0101 with flag 0100 become 0001 when off and stay
// 0101 when on. The other flags share the same word, so a plain assignment would wipe them.
void StoreFlag(CInstance* instance, uint32_t flag, bool on)
{
    instance->m_Instflags = on ? (instance->m_Instflags | flag) : (instance->m_Instflags & ~flag);
}

// The caller has already turned the script value into a bool, so that conversion runs even when
// self is no instance, while SetFloat converts only once it has one.
bool SetFlag(CInstance* self, uint32_t flag, bool on)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) StoreFlag(instance, flag, on);
    return true;
}

// A sprite reference for sprite_index and mask_index: -1 (no sprite, what
// both read when unset) passes; any other index must name a sprite.
int32_t ReadSpriteRef(const RValue* value)
{
    // The single value is handed over as a list of arguments, at index 0. This first read serves
    // only to learn whether it is -1; the casts keep the low 32 bits, so 0xFFFFFFFF counts as -1
    // too.
    const bool none = int32_t(uint32_t(Arg_GetRefIndex(value, 0, REFTYPE_SPRITE, true))) == -1;
    // The second read gets the sprite table and its count to judge the index by, and the answer of
    // the first read to let -1 through.
    return Arg_GetRef(value, 0, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), none,
                      false);
}

// The sprite's measure times a scale, in float; 0 without a sprite.
bool GetSpriteMeasure(CInstance* self, int32_t CSprite::*measure, float CInstance::*scale, RValue* out)
{
    // The scale keeps its sign, so a width of 32 at scale -1.5 gives -48. The sprite is the one in
    // i_spriteindex; the mask sprite plays no part, even when one is set.
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    return Variable_ResultReal(out, sprite != nullptr ? double(float(sprite->*measure) * (instance->*scale)) : 0.0);
}

// ---- the path and time-line record ----------------------------------------------

bool GetPathFloat(CInstance* self, float SInstancePathTimeline::*field, float withoutRecord, RValue* out)
{
    // Reading never creates the record. When there is none, the caller's withoutRecord value
    // stands in: 0 for most path fields, 1 for the path scale, -1 for the time line's position and
    // speed.
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultReal(out, double(instance->pPath != nullptr ? instance->pPath->*field : withoutRecord));
}

// Each setter makes the record first when the instance has none.
bool SetPathFloat(CInstance* self, void (CInstance::*setter)(float), const RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) (instance->*setter)(Variable_Float(value));
    return true;
}

// The counterpart of SetPathFloat for setters that take a whole number: the path's end action and
// the time-line index.
bool SetPathInt(CInstance* self, void (CInstance::*setter)(int32_t), const RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) (instance->*setter)(Variable_FloatRounded(value));
    return true;
}

// Speed with direction and hspeed with vspeed describe one velocity in two forms: hspeed 3 and
// vspeed 4 is speed 5. A bare store of one value would leave the other form stale, so these four
// writes go through the instance's setters and not through SetFloat.
bool SetMotion(CInstance* self, void (CInstance::*setter)(float), const RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) (instance->*setter)(Variable_Float(value));
    return true;
}

// An out-of-date box is recomputed before its edge is read.
bool GetBBoxEdge(CInstance* self, int32_t edge, RValue* out)
{
    // The edge indexes i_bbox directly, without a range check, so callers must pass 0 to 3.
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // The box is a cache, and this flag marks it stale. Reading an edge can therefore change the
    // instance; code that reads i_bbox directly has to make the same test first.
    if ((instance->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    return Variable_ResultReal(out, double(instance->i_bbox[edge]));
}

// Alarms 0..11; any other index (ARRAY_INDEX_NONE too) is alarm 0.
int32_t AlarmIndex(int32_t arrayIndex) { return uint32_t(arrayIndex) < uint32_t(INSTANCE_ALARM_COUNT) ? arrayIndex : 0; }

} // namespace

// ---- position and motion -----------------------------------------------------------

bool GV_X(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_x, out); }
// Accessors share one signature so that they can be held as function pointers of one type. The
// unnamed int32_t is the array index, which only the alarm pair uses in this group.
bool GV_Y(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_y, out); }

bool SV_X(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    // SetPosition takes both coordinates, so the current y is passed back unchanged. Storing i_x
    // directly would not mark the cached bounding box as stale.
    if (instance != nullptr) instance->SetPosition(Variable_Float(value), instance->i_y);
    return true;
}

bool SV_Y(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    // The mirror of SV_X: x is passed back as it stands and only y is new.
    if (instance != nullptr) instance->SetPosition(instance->i_x, Variable_Float(value));
    return true;
}

bool GV_Xprevious(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_xprevious, out); }
// Changes the remembered position alone. The instance does not move and its bounding box stays
// valid, which is why a bare store is enough here and for the start position below.
bool SV_Xprevious(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_xprevious, value); }
bool GV_Yprevious(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_yprevious, out); }
bool SV_Yprevious(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_yprevious, value); }
bool GV_Xstart(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_xstart, out); }
bool SV_Xstart(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_xstart, value); }
bool GV_Ystart(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_ystart, out); }
bool SV_Ystart(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_ystart, value); }
bool GV_Hspeed(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_hspeed, out); }
bool GV_Vspeed(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_vspeed, out); }
bool GV_Direction(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_direction, out); }
bool GV_Speed(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_speed, out); }
bool SV_Hspeed(CInstance* self, int32_t, RValue* value) { return SetMotion(self, &CInstance::SetHSpeed, value); }
bool SV_Vspeed(CInstance* self, int32_t, RValue* value) { return SetMotion(self, &CInstance::SetVSpeed, value); }
bool SV_Direction(CInstance* self, int32_t, RValue* value) { return SetMotion(self, &CInstance::SetDirection, value); }
bool SV_Speed(CInstance* self, int32_t, RValue* value) { return SetMotion(self, &CInstance::SetSpeed, value); }
bool GV_Friction(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_friction, out); }
bool SV_Friction(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_friction, value); }
bool GV_Gravity(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_gravity, out); }
bool SV_Gravity(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_gravity, value); }
bool GV_GravityDirection(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_gravitydir, out); }
// No wrapping into 0..360 happens on this path: a written 450 reads back as 450.
bool SV_GravityDirection(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_gravitydir, value); }

// ---- identity and flags ----------------------------------------------------------------

bool GV_InCollisionTree(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_IN_COLLISION_TREE, out); }

bool GV_ObjectIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // The result is a reference that carries its kind, object here, and not a bare number as the
    // real-valued getters give.
    return Variable_ResultRef(out, REFTYPE_OBJECT, instance->i_objectindex);
}

// A plain struct (class "Object") has no id; nor has any other non-instance.
bool GV_Id(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    // The exception among these getters: without an instance the id reads as the real number -1,
    // not as undefined.
    if (instance == nullptr) return Variable_ResultReal(out, -1.0);
    return Variable_ResultRef(out, REFTYPE_INSTANCE, instance->i_id);
}

bool GV_Alarm(CInstance* self, int32_t arrayIndex, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // The index goes through an unsigned compare, so one test covers both ends: 11 stays 11, 12
    // becomes 0, and -1, which turns into 4294967295, becomes 0 as well.
    return Variable_ResultReal(out, double(instance->timer[AlarmIndex(arrayIndex)]));
}

bool SV_Alarm(CInstance* self, int32_t arrayIndex, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    // Uses the same index mapping as the getter, so a write to alarm 20 lands in alarm 0 and a
    // read of alarm 20 finds it there.
    if (instance != nullptr) instance->SetAlarm(AlarmIndex(arrayIndex), Variable_Truncated(value));
    return true;
}

bool GV_Solid(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_SOLID, out); }

// A solid instance is always tracked by the collision structures; one that
// stops being solid leaves them unless its object (or every object) is
// tracked anyway.
bool SV_Solid(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    // SetFlag would change the bit but leave the collision tracking as it was, so this flag has a
    // setter of its own.
    if (instance != nullptr) instance->SetSolid(Variable_NonZero(value));
    return true;
}

bool GV_Visible(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_VISIBLE, out); }
// Visible and persistent are plain bits, and nothing else is updated when they change. The truth
// test is Variable_NonZero here but Variable_AtLeastOne for the time-line flags; the two are not
// interchangeable.
bool SV_Visible(CInstance* self, int32_t, RValue* value) { return SetFlag(self, INSTANCE_VISIBLE, Variable_NonZero(value)); }
bool GV_Persistent(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_PERSISTENT, out); }
bool SV_Persistent(CInstance* self, int32_t, RValue* value) { return SetFlag(self, INSTANCE_PERSISTENT, Variable_NonZero(value)); }
// Read-only in this group, like in_collision_tree and in_sequence: none of them has an SV_
// partner.
bool GV_Managed(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_MANAGED, out); }

bool GV_CollisionSpace(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    const uint32_t flags = instance->m_Instflags;
    // The UI bit is tested first and wins: with both bits set the answer is 2, with only the
    // second-tree bit 1, with neither 0.
    return Variable_ResultReal(out, (flags & INSTANCE_UI_LAYER) != 0 ? 2.0 : ((flags & INSTANCE_SECOND_TREE) != 0 ? 1.0 : 0.0));
}

bool GV_Depth(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_depth, out); }

// The move to a layer of the new depth waits for the flush of deferred
// instance work, so that a step may change a depth many times for one move.
bool SV_Depth(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    // Refused before the value is converted, so the depth and the queue stay untouched. The false
    // return goes with the raised error; a missing instance above is a silent true.
    if ((instance->m_Instflags & INSTANCE_SECOND_TREE) != 0) {
        RaiseScriptError("Can't set depth on instance on ui layers");
        return false;
    }
    const float depth = Variable_Float(value);
    // Compared after conversion to float, in the precision of the field. Writing the depth it
    // already has, as a script may do every step, queues nothing.
    if (depth == instance->i_depth) return true;
    // Stored before queueing, because the queue is given only the instance and not the depth.
    // GV_Depth thus shows the new depth at once, while the layer changes only at the flush.
    instance->i_depth = depth;
    Room_QueueDepthChange(instance);
    return true;
}

// ---- bounding box ----------------------------------------------------------------------------

bool GV_BboxLeft(CInstance* self, int32_t, RValue* out) { return GetBBoxEdge(self, 0, out); }
// Edges are numbered left 0, top 1, right 2, bottom 3, in the order of i_bbox.
bool GV_BboxTop(CInstance* self, int32_t, RValue* out) { return GetBBoxEdge(self, 1, out); }
bool GV_BboxRight(CInstance* self, int32_t, RValue* out) { return GetBBoxEdge(self, 2, out); }
bool GV_BboxBottom(CInstance* self, int32_t, RValue* out) { return GetBBoxEdge(self, 3, out); }

// ---- sprite and image ---------------------------------------------------------------------

bool GV_SpriteIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultRef(out, REFTYPE_SPRITE, instance->i_spriteindex);
}

bool SV_SpriteIndex(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    // The reference is checked in ReadSpriteRef before SetSprite sees it. As it is an argument, a
    // self without an instance skips the check altogether.
    if (instance != nullptr) instance->SetSprite(ReadSpriteRef(value));
    return true;
}

bool GV_MaskIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // The instance's own mask setting, not the sprite in effect: with no mask set this is -1, even
    // if the instance has a sprite.
    return Variable_ResultRef(out, REFTYPE_SPRITE, instance->i_maskindex);
}

bool SV_MaskIndex(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) instance->SetMaskIndex(ReadSpriteRef(value));
    return true;
}

bool GV_ImageIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // Asks the instance rather than reading i_imageindex, so the answer need not equal the number
    // last written. For this reason the getter has no row in Variable_FloatFieldOf.
    return Variable_ResultReal(out, double(instance->GetImageIndex()));
}

// Not wrapped into the frame range here: the animation advance wraps it.
bool SV_ImageIndex(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    instance->i_imageindex = Variable_Float(value);
    // Frame and carry are written as a pair, here and in SV_ImageSingle, so that a carry left from
    // the earlier frame does not apply to the new one.
    instance->i_imageWrapCarry = 0;
    return true;
}

bool GV_ImageSingle(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // Derived from the speed, with no field of its own: at speed 0 and frame 3 it reads 3, at
    // speed 0.5 it reads -1. Setting image_speed to 0 alone is enough to make it report a frame.
    return Variable_ResultReal(out, instance->i_imagespeed != 0 ? -1.0 : double(instance->GetImageIndex()));
}

// A negative frame lets the animation run again; any other holds that frame.
bool SV_ImageSingle(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    if (Variable_Real(value) < 0) {
        // The speed from before the hold is not remembered. Speed 0.25, then image_single 2, then
        // image_single -1 ends at speed 1, still on frame 2 until the animation advances.
        instance->i_imagespeed = 1;
        return true;
    }
    instance->i_imageindex = Variable_Float(value);
    instance->i_imageWrapCarry = 0;
    instance->i_imagespeed = 0;
    return true;
}

bool GV_ImageNumber(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultReal(out, double(instance->GetImageNumber()));
}

// Scaled but not rotated: the angle does not enter, so a sprite 32 wide turned by 90 degrees still
// reads 32. The bbox variables are the ones to use for the extent in the room.
bool GV_SpriteWidth(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &CSprite::m_width, &CInstance::i_imagescalex, out);
}
bool GV_SpriteHeight(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &CSprite::m_height, &CInstance::i_imagescaley, out);
}
bool GV_SpriteXoffset(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &CSprite::m_xorigin, &CInstance::i_imagescalex, out);
}
bool GV_SpriteYoffset(CInstance* self, int32_t, RValue* out)
{
    return GetSpriteMeasure(self, &CSprite::m_yorigin, &CInstance::i_imagescaley, out);
}

bool GV_ImageXscale(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_imagescalex, out); }

bool SV_ImageXscale(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    // Read as a plain field but written through the instance, since the cached bounding box
    // depends on the scale and a bare store would not mark it stale.
    if (instance != nullptr) instance->SetImageXScale(Variable_Float(value));
    return true;
}

bool GV_ImageYscale(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_imagescaley, out); }

bool SV_ImageYscale(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance != nullptr) instance->SetImageYScale(Variable_Float(value));
    return true;
}

bool GV_ImageAngle(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_imageangle, out); }

// The instance refuses NaN with its own error.
bool SV_ImageAngle(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    const float angle = Variable_Float(value);
    instance->SetImageAngle(angle);
    // Must agree with the test inside SetImageAngle: the setter returns nothing, so the refusal is
    // worked out again here from the same float to report the failed write.
    return !std::isnan(angle);
}

bool GV_ImageAlpha(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_imagealpha, out); }

bool SV_ImageAlpha(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    instance->i_imagealpha = Variable_Float(value);
    // Has to follow the store: the call takes no argument, so it can judge only by what the
    // instance holds by then. SV_ImageBlend keeps the same order.
    instance->UpdateSimpleDrawFlag();
    return true;
}

bool GV_ImageBlend(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // A double holds any 32-bit whole number exactly, so a colour survives the trip through a real
    // unchanged.
    return Variable_ResultReal(out, double(instance->i_imageblend));
}

bool SV_ImageBlend(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    instance->i_imageblend = Arg_GetUInt32(value, 0);
    instance->UpdateSimpleDrawFlag();
    return true;
}

bool GV_ImageSpeed(CInstance* self, int32_t, RValue* out) { return GetFloat(self, &CInstance::i_imagespeed, out); }
// A speed of 0 written here also makes image_single report the current frame, as that getter looks
// only at this field.
bool SV_ImageSpeed(CInstance* self, int32_t, RValue* value) { return SetFloat(self, &CInstance::i_imagespeed, value); }

// ---- path and time line ----------------------------------------------------------------------

bool GV_PathIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // No record means no path, reported as a path reference of -1. The read does not make a
    // record.
    return Variable_ResultRef(out, REFTYPE_PATH, instance->pPath != nullptr ? instance->pPath->i_pathindex : -1);
}

bool GV_PathPosition(CInstance* self, int32_t, RValue* out)
{
    return GetPathFloat(self, &SInstancePathTimeline::i_pathposition, 0, out);
}
bool SV_PathPosition(CInstance* self, int32_t, RValue* value) { return SetPathFloat(self, &CInstance::SetPathPosition, value); }
bool GV_PathPositionprevious(CInstance* self, int32_t, RValue* out)
{
    return GetPathFloat(self, &SInstancePathTimeline::i_pathpositionprevious, 0, out);
}
bool SV_PathPositionprevious(CInstance* self, int32_t, RValue* value)
{
    return SetPathFloat(self, &CInstance::SetPathPositionPrevious, value);
}
bool GV_PathSpeed(CInstance* self, int32_t, RValue* out) { return GetPathFloat(self, &SInstancePathTimeline::i_pathspeed, 0, out); }
bool SV_PathSpeed(CInstance* self, int32_t, RValue* value) { return SetPathFloat(self, &CInstance::SetPathSpeed, value); }
// The fallback is 1, the scale that leaves a path at its own size; 0 would describe a path shrunk
// to a point.
bool GV_PathScale(CInstance* self, int32_t, RValue* out) { return GetPathFloat(self, &SInstancePathTimeline::i_pathscale, 1, out); }
bool SV_PathScale(CInstance* self, int32_t, RValue* value) { return SetPathFloat(self, &CInstance::SetPathScale, value); }
bool GV_PathOrientation(CInstance* self, int32_t, RValue* out)
{
    return GetPathFloat(self, &SInstancePathTimeline::i_pathorientation, 0, out);
}
bool SV_PathOrientation(CInstance* self, int32_t, RValue* value) { return SetPathFloat(self, &CInstance::SetPathOrientation, value); }

bool GV_PathEndaction(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // Written out because GetPathFloat accepts only float fields, and the end action is a whole
    // number.
    return Variable_ResultReal(out, instance->pPath != nullptr ? double(instance->pPath->i_pathend) : 0.0);
}
bool SV_PathEndaction(CInstance* self, int32_t, RValue* value) { return SetPathInt(self, &CInstance::SetPathEndAction, value); }

bool GV_TimelineIndex(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    return Variable_ResultRef(out, REFTYPE_TIMELINE, instance->pPath != nullptr ? instance->pPath->i_timelineindex : -1);
}
// The position and the running flag stay: a new time line continues there.
bool SV_TimelineIndex(CInstance* self, int32_t, RValue* value) { return SetPathInt(self, &CInstance::SetTimelineIndex, value); }
bool GV_TimelinePosition(CInstance* self, int32_t, RValue* out)
{
    // The fallback is -1 and not 0, since 0 is a position a time line can really have.
    return GetPathFloat(self, &SInstancePathTimeline::i_timelineposition, -1, out);
}
bool SV_TimelinePosition(CInstance* self, int32_t, RValue* value) { return SetPathFloat(self, &CInstance::SetTimelinePosition, value); }
bool GV_TimelineSpeed(CInstance* self, int32_t, RValue* out)
{
    return GetPathFloat(self, &SInstancePathTimeline::i_timelinespeed, -1, out);
}
bool SV_TimelineSpeed(CInstance* self, int32_t, RValue* value) { return SetPathFloat(self, &CInstance::SetTimelineSpeed, value); }
// Running and loop are bits of m_Instflags and not part of the path and time-line record, so
// reading or writing them neither needs a record nor makes one.
bool GV_TimelineRunning(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_TIMELINE_RUNNING, out); }
bool SV_TimelineRunning(CInstance* self, int32_t, RValue* value)
{
    return SetFlag(self, INSTANCE_TIMELINE_RUNNING, Variable_AtLeastOne(value));
}
bool GV_TimelineLoop(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_TIMELINE_LOOP, out); }
bool SV_TimelineLoop(CInstance* self, int32_t, RValue* value) { return SetFlag(self, INSTANCE_TIMELINE_LOOP, Variable_AtLeastOne(value)); }

// ---- layers and sequences -------------------------------------------------------------------

// The layers made automatically for a depth are not the script's to name.
bool GV_Layer(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    // The flag is tested before the id is used, because m_layerId alone proves nothing: SV_Layer
    // keeps an id there even when it names no layer.
    const CLayer* layer = (instance->m_Instflags & INSTANCE_ON_LAYER) != 0 ? Layer_Find(g_RunRoom, instance->m_layerId) : nullptr;
    // Three cases end in -1: not on a layer, an id that finds none, and a layer made automatically
    // for a depth.
    return Variable_ResultRef(out, REFTYPE_LAYER, layer != nullptr && !layer->m_dynamic ? layer->m_id : -1);
}

// An id that names no layer leaves the instance on none, keeping the id.
bool SV_Layer(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return true;
    // No table or count is passed, unlike for sprites, so whether the id names a layer is settled
    // by Layer_Find below.
    const int32_t id = Arg_GetRef(value, 0, REFTYPE_LAYER, 0, nullptr, true, false);
    // Must come before m_layerId is overwritten: the call gets only the instance, so the old layer
    // can be told only from what the instance still holds. There is no shortcut for an unchanged
    // id; the instance is taken out and added again.
    if (g_RunRoom != nullptr) g_RunRoom->RemoveInstanceFromLayer(instance);
    instance->m_layerId = id;
    CLayer* layer = Layer_Find(g_RunRoom, id);
    if (layer != nullptr) Layer_AddInstanceToLayer(g_RunRoom, layer, instance, 0);
    return true;
}

bool GV_OnUiLayer(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    if (instance == nullptr) return Variable_ResultUndefined(out);
    const CLayer* layer = (instance->m_Instflags & INSTANCE_ON_LAYER) != 0 ? Layer_Find(g_RunRoom, instance->m_layerId) : nullptr;
    // Decided by the kind of the layer found, while GV_CollisionSpace answers from the instance's
    // flag bits.
    const bool onUi = layer != nullptr && (layer->m_kind == LAYER_KIND_UI || layer->m_kind == LAYER_KIND_UI_SCREEN);
    return Variable_ResultReal(out, onUi ? 1.0 : 0.0);
}

bool GV_InSequence(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_SEQUENCE_DRIVEN, out); }

bool GV_SequenceInstance(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = Variable_SelfInstance(self);
    // Undefined covers both cases, no instance and no owning sequence. The null test has to stand
    // first, as the second one reads through the pointer.
    if (instance == nullptr || instance->m_sequenceOwner == nullptr) return Variable_ResultUndefined(out);
    Value_InitObject(out, instance->m_sequenceOwner);
    return true;
}

bool GV_DrawnBySequence(CInstance* self, int32_t, RValue* out) { return GetFlag(self, INSTANCE_DRAWN_BY_SEQUENCE, out); }
bool SV_DrawnBySequence(CInstance* self, int32_t, RValue* value)
{
    // A third truth conversion, Arg_GetBool, applies here, differing from the calls used for
    // visible and for the time-line flags.
    return SetFlag(self, INSTANCE_DRAWN_BY_SEQUENCE, Arg_GetBool(value, 0));
}

// The getters above that are GetFloat of one field, with that field.
float CInstance::*Variable_FloatFieldOf(BuiltinVariableGetter getter)
{
    // A caller can use the field in place of the getter, so a row is right only while that getter
    // does nothing but GetFloat. If one gains a step, as the bbox getters have, its row must go,
    // or such a caller would skip the step.
    static const struct {
        BuiltinVariableGetter getter;
        float CInstance::*field;
    } kFloatFields[] = {
        {GV_X, &CInstance::i_x},
        {GV_Y, &CInstance::i_y},
        {GV_Xprevious, &CInstance::i_xprevious},
        {GV_Yprevious, &CInstance::i_yprevious},
        {GV_Xstart, &CInstance::i_xstart},
        {GV_Ystart, &CInstance::i_ystart},
        {GV_Hspeed, &CInstance::i_hspeed},
        {GV_Vspeed, &CInstance::i_vspeed},
        {GV_Direction, &CInstance::i_direction},
        {GV_Speed, &CInstance::i_speed},
        {GV_Friction, &CInstance::i_friction},
        {GV_Gravity, &CInstance::i_gravity},
        {GV_GravityDirection, &CInstance::i_gravitydir},
        {GV_Depth, &CInstance::i_depth},
        {GV_ImageXscale, &CInstance::i_imagescalex},
        {GV_ImageYscale, &CInstance::i_imagescaley},
        {GV_ImageAngle, &CInstance::i_imageangle},
        {GV_ImageAlpha, &CInstance::i_imagealpha},
        {GV_ImageSpeed, &CInstance::i_imagespeed},
    };
    // A linear search over 19 rows, matching by function address; a getter appears at most once,
    // so the first match is the answer.
    for (const auto& row : kFloatFields)
        if (row.getter == getter) return row.field;
    // Null means the getter is no plain float read, and callers must then call the getter itself.
    // A null member pointer differs from a pointer to any real field, even one at offset 0.
    return nullptr;
}
