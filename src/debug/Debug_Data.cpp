// How the game's values and objects reach the debugger: the value and
// instance records, the variable lists, the call stack, the break and run
// states, and the handles replies give out.
#include "debug/Debug_Data.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "code/ObjectKinds.h"
#include "code/vm/VM_Exec.h"
#include "debug/Debug_Link.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "kits/physics/PhysicsKit.h"
#include "object/Instance.h"
#include "physics/Physics_Main.h"
#include "room/Room_Main.h"
#include "support/Support_Data_Structures.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// Stands where an instance id, a path or timeline index, or the call stack's argument count would
// be, and tells the reader that there is none.
constexpr uint32_t kNotInstance = 0xFFFFFFFF;
// Sent in place of the running code's identity, so it has that field's 64 bits.
constexpr uint64_t kNoContext = 0xFFFFFFFFFFFFFFFFull;
// Ends the walk over saved frames even if they link back to each other. Each context of the chain
// gets the full hundred.
constexpr int32_t kMaxFramesPerContext = 100;
// Prototype chains are short; a longer walk can only be a ring.
constexpr int32_t kMaxPrototypeHops = 64;
// The physics body gives radians and the record carries degrees: an angle of 1.5707964 goes out as
// about 90.
constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;

// ---- handles ----------------------------------------------------------------------

// What a handle was given out for: the collected object that must still hold
// it (the object itself, or an array record's holder) and its registry slot
// at the time.
struct HandedOut {
    ZBObjectBase* owner;
    // Only a hint of where to look first; IsLive falls back to searching the whole table.
    int32_t slot;
};
// Keyed by the address as a number. Looking a handle up never removes its entry, even when the
// owner is dead; entries stay until Debug_ClearHandles.
std::unordered_map<uint64_t, HandedOut>& Handles()
{
    static std::unordered_map<uint64_t, HandedOut> handles;
    return handles;
}

// The owner must not be null, as its slot is read here. Giving the same address out again
// overwrites the entry, so the newest owner and slot count.
uint64_t Remember(const void* what, ZBObjectBase* owner)
{
    const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(what));
    Handles()[handle] = {owner, owner->m_slot};
    return handle;
}

// Whether the owner is still a live object of the registry. Only the
// registry's own table is read: the remembered address is not touched until
// the registry holds it. The collector may have moved it to another slot.
bool IsLive(const HandedOut& entry)
{
    // Held across the quick check and the search, so that both read the table under the same lock.
    std::lock_guard<std::mutex> lock(ObjectRegistry_GetLock());
    const ObjectRegistry& registry = g_ObjectRegistry;
    const int32_t slot = entry.slot;
    // The range test comes first because the remembered slot may no longer fit the table. An owner
    // remembered in slot 12 and since moved to slot 7 fails here and is found by the loop below.
    if (slot >= 0 && slot < registry.capacity && Registry_IsTaken(registry, slot) && registry.slots[slot] == entry.owner) return true;
    for (int32_t i = 0; i < registry.capacity; ++i)
        if (Registry_IsTaken(registry, i) && registry.slots[i] == entry.owner) return true;
    return false;
}

// The number comes from outside and is used only as a map key, so an unknown one simply answers
// null. The pointer leads into the map and is good until the handles are cleared.
const HandedOut* LiveEntry(uint64_t handle)
{
    const auto found = Handles().find(handle);
    if (found == Handles().end() || !IsLive(found->second)) return nullptr;
    return &found->second;
}

// ---- values -------------------------------------------------------------------------

bool IsInstance(const ZBObjectBase* object) { return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE; }

// Twelve bytes in either case, a handle and a kind, both zero for null. Writing an object also
// remembers its handle, which is how the debugger can ask for it later.
void WriteObjectValue(IBuffer* out, ZBObjectBase* object)
{
    Buffer_WriteU64(out, object != nullptr ? Debug_HandleOfObject(object) : 0);
    Buffer_WriteS32(out, object != nullptr ? object->m_kind : 0);
}

