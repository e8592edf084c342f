/*
 * Turns a saved rollback state back into instances with their built-in fields, variables and
 * nested objects. RollbackState_ReadInstances matches the room's instances against the id list,
 * then reads one record after another, and ReadMembers and RollbackState_ReadValue call each other
 * for nested data. One RollbackDeserializer goes through these calls: it maps reference ids to
 * objects already made, turns stored indices into instance ids and lists references to instances
 * not found yet. Those are filled in last, when the records have been read. The readers consume
 * the buffer strictly in order, so a field skipped or read twice shifts everything after it.
 */
#include "multiplayer/rollback_deserialize.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "buffer/IBuffer.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Method.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "multiplayer/Rollback_Serialize.h"
#include "multiplayer/Rollback_StateFormat.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "object/Instance_RollbackFrame.h"
#include "sequence/AnimCurve.h"

namespace {

// The fewest bytes one item of a list can take: counts are checked against
// them before anything is allocated.
constexpr uint32_t kMinValueBytes = 4;      // a kind word
constexpr uint32_t kMinMemberBytes = 1 + 4; // an empty name and a kind word
// An instance record without path or members: flags, object and sprite,
// nine floats, blend and mask, eighteen floats, persistent, twelve alarms,
// path present, mouse-over (s16), last image number, member count.
constexpr uint32_t kMinRecordBytes = 4 * 3 + 4 * 9 + 4 * 2 + 4 * 18 + 4 + 4 * 12 + 4 + 2 + 4 + 4;
// An empty name, then type, iterations and point count, as ReadCurveChannel reads them: 13 bytes.
constexpr uint32_t kMinChannelBytes = 1 + 4 * 3;
constexpr uint32_t kPointBytes = 4 * 6;

// A position at or past the end gives 0; a plain unsigned subtraction would wrap to a huge count
// there.
uint32_t BytesLeft(const IBuffer* buffer)
{
    return buffer->m_Position < buffer->m_Size ? buffer->m_Size - buffer->m_Position : 0;
}

// Returns false so that a reader can raise the error and fail in one statement.
bool Malformed()
{
    RaiseScriptError("Rollback data ends before its contents (malformed input?).");
    return false;
}

// Takes the whole size or nothing: when too little is left, neither out nor the position changes.
// Copying with memcpy lets a field start at an unaligned position, which the variable-length names
// make common.
bool Take(IBuffer* buffer, void* out, uint32_t size)
{
    if (BytesLeft(buffer) < size) return Malformed();
    std::memcpy(out, buffer->m_pAlignedData + buffer->m_Position, size);
    buffer->m_Position += size;
    return true;
}

// Reads the bytes of T as they lie in memory, so T must be a plain type and its size is part of
// the format.
template <typename T> bool Get(IBuffer* buffer, T* out) { return Take(buffer, out, uint32_t(sizeof *out)); }

// A count is refused before anything is made when its items could not fit
// in the bytes left.
bool CountFits(IBuffer* buffer, int32_t count, uint32_t minItemBytes)
{
    // The product is formed in 64 bits. In 32 bits, 0x40000000 items of 4 bytes would wrap to 0
    // and pass.
    if (count >= 0 && uint64_t(count) * minItemBytes <= BytesLeft(buffer)) return true;
    RaiseScriptError("Count %d does not fit in the rollback data left (malformed input?).", count);
    return false;
}

// The text at the position, terminated inside the data; it stays in the
// buffer.
bool GetText(IBuffer* buffer, const char** text)
{
    const uint32_t left = BytesLeft(buffer);
    const char* start = reinterpret_cast<const char*>(buffer->m_pAlignedData + buffer->m_Position);
    // The search stops at the end of the data, so a text without its terminator is an error
    // instead of a read beyond the buffer.
    const void* end = left > 0 ? std::memchr(start, 0, left) : nullptr;
    if (end == nullptr) return Malformed();
    // Moves past the terminator too: the name "hp" takes 3 bytes.
    buffer->m_Position += uint32_t(static_cast<const char*>(end) - start) + 1;
    *text = start;
    return true;
}

bool GetTextCopy(IBuffer* buffer, char** out)
{
    const char* text = nullptr;
    if (!GetText(buffer, &text)) return false;
    // The old text goes only after a complete new one was found, so a failed read leaves it in
    // place.
    MEM_FREE(*out);
    *out = MemoryManager_StrDup(text);
    return true;
}

// Writes the value without releasing what it held, so callers pass one that is already undefined.
// A null object is allowed and gives an object value with a null pointer. The barrier tells the
// garbage collector of the new link from owner to object.
void HoldObject(RValue* out, ZBObjectBase* owner, ZBObjectBase* object)
{
    out->obj = object;
    out->kind = VALUE_OBJECT;
    if (owner != nullptr && object != nullptr) GC_WriteBarrier(owner, object);
}

// Here self is the instance whose record is being read, and owner is the object that receives the
// variables. They are the same for an instance's own variables and differ inside nested objects.
bool ReadMembers(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner)
{
    int32_t count = 0;
    if (!Get(buffer, &count) || !CountFits(buffer, count, kMinMemberBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!RollbackState_ReadVariable(context, buffer, self, owner)) return false;
    }
    return true;
}

bool ReadArrayBody(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, RefArray* array)
{
    int32_t length = 0;
    if (!Get(buffer, &length) || !CountFits(buffer, length, kMinValueBytes)) return false;
    RValue* items = length > 0 ? static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(length))) : nullptr;
    // The slots become valid values before the array gets them, so a read that fails halfway, or
    // an element that refers back to this array, meets undefined entries and not raw memory.
    for (int32_t i = 0; i < length; ++i) Value_InitUndefined(&items[i]);
    MEM_FREE(array->items);
    array->items = items;
    array->length = length;
    array->capacity = length;
    // The block has its full length from the start and is not moved while it fills. That matters
    // because a deferred instance reference keeps the address of its slot until the end.
    for (int32_t i = 0; i < length; ++i) {
        if (!RollbackState_ReadValue(context, buffer, self, array->holder, &items[i])) return false;
    }
    return true;
}

