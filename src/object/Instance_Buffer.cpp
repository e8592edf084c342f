// The instance record of saved rooms and rollback states: fixed fields at
// fixed offsets, an optional path and time-line block, the layer id, then
// the member variables as slot ids and value streams. A stored format:
// every width and the order below bind.
#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_SavedState.h"
#include "object/Instance.h"
#include "platform/HashMap.h"

namespace {

// A slot id and the shortest value stream.
constexpr uint32_t kMinMemberBytes = 8;

// Counts used entries, not capacity, because the reader loops exactly this many times and the
// writer emits one pair for each used entry. An instance without a member map counts as 0.
int32_t MemberCount(const CInstance* instance) { return instance->m_members != nullptr ? instance->m_members->Used() : 0; }

void SetFlag(CInstance* instance, uint32_t flag, bool on)
{
    instance->m_Instflags = on ? (instance->m_Instflags | flag) : (instance->m_Instflags & ~flag);
}

// Thirteen values in a fixed order, which ReadFromBuffer takes back one by one through the
// setters. Swapping two here, or adding one on this side alone, shifts every later value of the
// record.
void WritePathBlock(IBuffer* buffer, const SInstancePathTimeline& p)
{
    Buffer_WriteS32(buffer, p.i_pathindex);
    Buffer_WriteF32(buffer, p.i_pathposition);
    Buffer_WriteF32(buffer, p.i_pathpositionprevious);
    Buffer_WriteF32(buffer, p.i_pathspeed);
    Buffer_WriteF32(buffer, p.i_pathscale);
    Buffer_WriteF32(buffer, p.i_pathorientation);
    Buffer_WriteS32(buffer, p.i_pathend);
    Buffer_WriteF32(buffer, p.i_pathxstart);
    Buffer_WriteF32(buffer, p.i_pathystart);
    Buffer_WriteS32(buffer, p.i_timelineindex);
    Buffer_WriteF32(buffer, p.i_timelineprevposition);
    Buffer_WriteF32(buffer, p.i_timelineposition);
    Buffer_WriteF32(buffer, p.i_timelinespeed);
}

} // namespace