// Self and other: an instance by its id, anything else as an object value.
void WriteSelfOrOther(IBuffer* out, ZBObjectBase* object)
{
    // The first word tells the three layouts apart: an instance takes 4 bytes, null takes 8 (the
    // mark and the unset kind), and another object takes 20 (the mark, the object kind, then
    // handle and kind).
    if (IsInstance(object)) {
        Buffer_WriteU32(out, uint32_t(AsInstance(object)->i_id));
        return;
    }
    Buffer_WriteU32(out, kNotInstance);
    if (object == nullptr) {
        Buffer_WriteU32(out, VALUE_UNSET);
        return;
    }
    Buffer_WriteU32(out, VALUE_OBJECT);
    WriteObjectValue(out, object);
}

// Writes no count of its own; the caller must have sent it already.
void WriteValues(IBuffer* out, const RValue* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) Debug_WriteValue(out, &values[i]);
}

// ---- variable lists -----------------------------------------------------------------

bool IsUnset(const RValue* value) { return Value_Kind(value) == VALUE_UNSET; }

// Visits members in the order of the map's table, not by slot or name. Unset values are visited
// too, so a caller that does not want them must test for them. The visitor must not change the
// map, whose entry pointer is taken once.
template <typename Visit> void ForEachMember(const ZBObjectBase* object, Visit visit)
{
    if (object == nullptr || object->m_members == nullptr) return;
    const SlotMap::Element* entries = object->m_members->Entries();
    for (int32_t i = 0; i < object->m_members->Capacity(); ++i)
        if (entries[i].IsUsed() && entries[i].value != nullptr) visit(entries[i].key, entries[i].value);
}

// A slot the debugger knows by its id, else -1 and the name.
void WriteSlotOrName(IBuffer* out, int32_t slot)
{
    // The threshold itself already goes by name: with a threshold of 100, slot 99 is sent as 99,
    // and slot 100 as -1 followed by its name.
    if (slot < g_DebugNameThreshold) {
        Buffer_WriteS32(out, slot);
        return;
    }
    Buffer_WriteS32(out, -1);
    Debug_WriteString(out, Variable_GetName(slot));
}

// Compared by class text; an object without a class is not skipped. The caller leaves out such an
// object's members but still goes on to its prototype.
bool IsSkippedClass(const ZBObjectBase* object)
{
    if (object->m_class == nullptr) return false;
    return std::strcmp(object->m_class, "[[Instance]]") == 0 || std::strcmp(object->m_class, "[[Method]]") == 0;
}

// Applies to globals alone: a null object reference is dropped here, while an instance's or
// object's variable list still sends one.
bool IsSkippedGlobal(const RValue* value)
{
    if (Value_Kind(value) != VALUE_OBJECT) return false;
    if (value->obj == nullptr) return true;
    const int32_t kind = value->obj->m_kind;
    return kind == OBJECT_KIND_SCRIPTREF || kind == OBJECT_KIND_CONTAINER;
}

// ---- instance record ----------------------------------------------------------------

// The error-report flag holds while the state is read: a read that raises
// an error only marks it pending.
class QuietErrors {
public:
    // The former state is kept rather than assumed false, so guards nest: the one in WriteBox, run
    // inside Debug_WriteBreakState, puts back true and the outer one stays in force.
    QuietErrors() : m_was(g_ErrorReportActive) { g_ErrorReportActive = true; }
    ~QuietErrors() { g_ErrorReportActive = m_was; }
    // A copy would put the flag back a second time, at the end of its own life.
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    bool m_was;
};


// A built-in variable's number, 0 when it yields none.
float BuiltinNumber(CInstance* instance, const char* name)
{
    RValue value;
    Value_InitUnset(&value);
    const bool read = Variable_BuiltIn_Get(instance, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &value);
    // The kind is tested before the conversion, so a text or an object gives 0 instead of being
    // converted. The value is freed on either path.
    const float number = read && Value_IsNumericKind(Value_Kind(&value)) ? Variable_Float(&value) : 0.0f;
    Value_Free(&value);
    return number;
}