bool ReadArray(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner, RValue* out)
{
    uint8_t header = 0;
    int32_t refId = 0;
    if (!Get(buffer, &header)) return false;
    if (header == REFERENCE_BACK) {
        if (!Get(buffer, &refId)) return false;
        auto* known = context->references.Find(refId);
        ZBObjectBase* holder = known != nullptr ? static_cast<ZBObjectBase*>(known->value) : nullptr;
        // The id table holds objects of other kinds as well, so the kind is checked before the
        // cast to an array holder.
        if (holder == nullptr || holder->m_kind != OBJECT_KIND_ARRAY) {
            RaiseScriptError("RefID %d has no object (malformed input?).", refId);
            return false;
        }
        RValue shared = {};
        shared.arr = static_cast<GCArrayThing*>(holder)->m_array;
        shared.kind = VALUE_ARRAY;
        Value_InitUndefined(out);
        Value_Assign(out, &shared);
        return true;
    }
    if (header != REFERENCE_NEW && header != REFERENCE_FRESH) {
        RaiseScriptError("Invalid ReferenceKind %d (malformed input?).", int(header));
        return false;
    }
    // A new reference carries an id for later back references; a fresh one has none and goes
    // straight on to its length.
    if (header == REFERENCE_NEW && !Get(buffer, &refId)) return false;
    RefArray* array = Array_MakeEmptyValue(out, owner);
    // Entered before the elements are read, so an array that contains itself can find its own id.
    if (header == REFERENCE_NEW) context->references.Insert(refId, array->holder);
    return ReadArrayBody(context, buffer, self, array);
}