// ReadFromBuffer mirrors this sequence line by line, so both must change together. The box is
// brought up to date before the flag word goes out: Compute_BoundingBox clears
// INSTANCE_BBOX_DIRTY, so the stored flags agree with the stored edges.
void CInstance::WriteToBuffer(IBuffer* buffer)
{
    // The stored box must match the stored position, scale and angle.
    if ((m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(this, true);
    Buffer_WriteS32(buffer, i_id);
    Buffer_WriteU32(buffer, m_Instflags);
    Buffer_WriteS32(buffer, i_objectindex);
    Buffer_WriteS32(buffer, i_spriteindex);
    for (float field : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha}) Buffer_WriteF32(buffer, field);
    Buffer_WriteU32(buffer, i_imageblend);
    Buffer_WriteS32(buffer, i_maskindex);
    // The edges go out as left, right, top, bottom, which is not their index order in i_bbox; the
    // reader names them in the same sequence.
    for (float field : {i_depth, i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction, i_gravitydir,
                        i_gravity, i_hspeed, i_vspeed, i_bbox[BBOX_LEFT], i_bbox[BBOX_RIGHT], i_bbox[BBOX_TOP], i_bbox[BBOX_BOTTOM]})
        Buffer_WriteF32(buffer, field);
    // Persistence and visibility are also bits of the flag word above. The reader applies these
    // two words later than that one, so they have the last say.
    Buffer_WriteS32(buffer, (m_Instflags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    Buffer_WriteS32(buffer, (m_Instflags & INSTANCE_VISIBLE) != 0 ? 1 : 0);
    for (int32_t alarm : timer) Buffer_WriteS32(buffer, alarm);
    Buffer_WriteS32(buffer, pPath != nullptr ? 1 : 0);
    if (pPath != nullptr) WritePathBlock(buffer, *pPath);
    Buffer_WriteS32(buffer, m_layerId);
    // Written even when it is 0, so the early return below still leaves a complete record: the
    // reader gets 0 and its loop does not run.
    Buffer_WriteS32(buffer, MemberCount(this));
    if (m_members == nullptr) return;
    // Entries go out in table order with unused places skipped. Their order carries no meaning,
    // because the slot id travels with the value.
    for (int32_t i = 0; i < m_members->Capacity(); ++i) {
        const SlotMap::Element& entry = m_members->Entries()[i];
        if (!entry.IsUsed()) continue;
        Buffer_WriteS32(buffer, entry.key);
        Value_WriteToBuffer(entry.value, buffer);
    }
}

// Fields are overwritten as they are read, so a failure in the member part leaves the fixed fields
// loaded, along with the members assigned up to then.
void CInstance::ReadFromBuffer(IBuffer* buffer, bool relink)
{
    i_id = buffer->ReadInt32();
    // Kept in a local because the deactivated bit of the stored word is tested again below. As an
    // example of the merge, a stored 0x412 read into an instance without the layer bit gives 0x12.
    const uint32_t flags = Buffer_ReadU32(buffer);
    // Whether the instance is on a layer is the room's business, not the record's.
    m_Instflags = (flags & ~INSTANCE_ON_LAYER) | (m_Instflags & INSTANCE_ON_LAYER);
    // A deactivated instance stays out of its object's lists.
    SetObjectIndex(buffer->ReadInt32(), relink && (flags & INSTANCE_DEACTIVATED) == 0);
    // Back to the value a new instance starts with; the sprite index that follows is written
    // straight to its field, not through SetSprite.
    i_lastImageNumber = -1;
    i_spriteindex = buffer->ReadInt32();
    for (float* field : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha}) *field = Buffer_ReadF32(buffer);
    i_imageblend = Buffer_ReadU32(buffer);
    i_maskindex = buffer->ReadInt32();
    for (float* field : {&i_depth, &i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed, &i_friction,
                         &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed, &i_bbox[BBOX_LEFT], &i_bbox[BBOX_RIGHT], &i_bbox[BBOX_TOP],
                         &i_bbox[BBOX_BOTTOM]})
        *field = Buffer_ReadF32(buffer);
    // Comes after SetObjectIndex, so the stored values hold whatever that call did to these two
    // bits.
    SetFlag(this, INSTANCE_PERSISTENT, buffer->ReadInt32() != 0);
    SetFlag(this, INSTANCE_VISIBLE, buffer->ReadInt32() != 0);
    for (int32_t& alarm : timer) alarm = buffer->ReadInt32();
    if (buffer->ReadInt32() != 0) {
        // Through the setters, which keep the positions within 0..1.
        SetPathIndex(buffer->ReadInt32());
        SetPathPosition(Buffer_ReadF32(buffer));
        SetPathPositionPrevious(Buffer_ReadF32(buffer));
        SetPathSpeed(Buffer_ReadF32(buffer));
        SetPathScale(Buffer_ReadF32(buffer));
        SetPathOrientation(Buffer_ReadF32(buffer));
        SetPathEndAction(buffer->ReadInt32());
        SetPathXStart(Buffer_ReadF32(buffer));
        SetPathYStart(Buffer_ReadF32(buffer));
        SetTimelineIndex(buffer->ReadInt32());
        SetTimelinePrevPosition(Buffer_ReadF32(buffer));
        SetTimelinePosition(Buffer_ReadF32(buffer));
        SetTimelineSpeed(Buffer_ReadF32(buffer));
    }
    m_layerId = buffer->ReadInt32();

    const int32_t count = buffer->ReadInt32();
    // The sign is tested first, so the cast cannot turn a negative count into a huge one. The
    // product is taken in 64 bits: a count of 0x20000000 needs 0x100000000 bytes, which would wrap
    // to 0 in 32 bits and pass. A count of 3 needs at least 24 bytes left.
    if (count < 0 || uint64_t(count) * kMinMemberBytes > Buffer_BytesLeft(buffer)) {
        RaiseScriptError("Save game format has changed");
        return;
    }
    // Keeps the instance rooted for the collector while the loop reads values and adds slots, the
    // early return included.
    GCRootGuard root(this);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = buffer->ReadInt32();
        RValue value;
        // A negative slot ends the read before its value is touched, because of the order of the
        // two tests.
        if (slot < 0 || !Value_ReadFromBuffer(&value, buffer)) {
            RaiseScriptError("Save game format has changed");
            return;
        }
        Value_Assign(Object_GetOrAddSlot(this, slot), &value);
        Value_Free(&value);
    }
}