void WriteBuiltinValue(IBuffer* out, CInstance* instance, const char* name)
{
    RValue value;
    Value_InitUnset(&value);
    // The answer is not looked at: the value starts unset, so a read that leaves it alone is sent
    // as the bare unset kind.
    Variable_BuiltIn_Get(instance, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &value);
    Debug_WriteValue(out, &value);
    Value_Free(&value);
}

// Four bytes each, in list order. The elements of a braced list are evaluated left to right, so
// reads made inside the braces also happen in the order they are sent.
void WriteF32s(IBuffer* out, std::initializer_list<float> values)
{
    for (float value : values) Buffer_WriteF32(out, value);
}

// Fields 3 to 13 of the instance record. The reader knows fields by position alone, so the order
// may not change.
void WriteMotion(IBuffer* out, const CInstance* i)
{
    WriteF32s(out, {i->i_x, i->i_y, i->i_direction, i->i_friction, i->i_gravity, i->i_gravitydir, i->i_hspeed, i->i_vspeed, i->i_speed,
                    i->i_xprevious, i->i_yprevious});
}

void WriteImage(IBuffer* out, CInstance* i)
{
    Buffer_WriteU32(out, uint32_t(i->i_spriteindex));
    WriteF32s(out, {i->i_imagealpha, i->i_imageangle});
    Buffer_WriteU32(out, i->i_imageblend);
    Buffer_WriteF32(out, i->i_imageindex);
    Buffer_WriteU32(out, uint32_t(int32_t(i->GetImageNumber())));
    WriteF32s(out, {i->i_imagespeed, i->i_imagescalex, i->i_imagescaley});
}

void WritePath(IBuffer* out, const CInstance* i)
{
    const SInstancePathTimeline* p = i->pPath;
    // An instance without path data still fills all seven fields, with a scale of 1 and the rest
    // at rest, so the fields after them keep their places.
    if (p == nullptr) {
        Buffer_WriteU32(out, kNotInstance);
        WriteF32s(out, {0.0f, 0.0f});
        Buffer_WriteU32(out, 0);
        WriteF32s(out, {1.0f, 0.0f, 0.0f});
        return;
    }
    Buffer_WriteU32(out, uint32_t(p->i_pathindex));
    WriteF32s(out, {p->i_pathposition, p->i_pathpositionprevious});
    Buffer_WriteU32(out, uint32_t(p->i_pathend));
    WriteF32s(out, {p->i_pathscale, p->i_pathspeed, p->i_pathorientation});
}