// Makes an empty object of the kind; its fields and variables are read afterwards by ReadBody and
// ReadMembers. Methods do not come through here, since ReadMethod makes them from a function
// index. An unknown kind raises an error and gives null.
ZBObjectBase* CreateObjectOfKind(int32_t kind, ZBObjectBase* owner)
{
    ZBObjectBase* object = nullptr;
    switch (kind) {
    case OBJECT_KIND_STRUCT: {
        RValue value = {};
        Value_InitObject(&value, ObjectBase_Allocate(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT));
        Struct_MakePlain(&value);
        value.obj->m_class = "___struct___";
        object = value.obj;
        break;
    }
    case OBJECT_KIND_ANIMCURVE:
        object = g_AnimCurveManager.CreateCurve();
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        object = new CAnimCurveChannel;
        break;
    case OBJECT_KIND_CURVE_POINT:
        object = new CCurvePoint;
        break;
    default:
        RaiseScriptError("No idea how to create OBJECT_KIND=%d.", kind);
        return nullptr;
    }
    if (owner != nullptr) GC_WriteBarrier(owner, object);
    return object;
}

// The six floats are taken in one piece, so a point is either filled completely or left as it was
// made.
bool ReadCurvePoint(IBuffer* buffer, CCurvePoint* point)
{
    float fields[6];
    if (!Take(buffer, fields, sizeof fields)) return false;
    point->m_posx = fields[0];
    point->m_value = fields[1];
    point->m_inHandleX = fields[2];
    point->m_inHandleY = fields[3];
    point->m_outHandleX = fields[4];
    point->m_outHandleY = fields[5];
    return true;
}

bool ReadCurveChannel(IBuffer* buffer, CAnimCurveChannel* channel)
{
    int32_t count = 0;
    if (!GetTextCopy(buffer, &channel->m_name) || !Get(buffer, &channel->m_type) || !Get(buffer, &channel->m_iterations) ||
        !Get(buffer, &count) || !CountFits(buffer, count, kPointBytes))
        return false;
    std::vector<CCurvePoint*> points;
    points.reserve(size_t(count));
    bool complete = true;
    for (int32_t i = 0; i < count && complete; ++i) {
        // Listed before it is read, so that a point whose data ends early still reaches SetPoints.
        points.push_back(new CCurvePoint);
        complete = ReadCurvePoint(buffer, points.back());
    }
    // The points made belong to the channel even when the list ended early.
    channel->SetPoints(points.data(), int32_t(points.size()));
    return complete;
}

bool ReadCurve(IBuffer* buffer, CAnimCurve* curve)
{
    int32_t count = 0;
    int32_t asset = 0;
    if (!GetTextCopy(buffer, &curve->m_name) || !Get(buffer, &count) || !Get(buffer, &asset) ||
        !CountFits(buffer, count, kMinChannelBytes))
        return false;
    curve->m_isAsset = asset != 0;
    MEM_FREE(curve->m_channels);
    // Room for at least one pointer, so a curve without channels does not ask for a block of size
    // 0.
    curve->m_channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*) * size_t(count > 0 ? count : 1)));
    curve->m_channelCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* channel = new CAnimCurveChannel;
        // The channel is attached and counted before its contents are read. After a failure
        // m_channelCount covers exactly the channels that were made, not the count the data
        // announced.
        curve->m_channels[curve->m_channelCount++] = channel;
        GC_WriteBarrier(curve, channel);
        if (!ReadCurveChannel(buffer, channel)) return false;
    }
    return true;
}

bool ReadBody(IBuffer* buffer, ZBObjectBase* object)
{
    switch (object->m_kind) {
    case OBJECT_KIND_ANIMCURVE:
        return ReadCurve(buffer, static_cast<CAnimCurve*>(object));
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        return ReadCurveChannel(buffer, static_cast<CAnimCurveChannel*>(object));
    case OBJECT_KIND_CURVE_POINT:
        return ReadCurvePoint(buffer, static_cast<CCurvePoint*>(object));
    // Structs and methods have no fixed fields to read here; what follows for them is the variable
    // list.
    default:
        return true;
    }
}