// A box that cannot be computed raises an error: the debugger's read only
// marks it pending, whichever request asked.
void WriteBox(IBuffer* out, CInstance* i)
{
    // While the flag is set the stored edges are out of date, so they are computed before being
    // sent. Asking for the record can therefore update the instance.
    if ((i->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) {
        QuietErrors quiet;
        i->EnsureBoundingBox(true);
    }
    // The edges go as top, bottom, left, right. With the four sprite measures after them they make
    // fields 49 to 56.
    WriteF32s(out, {i->i_bbox[BBOX_TOP], i->i_bbox[BBOX_BOTTOM], i->i_bbox[BBOX_LEFT], i->i_bbox[BBOX_RIGHT]});
    WriteF32s(out, {BuiltinNumber(i, "sprite_width"), BuiltinNumber(i, "sprite_height"), BuiltinNumber(i, "sprite_xoffset"),
                    BuiltinNumber(i, "sprite_yoffset")});
}

// Fields 57 to 74: the physics body, zeros without one.
void WriteBody(IBuffer* out, CInstance* i)
{
    const qnphys::Body* body = i->m_physicsObject != nullptr ? i->m_physicsObject->m_body : nullptr;
    if (body == nullptr) {
        // Both ends count: 74 - 57 + 1 = 18 words, as many as the branch with a body writes. A
        // field added to one must be added to the other, or the timeline fields after them shift.
        for (int32_t field = 57; field <= 74; ++field) Buffer_WriteU32(out, 0);
        return;
    }
    Buffer_WriteU32(out, body->IsEnabled() ? 1 : 0);
    Buffer_WriteU32(out, body->IsFixedRotation() ? 1 : 0);
    Buffer_WriteF32(out, body->GetAngularVelocity() * kDegreesPerRadian);
    WriteF32s(out, {BuiltinNumber(i, "phy_linear_velocity_x"), BuiltinNumber(i, "phy_linear_velocity_y"), BuiltinNumber(i, "phy_speed_x"),
                    BuiltinNumber(i, "phy_speed_y"), BuiltinNumber(i, "phy_position_x"), BuiltinNumber(i, "phy_position_y")});
    Buffer_WriteF32(out, body->GetTransform().angle * kDegreesPerRadian);
    Buffer_WriteU32(out, body->IsBullet() ? 1 : 0);
    WriteF32s(out, {BuiltinNumber(i, "phy_com_x"), BuiltinNumber(i, "phy_com_y")});
    // Two flags carry the body's type; a body of neither type leaves both 0.
    Buffer_WriteU32(out, body->GetType() == qnphys::BODY_DYNAMIC ? 1 : 0);
    Buffer_WriteU32(out, body->GetType() == qnphys::BODY_KINEMATIC ? 1 : 0);
    WriteF32s(out, {body->GetInertia(), body->GetMass()});
    // Inverted against the other flags: 1 means the body sleeps.
    Buffer_WriteU32(out, body->IsAwake() ? 0 : 1);
}

void WriteTimeline(IBuffer* out, const CInstance* i)
{
    // The timeline shares the path's record, so an instance without one sends no index and -1 for
    // speed and position. The running and loop flags live in the instance itself and are sent
    // either way.
    const SInstancePathTimeline* p = i->pPath;
    Buffer_WriteU32(out, p != nullptr ? uint32_t(p->i_timelineindex) : kNotInstance);
    Buffer_WriteU32(out, (i->m_Instflags & INSTANCE_TIMELINE_RUNNING) != 0 ? 1 : 0);
    WriteF32s(out, {p != nullptr ? p->i_timelinespeed : -1.0f, p != nullptr ? p->i_timelineposition : -1.0f});
    Buffer_WriteU32(out, (i->m_Instflags & INSTANCE_TIMELINE_LOOP) != 0 ? 1 : 0);
}

// Field 82: on a UI layer (where depth may not be set); field 83: 2 for a
// display-space UI layer, else field 82.
void WriteUIFlags(IBuffer* out, const CInstance* i)
{
    const uint32_t onUILayer = (i->m_Instflags & INSTANCE_SECOND_TREE) != 0 ? 1 : 0;
    Buffer_WriteU32(out, onUILayer);
    // The second flag decides alone: with it set the field is 2 whatever field 82 says, and
    // without it the two fields are equal.
    Buffer_WriteU32(out, (i->m_Instflags & INSTANCE_UI_LAYER) != 0 ? 2 : onUILayer);
}

// ---- call stack ---------------------------------------------------------------------

void WriteFrame(IBuffer* out, const CCode* code, int32_t offset, ZBObjectBase* self, ZBObjectBase* other, int32_t argc, const RValue* args,
                ZBObjectBase* locals)
{
    Buffer_WriteU64(out, Code_Identity(code));
    Buffer_WriteU32(out, uint32_t(offset));
    WriteSelfOrOther(out, self);
    WriteSelfOrOther(out, other);
    // A null argument pointer or a negative count becomes 0, so the count sent always matches the
    // values that follow it.
    const int32_t sent = args != nullptr && argc > 0 ? argc : 0;
    Buffer_WriteU32(out, uint32_t(sent));
    WriteValues(out, args, sent);
    // Locals of outer frames are sent whenever the stack is; the flag that holds back the running
    // context's locals does not reach here.
    Debug_WriteLocals(out, locals, true);
}

// The context's call frames from the innermost outwards: each header holds
// the state of the call below it. Answers the frames written.
uint32_t WriteNestedFrames(IBuffer* out, const VMContext* context)
{
    uint32_t written = 0;
    // If f called g and g called h, and h is running, the first header gives g and the next gives
    // f. h itself is not written here, as its state is in the context and not in a header.
    const uint8_t* at = context->frame;
    for (int32_t n = 0; at != nullptr && n < kMaxFramesPerContext; ++n) {
        const VMFrameHeader header = VMFrame_Read(at);
        // Without the marker the bytes are no frame header, and without code there is no caller to
        // describe; either ends the walk before anything of that frame is sent.
        if (header.marker != VM_FRAME_MARKER || header.savedCode == nullptr) break;
        const RValue* args = reinterpret_cast<const RValue*>(VMStack_AtOffset(context, header.savedArgBase));
        WriteFrame(out, header.savedCode, header.savedPc, header.savedSelf, header.savedOther, header.savedArgCount, args,
                   header.savedLocals);
        ++written;
        // Saved frames are linked by stack offsets, and a negative offset marks the outermost one.
        // It becomes null here and ends the loop.
        at = header.savedFrame >= 0 ? VMStack_AtOffset(context, header.savedFrame) : nullptr;
    }
    return written;
}

// ---- break-state parts --------------------------------------------------------------

void WriteRunningContext(IBuffer* out, VMContext* context, int32_t flags)
{
    Buffer_WriteU64(out, Code_Identity(context->code));
    // The start of the instruction being run, not the pc, which may already stand past it.
    Buffer_WriteU32(out, uint32_t(context->currentInstruction));
    WriteSelfOrOther(out, context->self);
    WriteSelfOrOther(out, context->other);
    Debug_WriteLocals(out, context->locals, (flags & DEBUG_STATE_LOCALS) != 0);
    // A word of 1 or 0 tells whether an instance record follows. It is 0 as well when the record
    // was asked for but self is not an instance.
    if ((flags & DEBUG_STATE_SELF) != 0 && IsInstance(context->self)) {
        Buffer_WriteU32(out, 1);
        Debug_WriteInstance(out, AsInstance(context->self));
    } else {
        Buffer_WriteU32(out, 0);
    }
    Debug_WriteCallStack(out, context, (flags & DEBUG_STATE_CALLSTACK) != 0);
}

void WriteRenderBlock(IBuffer* out, bool enabled)
{
    if (!enabled) {
        Buffer_WriteU32(out, 0);
        return;
    }
    // Counts the words that follow: 37 render states, the colour, the alpha and a closing zero
    // make 40. It must change with the range in Debug_WriteRenderStates.
    Buffer_WriteU32(out, 40);
    Debug_WriteRenderStates(out);
    Buffer_WriteU32(out, g_DrawColour);
    Buffer_WriteU32(out, uint32_t(g_DrawAlpha));
    Buffer_WriteU32(out, 0);
}

} // namespace

// ---- handles ----------------------------------------------------------------------

uint64_t Debug_HandleOfObject(ZBObjectBase* object) { return Remember(object, object); }

uint64_t Debug_HandleOfArray(RefArray* array)
{
    // Without a holder there is no registered object to check the array against later, so its
    // address is sent but not remembered.
    if (array->holder == nullptr) return uint64_t(reinterpret_cast<uintptr_t>(array));
    return Remember(array, array->holder);
}

ZBObjectBase* Debug_FindObject(uint64_t handle)
{
    const HandedOut* entry = LiveEntry(handle);
    // The table also holds array records, whose owner is the holder. A handle 0x5000 remembered
    // for an array held by the object at 0x7000 fails this comparison and is not mistaken for an
    // object.
    if (entry == nullptr || uint64_t(reinterpret_cast<uintptr_t>(entry->owner)) != handle) return nullptr;
    const int32_t kind = entry->owner->m_kind;
    return kind >= 0 && kind < OBJECT_KIND_COUNT ? entry->owner : nullptr;
}

RefArray* Debug_FindArray(uint64_t handle)
{
    const HandedOut* entry = LiveEntry(handle);
    // The kind must be tested before the cast below, since an ordinary object's handle can be
    // passed in here.
    if (entry == nullptr || entry->owner->m_kind != OBJECT_KIND_ARRAY) return nullptr;
    RefArray* array = static_cast<GCArrayThing*>(entry->owner)->m_array;
    // The holder may have been given another array since. Its present one is compared with the
    // handle, so a replaced record answers null and is not followed.
    return uint64_t(reinterpret_cast<uintptr_t>(array)) == handle ? array : nullptr;
}