// A method is made bound to its owner; its bound self follows when present.
ZBObjectBase* ReadMethod(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner)
{
    int32_t functionIndex = 0;
    int32_t bound = 0;
    if (!Get(buffer, &functionIndex)) return nullptr;
    RValue args[2];
    Value_InitUndefined(&args[0]);
    // Without an owner the first argument stays undefined.
    if (owner != nullptr) Value_InitObject(&args[0], owner);
    Value_InitRealFromInt(&args[1], functionIndex);
    RValue result;
    Value_InitUndefined(&result);
    F_Method(result, self, self, 2, args);
    // The function index comes from the data, so the result is checked before it is treated as a
    // method.
    if (Value_Kind(&result) != VALUE_OBJECT || result.obj == nullptr) {
        RaiseScriptError("Function %d of a method does not exist (malformed input?).", functionIndex);
        return nullptr;
    }
    auto* method = static_cast<CScriptRef*>(result.obj);
    if (owner != nullptr) GC_WriteBarrier(owner, method);
    if (!Get(buffer, &bound)) return nullptr;
    if (bound == 0) {
        // F_Method was given the owner to bind to; a stored flag of 0 takes that binding away
        // again.
        Value_Free(&method->m_boundSelf);
        Value_InitUnset(&method->m_boundSelf);
        return method;
    }
    return RollbackState_ReadValue(context, buffer, self, method, &method->m_boundSelf) ? method : nullptr;
}

// The object a reference header names; *complete when no body follows.
bool ReadObjectRef(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner, int32_t kind,
                   ZBObjectBase** object, bool* complete)
{
    uint8_t header = 0;
    int32_t refId = 0;
    if (!Get(buffer, &header)) return false;
    *complete = header == REFERENCE_BACK || header == REFERENCE_SELF;
    switch (header) {
    case REFERENCE_NEW:
    case REFERENCE_FRESH:
        if (header == REFERENCE_NEW && !Get(buffer, &refId)) return false;
        *object = kind == OBJECT_KIND_SCRIPTREF ? ReadMethod(context, buffer, self, owner) : CreateObjectOfKind(kind, owner);
        if (*object == nullptr) return false;
        // Registered while still empty, because the caller reads body and variables next and these
        // may refer back to the object.
        if (header == REFERENCE_NEW) context->references.Insert(refId, *object);
        return true;
    case REFERENCE_BACK: {
        if (!Get(buffer, &refId)) return false;
        auto* known = context->references.Find(refId);
        *object = known != nullptr ? static_cast<ZBObjectBase*>(known->value) : nullptr;
        // The id must lead to an object of the kind the data announced, since ReadBody and other
        // users cast by kind.
        if (*object != nullptr && (*object)->m_kind == kind) return true;
        RaiseScriptError("RefID %d has no object (malformed input?).", refId);
        return false;
    }
    case REFERENCE_SELF:
        *object = self;
        if (self != nullptr) return true;
        RaiseScriptError("Invalid ReferenceKind %d (malformed input?).", int(header));
        return false;
    default:
        RaiseScriptError("Invalid ReferenceKind %d (malformed input?).", int(header));
        return false;
    }
}

bool ReadInstanceObject(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner, RValue* out)
{
    int32_t id = 0;
    int32_t objectIndex = 0;
    if (!Get(buffer, &id) || !Get(buffer, &objectIndex)) return false;
    // An id of -1 stands for the instance whose record is being read.
    CInstance* instance = id == -1 ? self : CInstance::FindById(id);
    HoldObject(out, owner, instance);
    // The value holds null for now. The address of out is kept until
    // RollbackState_ResolveInstanceRefs, so it must stay valid that long or be replaced, as
    // RollbackState_ReadVariable does. The object index is used only in the error message.
    if (instance == nullptr && id != -1) context->deferred.push_back({owner, out, id, objectIndex});
    return true;
}

// The layout is a null flag, the kind, a reference header, the body and the variables. A null
// object ends after the flag, an instance goes on with id and object index, and a back or self
// reference ends with its header data.
bool ReadObject(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner, RValue* out)
{
    int32_t isNull = 0;
    int32_t kind = 0;
    if (!Get(buffer, &isNull)) return false;
    if (isNull != 0) {
        HoldObject(out, owner, nullptr);
        return true;
    }
    if (!Get(buffer, &kind)) return false;
    if (kind == OBJECT_KIND_INSTANCE) return ReadInstanceObject(context, buffer, self, owner, out);
    ZBObjectBase* object = nullptr;
    bool complete = false;
    if (!ReadObjectRef(context, buffer, self, owner, kind, &object, &complete)) return false;
    // Stored before body and variables are read, so out already leads to the object if one of them
    // fails.
    HoldObject(out, owner, object);
    if (complete) return true;
    return ReadBody(buffer, object) && ReadMembers(context, buffer, self, object);
}