// Handles given out earlier answer null from here on, until the same object or array is written
// again.
void Debug_ClearHandles() { Handles().clear(); }

// ---- values -------------------------------------------------------------------------

void Debug_WriteValue(IBuffer* out, const RValue* value)
{
    // The kind tells the reader how much follows: 8 bytes for numbers, handles and raw payloads,
    // 12 for an object, 4 for a 32-bit integer, a string's text, or nothing. A real 2.5 thus takes
    // 12 bytes in all.
    Buffer_WriteU32(out, value->kind);
    switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: Buffer_WriteF64(out, value->real); break;
    case VALUE_STRING: Debug_WriteString(out, value->str != nullptr ? value->str->text : nullptr); break;
    case VALUE_ARRAY: Buffer_WriteU64(out, value->arr != nullptr ? Debug_HandleOfArray(value->arr) : 0); break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: Buffer_WriteU64(out, value->payload); break;
    case VALUE_OBJECT: WriteObjectValue(out, value->obj); break;
    case VALUE_INT32: Buffer_WriteS32(out, value->i32); break;
    default: break;
    }
}

// ---- variable lists -----------------------------------------------------------------

void Debug_WriteInstanceVariables(IBuffer* out, CInstance* instance, bool enabled)
{
    // Made before the early return, so that a list left out still has its count in the reply. The
    // number is known only after the walk, because unset members are passed over.
    DebugCount count(out);
    if (instance == nullptr || !enabled) return;
    uint32_t written = 0;
    ForEachMember(AsObject(instance), [&](int32_t slot, const RValue* value) {
        if (IsUnset(value)) return;
        WriteSlotOrName(out, slot);
        Debug_WriteValue(out, value);
        ++written;
    });
    count.Fill(written);
}

// A property member goes as the object it is: no getter (script code) runs
// while the debugger is served.
void Debug_WriteObjectVariables(IBuffer* out, ZBObjectBase* object, bool enabled)
{
    DebugCount count(out);
    if (object == nullptr || !enabled) return;
    uint32_t written = 0;
    int32_t hops = 0;
    // A skipped object still costs a hop, as the loop's step runs after continue. In a ring of
    // two, the walk ends after 64 objects, 32 visits to each. A name held at several levels is
    // sent once for each, nearest object first.
    for (const ZBObjectBase* o = object; o != nullptr && hops < kMaxPrototypeHops; o = o->m_prototype, ++hops) {
        if (o->m_members == nullptr || IsSkippedClass(o)) continue;
        ForEachMember(o, [&](int32_t slot, const RValue* value) {
            if (IsUnset(value)) return;
            Debug_WriteString(out, Variable_GetName(slot));
            Debug_WriteValue(out, value);
            ++written;
        });
    }
    count.Fill(written);
}

void Debug_WriteLocals(IBuffer* out, ZBObjectBase* locals, bool enabled)
{
    DebugCount count(out);
    if (locals == nullptr || !enabled) return;
    uint32_t written = 0;
    // Unlike the other lists, locals that are unset are sent too, and they go by slot number only,
    // never by name.
    ForEachMember(locals, [&](int32_t slot, const RValue* value) {
        Buffer_WriteS32(out, slot);
        Debug_WriteValue(out, value);
        ++written;
    });
    count.Fill(written);
}

void Debug_WriteGlobals(IBuffer* out, bool enabled)
{
    DebugCount count(out);
    if (g_GlobalObject == nullptr || !enabled) return;
    uint32_t written = 0;
    ForEachMember(g_GlobalObject, [&](int32_t slot, const RValue* value) {
        // Slots below the base must stay out: the number sent is relative to it, so the slot just
        // below would go out as -1, which announces a name.
        if (IsUnset(value) || IsSkippedGlobal(value) || slot < DEBUG_SCRIPT_VARIABLE_BASE) return;
        // A slot past the threshold for which no script name is found falls back to its number.
        const char* name = slot >= g_DebugNameThreshold ? Variable_FindScriptName(slot) : nullptr;
        if (name != nullptr) {
            Buffer_WriteS32(out, -1);
            Debug_WriteString(out, name);
        } else {
            // Relative to the base, unlike an instance's variables: the base plus 5 is sent as 5.
            Buffer_WriteS32(out, slot - DEBUG_SCRIPT_VARIABLE_BASE);
        }
        Debug_WriteValue(out, value);
        ++written;
    });
    count.Fill(written);
}

// ---- instances ----------------------------------------------------------------------

void Debug_WriteInstance(IBuffer* out, CInstance* i)
{
    // The order of these calls is the record's layout, 83 fields and then the variables. Inserting
    // or dropping a field anywhere moves those behind it, including the ones numbered in the
    // comments above.
    Buffer_WriteU32(out, uint32_t(i->i_id));
    Buffer_WriteU32(out, uint32_t(i->i_objectindex));
    WriteMotion(out, i);
    WriteImage(out, i);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) Buffer_WriteU32(out, uint32_t(i->GetAlarm(alarm)));
    WritePath(out, i);
    WriteF32s(out, {i->i_xstart, i->i_ystart});
    Buffer_WriteU32(out, (i->m_Instflags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    Buffer_WriteF32(out, i->i_depth);
    Buffer_WriteU32(out, (i->m_Instflags & INSTANCE_VISIBLE) != 0 ? 1 : 0);
    Buffer_WriteS32(out, i->i_maskindex);
    Buffer_WriteU32(out, (i->m_Instflags & INSTANCE_SOLID) != 0 ? 1 : 0);
    WriteBox(out, i);
    WriteBody(out, i);
    WriteTimeline(out, i);
    // Fields 80 and 81 are whole value records whose length depends on their kind, so the fields
    // behind them have no fixed byte offset.
    WriteBuiltinValue(out, i, "layer");
    WriteBuiltinValue(out, i, "sequence_instance");
    WriteUIFlags(out, i);
    Debug_WriteInstanceVariables(out, i, true);
}

void Debug_WriteInstanceList(IBuffer* out, bool enabled)
{
    DebugCount count(out);
    if (g_RunRoom == nullptr || !enabled) return;
    uint32_t written = 0;
    // Walks the room's active list only. Eight bytes each, an id and an object index; the full
    // record is a matter for Debug_WriteInstance.
    for (const CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext, ++written) {
        Buffer_WriteU32(out, uint32_t(i->i_id));
        Buffer_WriteU32(out, uint32_t(i->i_objectindex));
    }
    count.Fill(written);
}

// ---- call stack ---------------------------------------------------------------------

void Debug_WriteCallStack(IBuffer* out, VMContext* context, bool enabled)
{
    if (!enabled) {
        // Takes the place of the argument count, and no frame count follows. A stack left out thus
        // differs from an empty one, which sends two zeros.
        Buffer_WriteU32(out, kNotInstance);
        return;
    }
    const int32_t argc = context != nullptr && context->arguments != nullptr && context->argCount > 0 ? context->argCount : 0;
    Buffer_WriteU32(out, uint32_t(argc));
    if (argc > 0) WriteValues(out, context->arguments, argc);
    DebugCount count(out);
    uint32_t frames = 0;
    for (const VMContext* c = context; c != nullptr; c = c->outer) {
        // The innermost context is not sent as a frame, since the break state has described it
        // already; the contexts around it are. With two contexts holding 2 and 1 saved frames, the
        // count is 2 + 1 + 1 = 4.
        if (c != context) {
            WriteFrame(out, c->code, c->currentInstruction, c->self, c->other, c->argCount, c->arguments, c->locals);
            ++frames;
        }
        frames += WriteNestedFrames(out, c);
    }
    count.Fill(frames);
}

// ---- states -------------------------------------------------------------------------

void Debug_WriteDSCounts(IBuffer* out)
{
    // Six words told apart by position only, so the order is part of the format.
    for (int32_t slots : {g_DsLists.count, g_DsStacks.count, g_DsMaps.count, g_DsQueues.count, g_DsPriorities.count, g_DsGrids.count})
        Buffer_WriteU32(out, uint32_t(slots));
}

// The taken text is a temporary that lives until the whole call has returned, so its characters
// stay valid while they are written.
void Debug_WriteOutput(IBuffer* out) { Debug_WriteString(out, Debug_TakeOutput().c_str()); }

void Debug_WriteErrorText(IBuffer* out)
{
    Debug_WriteString(out, g_DebugLink.errorText.c_str());
    // Cleared once sent, so the same error is not reported again with the next break state.
    g_DebugLink.errorText.clear();
}

void Debug_WriteRenderStates(IBuffer* out)
{
    for (int32_t state = 1; state <= 37; ++state) Buffer_WriteU32(out, uint32_t(g_RenderStateManager.GetRenderState(state)));
}

void Debug_WriteTextureUse(IBuffer* out, bool enabled)
{
    DebugCount pages(out);
    // Both counts stand side by side ahead of both lists, so neither can be filled before the
    // walks below are done. Both are made before the early return, which leaves the two counts and
    // no entries.
    DebugCount surfaces(out);
    if (!enabled) return;
    uint32_t used = 0;
    for (int32_t page = 0; page < TexturePage_Count(); ++page) {
        // Empty slots are left out, so the id itself is sent and cannot be told from the position
        // in the list.
        if (TexturePage_GetRecord(page) == nullptr) continue;
        Buffer_WriteS32(out, page);
        ++used;
    }
    uint32_t made = 0;
    for (int32_t id = 0; id < Surface_SlotCount(); ++id) {
        const Surface* surface = Surface_Get(id);
        if (surface == nullptr) continue;
        Buffer_WriteS32(out, id);
        Buffer_WriteS32(out, surface->colourPage);
        ++made;
    }
    pages.Fill(used);
    surfaces.Fill(made);
}

void Debug_WriteBreakState(IBuffer* out, int32_t flags)
{
    // Covers the whole reply, since many of its parts read built-in variables, and is lifted on
    // return.
    QuietErrors quiet;
    if (g_VMContext != nullptr) {
        WriteRunningContext(out, g_VMContext, flags);
    } else {
        // This mark alone replaces the whole running-context part, call stack included; the
        // globals follow directly.
        Buffer_WriteU64(out, kNoContext);
    }
    Debug_WriteGlobals(out, (flags & DEBUG_STATE_GLOBALS) != 0);
    // Output, structure counts and error text are sent whatever the flags say.
    Debug_WriteOutput(out);
    Debug_WriteDSCounts(out);
    Debug_WriteInstanceList(out, (flags & DEBUG_STATE_INSTANCES) != 0);
    WriteRenderBlock(out, (flags & DEBUG_STATE_RENDER) != 0);
    Debug_WriteTextureUse(out, (flags & DEBUG_STATE_TEXTURES) != 0);
    Debug_WriteErrorText(out);
}

void Debug_WriteRunState(IBuffer* out, int32_t flags)
{
    // Uses the same writers as the break state but sends neither output nor error text, so a
    // pending error text waits for the next break state.
    Debug_WriteGlobals(out, (flags & DEBUG_STATE_GLOBALS) != 0);
    Debug_WriteDSCounts(out);
    Debug_WriteInstanceList(out, (flags & DEBUG_STATE_INSTANCES) != 0);
}