bool ReadReference(RollbackDeserializer* context, IBuffer* buffer, RValue* out)
{
    int32_t index = 0;
    if (!Get(buffer, &index)) return false;
    // With an id list, the stored number is a position in it: for ids {100003, 100007}, index 1
    // becomes 100007. Without a list the number is taken as it is.
    if (!context->ids.empty()) {
        const int32_t count = int32_t(context->ids.size());
        if (index < 0 || index >= count) {
            RaiseScriptError(
                "Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in [0, %d].", index,
                count);
            return false;
        }
        index = context->ids[size_t(index)];
    }
    // The reference type fills the upper 32 bits and the index the lower ones. The cast to
    // uint32_t keeps a negative index from spreading its sign over the type.
    out->payload = (uint64_t(uint32_t(REFTYPE_INSTANCE)) << 32) | uint32_t(index);
    return true;
}

bool ReadPathRecord(IBuffer* buffer, CInstance* instance)
{
    if (instance->pPath == nullptr) instance->pPath = new SInstancePathTimeline;
    SInstancePathTimeline* path = instance->pPath;
    float position = 0;
    float previous = 0;
    // Position and previous position go through locals, so the instance receives them only after
    // clamping, and only when the whole record could be read.
    if (!Get(buffer, &path->i_pathindex) || !Get(buffer, &position) || !Get(buffer, &previous) ||
        !Get(buffer, &path->i_pathspeed) || !Get(buffer, &path->i_pathscale) || !Get(buffer, &path->i_pathorientation) ||
        !Get(buffer, &path->i_pathend) || !Get(buffer, &path->i_pathxstart) || !Get(buffer, &path->i_pathystart) ||
        !Get(buffer, &path->i_timelineindex) || !Get(buffer, &path->i_timelineprevposition) ||
        !Get(buffer, &path->i_timelineposition) || !Get(buffer, &path->i_timelinespeed))
        return false;
    // Kept in [0, 1] as the path setters keep them.
    path->i_pathposition = position < 0 ? 0 : position > 1 ? 1 : position;
    path->i_pathpositionprevious = previous < 0 ? 0 : previous > 1 ? 1 : previous;
    return true;
}

// Keep leaves the instance's object alone, Set assigns the stored one, and SetDetached assigns it
// while passing false for the active argument, whatever the flags say.
enum class ObjectMode { Keep, Set, SetDetached };

bool ReadObjectIndex(IBuffer* buffer, CInstance* instance, ObjectMode mode)
{
    int32_t objectIndex = 0;
    if (!Get(buffer, &objectIndex)) return false;
    // The index has been read by now even though it is not used; skipping the read would shift the
    // fields that follow.
    if (mode == ObjectMode::Keep) return true;
    if (!Object_Exists(objectIndex)) {
        RaiseScriptError("Object %d of a rollback instance does not exist (malformed input?).", objectIndex);
        return false;
    }
    // Looks at the flags that ReadBuiltinFields has just restored, which is why they are merged
    // before the object index is handled.
    const bool active = (instance->m_Instflags & INSTANCE_DEACTIVATED) == 0;
    instance->SetObjectIndex(objectIndex, mode == ObjectMode::Set && active);
    return true;
}

bool ReadBuiltinFields(IBuffer* buffer, CInstance* instance, ObjectMode mode)
{
    uint32_t flags = 0;
    if (!Get(buffer, &flags)) return false;
    // Where the instance sits (layer, collision tree) stays the live one's.
    instance->m_Instflags =
        (flags & ~ROLLBACK_UNSAVED_INSTANCE_FLAGS) | (instance->m_Instflags & ROLLBACK_UNSAVED_INSTANCE_FLAGS);
    if (!ReadObjectIndex(buffer, instance, mode) || !Get(buffer, &instance->i_spriteindex)) return false;
    float leading[9];
    if (!Take(buffer, leading, sizeof leading)) return false;
    // The order of this table is the order of the floats in the data, so swapping two entries
    // silently swaps two fields. The same goes for the motion table below, where the box comes as
    // left, right, top, bottom.
    float* const leadingFields[] = {&instance->i_sequencePos, &instance->i_lastSequencePos, &instance->i_sequenceDir,
                                    &instance->i_imageindex,  &instance->i_imagespeed,      &instance->i_imagescalex,
                                    &instance->i_imagescaley, &instance->i_imageangle,      &instance->i_imagealpha};
    for (size_t i = 0; i < std::size(leading); ++i) *leadingFields[i] = leading[i];
    if (!Get(buffer, &instance->i_imageblend) || !Get(buffer, &instance->i_maskindex)) return false;
    float motion[18];
    if (!Take(buffer, motion, sizeof motion)) return false;
    float* const motionFields[] = {&instance->i_depth,
                                   &instance->i_x,
                                   &instance->i_y,
                                   &instance->i_xstart,
                                   &instance->i_ystart,
                                   &instance->i_xprevious,
                                   &instance->i_yprevious,
                                   &instance->i_direction,
                                   &instance->i_speed,
                                   &instance->i_friction,
                                   &instance->i_gravitydir,
                                   &instance->i_gravity,
                                   &instance->i_hspeed,
                                   &instance->i_vspeed,
                                   &instance->i_bbox[BBOX_LEFT],
                                   &instance->i_bbox[BBOX_RIGHT],
                                   &instance->i_bbox[BBOX_TOP],
                                   &instance->i_bbox[BBOX_BOTTOM]};
    for (size_t i = 0; i < std::size(motion); ++i) *motionFields[i] = motion[i];
    int32_t persistent = 0;
    int32_t hasPath = 0;
    if (!Get(buffer, &persistent) || !Take(buffer, instance->timer, sizeof instance->timer) || !Get(buffer, &hasPath))
        return false;
    // Persistence is stored as a field of its own, and it overrides the bit that came with the
    // flags.
    instance->m_Instflags =
        persistent != 0 ? instance->m_Instflags | INSTANCE_PERSISTENT : instance->m_Instflags & ~INSTANCE_PERSISTENT;
    if (hasPath == 1 && !ReadPathRecord(buffer, instance)) return false;
    return Get(buffer, &instance->m_nMouseOver) && Get(buffer, &instance->i_lastImageNumber);
}

bool ReadInstanceRecord(RollbackDeserializer* context, IBuffer* buffer, CInstance* instance, ObjectMode mode)
{
    // The instance is both self and owner, so its variables land on it and a self reference inside
    // them leads back to it.
    return ReadBuiltinFields(buffer, instance, mode) && ReadMembers(context, buffer, instance, instance);
}

// A reused instance goes back onto the layer it names when the room holds
// its element elsewhere.
void RestoreLayer(CInstance* instance)
{
    CRoom* room = g_RunRoom;
    CLayer* named = instance->m_layerId != -1 ? Layer_Find(room, instance->m_layerId) : nullptr;
    // An instance that names no layer, or one the room does not have, stays where it is.
    if (named == nullptr) return;
    auto* element = room->m_instanceElements.Find(instance->i_id);
    CLayer* holding = element != nullptr && element->value != nullptr ? element->value->m_layer : nullptr;
    if (holding == named) return;
    // The id is first set to the layer that really holds the element, or to -1 when none does,
    // before the instance is handed over to the named layer.
    instance->m_layerId = holding != nullptr ? holding->m_id : -1;
    Layer_AddInstanceToLayer(room, named, instance, 0);
}

CInstance* CreateRoomInstance()
{
    auto* instance = new CInstance(0, 0, ++g_LastInstanceId, Object_InternalIndex(), true);
    g_RunRoom->AddInstance(instance);
    return instance;
}

// The forced destruction of an instance the state does not name: its
// clean-up event runs, its destroy event does not.
void DestroyWithoutDestroyEvent(CInstance* instance)
{
    if ((instance->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) return;
    PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
    // The flag follows the event, so the clean-up code still sees an instance that is not marked
    // destroyed.
    instance->m_Instflags |= INSTANCE_DESTROYED;
}

// Instances the state does not name go, except those already queued for
// destruction at or before the loaded frame; the others are kept by id.
std::unordered_map<int32_t, CInstance*> MatchRoomInstances(const std::unordered_set<int32_t>& named)
{
    std::unordered_map<int32_t, CInstance*> kept;
    std::vector<CInstance*> unnamed;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        // Instances without the managed flag are neither kept by id nor destroyed.
        if ((instance->m_Instflags & INSTANCE_MANAGED) == 0) continue;
        if (named.count(instance->i_id) != 0) {
            kept[instance->i_id] = instance;
            continue;
        }
        // When frame 10 is loaded, an instance queued at frame 8 is left to its queue, while one
        // queued at frame 12 is destroyed here.
        const bool queuedEarlier = (instance->m_Instflags & INSTANCE_DESTROY_QUEUED) != 0 &&
                                   uint64_t(instance->m_destroyFrame) <= Run_GetRollbackFrame();
        if (!queuedEarlier) unnamed.push_back(instance);
    }
    // Done after the walk, so that no clean-up event runs while the room's list is being followed.
    for (CInstance* instance : unnamed) DestroyWithoutDestroyEvent(instance);
    return kept;
}

bool ReadIdList(RollbackDeserializer* context, const int32_t* idList, int32_t idListLength)
{
    if (idList == nullptr) return true;
    // The first word is the number of ids and the ids follow. The length counts bytes, so three
    // ids need at least 16; a length below 4 cannot hold the count and is refused as -1.
    const int32_t count = idListLength >= 4 ? idList[0] : -1;
    if (count < 0 || int64_t(count) * 4 + 4 > idListLength) {
        RaiseScriptError("Rollback id list of %d bytes is malformed.", idListLength);
        return false;
    }
    context->ids.assign(idList + 1, idList + 1 + count);
    return true;
}

} // namespace

bool RollbackState_ReadInstances(IBuffer* buffer, const int32_t* idList, int32_t idListLength)
{
    RollbackDeserializer context;
    if (g_RunRoom == nullptr || !ReadIdList(&context, idList, idListLength)) return false;
    // Without an id list nothing is named, and kept comes back empty.
    const std::unordered_set<int32_t> named(context.ids.begin(), context.ids.end());
    std::unordered_map<int32_t, CInstance*> kept = MatchRoomInstances(named);
    int32_t count = 0;
    // A record takes at least 194 bytes, so with 1000 bytes left a count of 5 passes (970) and 6
    // is refused (1164).
    if (!Get(buffer, &count) || !CountFits(buffer, count, kMinRecordBytes)) return false;
    // Records carry no id of their own and are paired with the list by position, so both counts
    // must agree.
    if (idList != nullptr && count != int32_t(context.ids.size())) {
        RaiseScriptError("Rollback state holds %d instances but its id list %d (malformed input?).", count,
                         int32_t(context.ids.size()));
        return false;
    }
    if (idList != nullptr || count == 0) {
        for (int32_t id : context.ids) {
            auto found = kept.find(id);
            if (found == kept.end()) {
                if (!ReadInstanceRecord(&context, buffer, CreateRoomInstance(), ObjectMode::Set)) return false;
                continue;
            }
            // The instance already has its object, so the stored index is read and passed over.
            if (!ReadInstanceRecord(&context, buffer, found->second, ObjectMode::Keep)) return false;
            RestoreLayer(found->second);
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (!ReadInstanceRecord(&context, buffer, CreateRoomInstance(), ObjectMode::Set)) return false;
        }
    }
    // Has to wait until the records are read, since one may refer to an instance that a later
    // record brings.
    RollbackState_ResolveInstanceRefs(&context);
    return true;
}

bool RollbackState_ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* out)
{
    RollbackDeserializer context;
    int32_t count = 0;
    if (!Get(buffer, &count) || !CountFits(buffer, count, kMinRecordBytes)) return true;
    for (int32_t i = 0; i < count; ++i) {
        // Made with id 0 and not added to the room. The caller owns these instances and gives them
        // back through RollbackState_DeleteDetachedInstances.
        auto* instance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
        // Added to the list before it is read, so an instance whose record breaks off is still
        // deleted with the others.
        out->push_back(instance);
        if (!ReadInstanceRecord(&context, buffer, instance, ObjectMode::SetDetached)) break;
    }
    return true;
}

void RollbackState_DeleteDetachedInstances(std::vector<CInstance*>* instances)
{
    for (CInstance* instance : *instances) delete instance;
    // Emptied so that no deleted pointers stay behind and a second call does nothing.
    instances->clear();
}

bool RollbackState_ReadInstance(RollbackDeserializer* context, IBuffer* buffer, CInstance* instance, bool setObject)
{
    ReadInstanceRecord(context, buffer, instance, setObject ? ObjectMode::Set : ObjectMode::Keep);
    return true;
}

bool RollbackState_ReadVariable(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner)
{
    const char* name = nullptr;
    if (!GetText(buffer, &name)) return false;
    // Entries from here on were added by this variable's value, so the loop below need not look at
    // older ones.
    const size_t deferredBefore = context->deferred.size();
    RValue value;
    Value_InitUndefined(&value);
    CValueRelease release(&value, 1);
    if (!RollbackState_ReadValue(context, buffer, self, owner, &value)) return false;
    // Without an owner the value is read, to move past it, and dropped. The cell is then null, and
    // RollbackState_ResolveInstanceRefs skips a null place.
    RValue* cell = owner != nullptr ? owner->SetMemberValue(name, &value, VALUE_FLAGS_ALL) : nullptr;
    // An instance still to be made is filled into the member, not into the
    // value read here.
    for (size_t i = deferredBefore; i < context->deferred.size(); ++i) {
        // The local value is gone after the return, so its address must not stay in the list.
        // Entries that point into the elements of an array keep their place.
        if (context->deferred[i].place == &value) context->deferred[i].place = cell;
    }
    return true;
}

bool RollbackState_ReadValue(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner, RValue* out)
{
    uint32_t kindWord = 0;
    if (!Get(buffer, &kindWord)) return false;
    // The old contents are released and the value made undefined before anything is read, so a
    // failure below does not leave a stale value behind.
    Value_Free(out);
    Value_InitUndefined(out);
    const uint32_t kind = kindWord & VALUE_KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
    // A bool is stored as a real too, so both take the same number of bytes.
    case VALUE_BOOL:
        out->kind = kind;
        return Get(buffer, &out->real);
    case VALUE_STRING: {
        const char* text = nullptr;
        if (!GetText(buffer, &text)) return false;
        Value_InitStringCopy(out, text);
        return true;
    }
    case VALUE_ARRAY:
        return ReadArray(context, buffer, self, owner, out);
    case VALUE_PTR:
    case VALUE_INT64:
        out->kind = kind;
        return Get(buffer, &out->payload);
    case VALUE_UNDEFINED:
    // These two consist of the kind word alone.
    case VALUE_NULL:
        out->kind = kind;
        return true;
    case VALUE_OBJECT:
        return ReadObject(context, buffer, self, owner, out);
    case VALUE_INT32:
        out->kind = kind;
        return Get(buffer, &out->i32);
    case VALUE_REF:
        out->kind = kind;
        return ReadReference(context, buffer, out);
    default:
        RaiseScriptError("Invalid RValue in deserialisation.");
        return false;
    }
}

void RollbackState_ResolveInstanceRefs(RollbackDeserializer* context)
{
    for (const RollbackDeferredRef& entry : context->deferred) {
        CInstance* instance = CInstance::FindById(entry.id);
        if (instance == nullptr) {
            RaiseScriptError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", entry.id,
                             entry.objectIndex, Object_GetName(entry.objectIndex));
            // The first instance that cannot be found ends the pass; entries after it keep their
            // null.
            return;
        }
        if (entry.place != nullptr) HoldObject(entry.place, entry.holder, instance);
    }
}
