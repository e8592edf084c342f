/*
 * Writes the managed instances of the running room into a byte buffer: their count, then for each
 * one its built-in fields and its variables. Values are written recursively, arrays and objects
 * leading back to RollbackState_WriteValue. One serializer context has to serve the whole state,
 * because it holds the table from instance ids to ordinals and the numbers of arrays and objects
 * already written. A false result starts at a value of a kind that cannot be written and is handed
 * up through every caller, leaving a partial state in the buffer.
 */
#include "multiplayer/Rollback_Serialize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Method.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "multiplayer/Rollback_StateFormat.h"
#include "object/Instance.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "sequence/AnimCurve.h"

namespace {

// A state of a few instances already takes kilobytes: the first growth of
// the listener's small buffer goes straight to this.
constexpr uint64_t kFirstGrowth = 64 * 1024;

// Written fields go straight into the buffer's bytes, which grow by
// doubling; the buffer's own growth is to the exact end, and its typed
// writes cost more than the copy of a field.
void WriteRaw(IBuffer* buffer, const void* data, int32_t size)
{
    // The sum is taken in 64 bits, so it cannot wrap before it is compared with the size.
    const uint64_t end = uint64_t(buffer->m_Position) + uint64_t(size);
    // The largest of three sizes wins: a full 100 KiB buffer grows to 200 KiB for one more field,
    // a 1 KiB buffer to 64 KiB, and a write longer than both gets exactly what it needs.
    if (end > buffer->m_Size) buffer->Resize(int32_t(std::max({end, uint64_t(buffer->m_Size) * 2, kFirstGrowth})));
    std::memcpy(buffer->m_pAlignedData + buffer->m_Position, data, size_t(size));
    buffer->m_Position = uint32_t(end);
    // The used size only grows, so writing over earlier bytes does not shorten the content.
    if (end > buffer->m_UsedSize) buffer->m_UsedSize = uint32_t(end);
}

// The type argument fixes how many bytes the field takes in the state, so callers name it and do
// not leave it to deduction. The bytes are copied in the machine's own order.
template <typename T> void Put(IBuffer* buffer, T value) { WriteRaw(buffer, &value, int32_t(sizeof value)); }

void PutString(IBuffer* buffer, const char* text)
{
    // A value without text writes the empty text.
    if (text == nullptr) text = "";
    // The terminating zero is written too; it is the only mark of where the text ends, as no
    // length is stored.
    WriteRaw(buffer, text, int32_t(std::strlen(text) + 1));
}

using MemberEntry = std::pair<int32_t, const RValue*>;

// Unset cells are skipped; the rest in ascending slot id order. Most maps
// are small: their entries stay in the caller's array, without an
// allocation per map.
template <size_t N>
const MemberEntry* SortedMembers(ZBObjectBase* owner, MemberEntry (&small)[N], std::vector<MemberEntry>* large, size_t* count)
{
    *count = 0;
    SlotMap* map = owner != nullptr ? owner->m_members : nullptr;
    if (map == nullptr) return small;
    MemberEntry* out = small;
    // Used() bounds the number of entries copied below, since unset ones are skipped. Up to N
    // entries fit the caller's array; with N = 32, a map of 33 goes to the vector.
    if (size_t(map->Used()) > N) {
        large->resize(size_t(map->Used()));
        out = large->data();
    }
    for (int32_t i = 0; i < map->Capacity(); ++i) {
        const auto& entry = map->Entries()[i];
        if (entry.IsUsed() && entry.value != nullptr && Value_Kind(entry.value) != VALUE_UNSET)
            out[(*count)++] = {entry.key, entry.value};
    }
    // Storage order can differ between maps with equal members, so sorting by slot id keeps that
    // order out of the bytes.
    std::stable_sort(out, out + *count, [](const MemberEntry& a, const MemberEntry& b) { return a.first < b.first; });
    return out;
}

// Members after a "new" header: a count, then name and value of each.
bool WriteMemberList(RollbackSerializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner)
{
    // The count is known only after the members are written, so a zero holds its place. The place
    // is kept as an offset and not as a pointer, because the buffer may be reallocated while the
    // members are written.
    const uint32_t countAt = buffer->m_Position;
    Put<int32_t>(buffer, 0);
    int32_t count = 0;
    if (!RollbackState_WriteVariables(context, buffer, self, owner, &count)) return false;
    // Patches the count directly, without moving the write position from the end of the members.
    std::memcpy(buffer->m_pAlignedData + countAt, &count, sizeof count);
    return true;
}

// Written field by field, so neither padding nor the struct's layout in memory enters the state.
// The order and the widths are the format.
void WritePathRecord(IBuffer* buffer, const SInstancePathTimeline* path)
{
    Put<int32_t>(buffer, path->i_pathindex);
    Put<float>(buffer, path->i_pathposition);
    Put<float>(buffer, path->i_pathpositionprevious);
    Put<float>(buffer, path->i_pathspeed);
    Put<float>(buffer, path->i_pathscale);
    Put<float>(buffer, path->i_pathorientation);
    Put<int32_t>(buffer, path->i_pathend);
    Put<float>(buffer, path->i_pathxstart);
    Put<float>(buffer, path->i_pathystart);
    Put<int32_t>(buffer, path->i_timelineindex);
    Put<float>(buffer, path->i_timelineprevposition);
    Put<float>(buffer, path->i_timelineposition);
    Put<float>(buffer, path->i_timelinespeed);
}

void WriteBuiltinFields(IBuffer* buffer, CInstance* instance)
{
    // The flags in the mask are left out of the state, so a difference in one of them alone does
    // not change the bytes.
    Put<uint32_t>(buffer, instance->m_Instflags & ~ROLLBACK_UNSAVED_INSTANCE_FLAGS);
    Put<int32_t>(buffer, instance->i_objectindex);
    Put<int32_t>(buffer, instance->i_spriteindex);
    // Gathered so that one write replaces nine; the 36 bytes are the same as nine single floats.
    // Inserting or moving an entry changes the format.
    const float leading[] = {instance->i_sequencePos, instance->i_lastSequencePos, instance->i_sequenceDir,
                             instance->i_imageindex,  instance->i_imagespeed,      instance->i_imagescalex,
                             instance->i_imagescaley, instance->i_imageangle,      instance->i_imagealpha};
    WriteRaw(buffer, leading, int32_t(sizeof leading));
    Put<uint32_t>(buffer, instance->i_imageblend);
    Put<int32_t>(buffer, instance->i_maskindex);
    const float motion[] = {instance->i_depth,
                            instance->i_x,
                            instance->i_y,
                            instance->i_xstart,
                            instance->i_ystart,
                            instance->i_xprevious,
                            instance->i_yprevious,
                            instance->i_direction,
                            instance->i_speed,
                            instance->i_friction,
                            instance->i_gravitydir,
                            instance->i_gravity,
                            instance->i_hspeed,
                            instance->i_vspeed,
                            instance->i_bbox[BBOX_LEFT],
                            instance->i_bbox[BBOX_RIGHT],
                            instance->i_bbox[BBOX_TOP],
                            instance->i_bbox[BBOX_BOTTOM]};
    WriteRaw(buffer, motion, int32_t(sizeof motion));
    Put<int32_t>(buffer, (instance->m_Instflags & INSTANCE_PERSISTENT) != 0 ? 1 : 0);
    WriteRaw(buffer, instance->timer, int32_t(sizeof instance->timer));
    // The flag tells a reader whether a path record follows; an instance without one takes just
    // these four bytes.
    Put<int32_t>(buffer, instance->pPath != nullptr ? 1 : 0);
    if (instance->pPath != nullptr) WritePathRecord(buffer, instance->pPath);
    Put<int16_t>(buffer, instance->m_nMouseOver);
    Put<float>(buffer, instance->i_lastImageNumber);
}

bool WriteArray(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const RValue* value)
{
    RefArray* array = value->arr;
    // A missing array is written as fresh with length 0. It takes no reference number, as there is
    // nothing a later value could point back to.
    if (array == nullptr) {
        Put<uint8_t>(buffer, REFERENCE_FRESH);
        Put<int32_t>(buffer, 0);
        return true;
    }
    // An array is recognised by its holder. True means a short reference was written and no
    // elements may follow. Otherwise the array is already registered before its elements are
    // written, so an array that contains itself ends in a back reference.
    if (RollbackState_WriteObjectRef(context, buffer, self, array->holder)) return true;
    Put<int32_t>(buffer, array->length);
    for (int32_t i = 0; i < array->length; ++i) {
        if (!RollbackState_WriteValue(context, buffer, self, &array->items[i])) return false;
    }
    return true;
}

// A reference keeps only its index, which becomes the ordinal of a saved
// instance; any other reference of a state is undefined.
void WriteReference(RollbackSerializer* context, IBuffer* buffer, const RValue* value)
{
    const int32_t index = Value_RefIndex(value);
    // Without an instance table there are no ordinals to translate to, so the index is written as
    // it is.
    if (!context->hasInstanceTable) {
        Put<uint32_t>(buffer, value->kind);
        Put<int32_t>(buffer, index);
        return;
    }
    // If the ids 100005 and 100009 are saved in that order, a reference to 100009 is written as 1,
    // and one to 100020 as undefined. The lookup precedes the kind because a miss changes the kind
    // that is written.
    auto* ordinal = context->instances.Find(index);
    if (ordinal == nullptr) {
        Put<uint32_t>(buffer, VALUE_UNDEFINED);
        return;
    }
    Put<uint32_t>(buffer, value->kind);
    Put<int32_t>(buffer, ordinal->value);
}

void WriteCurvePoint(IBuffer* buffer, const CCurvePoint* point)
{
    const float fields[] = {point->m_posx,      point->m_value,      point->m_inHandleX,
                            point->m_inHandleY, point->m_outHandleX, point->m_outHandleY};
    WriteRaw(buffer, fields, int32_t(sizeof fields));
}

void WriteCurveChannel(IBuffer* buffer, const CAnimCurveChannel* channel)
{
    // The point count goes ahead of the points, so their number is known before the first one is
    // read.
    PutString(buffer, channel->m_name);
    Put<int32_t>(buffer, channel->m_type);
    Put<int32_t>(buffer, channel->m_iterations);
    Put<int32_t>(buffer, channel->m_pointCount);
    for (int32_t i = 0; i < channel->m_pointCount; ++i) WriteCurvePoint(buffer, channel->m_points[i]);
}

void WriteCurve(IBuffer* buffer, const CAnimCurve* curve)
{
    PutString(buffer, curve->m_name);
    Put<int32_t>(buffer, curve->m_channelCount);
    Put<int32_t>(buffer, curve->m_isAsset ? 1 : 0);
    for (int32_t i = 0; i < curve->m_channelCount; ++i) WriteCurveChannel(buffer, curve->m_channels[i]);
}

// An unset or undefined self counts as unbound: the flag is 0 and nothing follows. A struct that
// holds a method bound to that same struct does not recurse forever, since
// RollbackState_WriteObject registers both before it writes their contents.
bool WriteMethodBody(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const RValue* value)
{
    Put<int32_t>(buffer, Method_GetFunctionIndex(value));
    const CScriptRef* method = static_cast<const CScriptRef*>(value->obj);
    const bool bound = Value_Kind(&method->m_boundSelf) != VALUE_UNSET && Value_Kind(&method->m_boundSelf) != VALUE_UNDEFINED;
    Put<int32_t>(buffer, bound ? 1 : 0);
    return !bound || RollbackState_WriteValue(context, buffer, self, &method->m_boundSelf);
}

} // namespace

// FNV-1a over eight address bytes, lowest first. Addresses differ from run to run, so the hash
// suits lookups in memory but must not reach the state. The final test ignores the top bit, so
// 0x80000000 becomes 1 as well.
uint32_t Rollback_HashAddress(const void* address)
{
    uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(address));
    uint32_t hash = 2166136261u;
    for (int i = 0; i < 8; ++i, bits >>= 8) hash = (hash ^ uint32_t(bits & 0xFF)) * 16777619u;
    // The map keeps 0 for an empty entry.
    return (hash & 0x7FFFFFFFu) != 0 ? hash : 1u;
}

// The order of this list, which is the order of the room's active list, gives each instance its
// ordinal in the state. Instances destroyed or queued for it are left out, so references to them
// are written as undefined. Without a running room the list is empty.
std::vector<CInstance*> RollbackState_SavedInstances()
{
    std::vector<CInstance*> saved;
    if (g_RunRoom == nullptr) return saved;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        const uint32_t flags = instance->m_Instflags;
        if ((flags & INSTANCE_MANAGED) != 0 && (flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED)) == 0)
            saved.push_back(instance);
    }
    return saved;
}

// The id list is allocated here and handed to the caller, also when the result is false. Its
// length is in bytes: three instances give 4 * 3 + 4 = 16, holding the number 3 and then the three
// ids in the order of the saved instances.
bool RollbackState_WriteInstances(IBuffer* buffer, int32_t** idList, int32_t* idListLength, int32_t* count)
{
    const std::vector<CInstance*> saved = RollbackState_SavedInstances();
    const int32_t n = int32_t(saved.size());
    *idListLength = 4 * n + 4;
    *idList = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(*idListLength), __FILE__, __LINE__, true));
    (*idList)[0] = n;
    RollbackSerializer context;
    context.hasInstanceTable = true;
    // All ids go into the table before the first instance is written, because a variable may refer
    // to an instance that comes later.
    for (int32_t k = 0; k < n; ++k) {
        (*idList)[k + 1] = saved[size_t(k)]->i_id;
        context.instances.Insert(saved[size_t(k)]->i_id, k);
    }
    *count = n;
    Put<int32_t>(buffer, n);
    for (CInstance* instance : saved) {
        if (!RollbackState_WriteInstance(&context, buffer, instance)) return false;
    }
    return true;
}

bool RollbackState_WriteInstance(RollbackSerializer* context, IBuffer* buffer, CInstance* instance)
{
    // WriteBuiltinFields copies the stored bounding box, so a box marked as outdated is computed
    // first.
    if ((instance->m_Instflags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(instance, true);
    WriteBuiltinFields(buffer, instance);
    // The instance is both self and owner here. Further down the owner changes to the struct being
    // written, while self stays the instance.
    return WriteMemberList(context, buffer, instance, instance);
}

// Adds to the count and does not reset it, so the caller starts it at zero. Each member is its
// name as text followed by its value.
bool RollbackState_WriteVariables(RollbackSerializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner,
                                  int32_t* count)
{
    // Local to each call, so a nested struct written from inside the loop cannot overwrite the
    // list being walked.
    MemberEntry small[32];
    std::vector<MemberEntry> large;
    size_t n = 0;
    const MemberEntry* members = SortedMembers(owner, small, &large, &n);
    for (size_t i = 0; i < n; ++i) {
        PutString(buffer, Variable_GetName(members[i].first));
        if (!RollbackState_WriteValue(context, buffer, self, members[i].second)) return false;
        ++*count;
    }
    return true;
}

bool RollbackState_WriteValue(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const RValue* value)
{
    const uint32_t kind = Value_Kind(value);
    // References are handled before the kind is written, because WriteReference may have to write
    // undefined in its place.
    if (kind == VALUE_REF) {
        WriteReference(context, buffer, value);
        return true;
    }
    Put<uint32_t>(buffer, value->kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        Put<double>(buffer, value->real);
        return true;
    case VALUE_STRING:
        PutString(buffer, Value_GetStringText(value));
        return true;
    case VALUE_ARRAY:
        return WriteArray(context, buffer, self, value);
    case VALUE_PTR:
    case VALUE_INT64:
        // The 64 bits are copied as they are; for a pointer that is the address and not what it
        // points to.
        Put<uint64_t>(buffer, value->payload);
        return true;
    // The kind written above already says everything.
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return RollbackState_WriteObject(context, buffer, self, value);
    case VALUE_INT32:
        Put<int32_t>(buffer, value->i32);
        return true;
    default:
        // The error may return while errors are suppressed, so the false result is what stops the
        // rest of the state from being written.
        RaiseScriptError("Can't serialize RValue with kind=%d (%s).", int(value->kind), Value_KindName(value));
        return false;
    }
}

// True means the value is complete; false means the object is new and the caller must write its
// contents next. An object first met as number 4 writes REFERENCE_NEW and 4, and at every later
// meeting REFERENCE_BACK and 4. Numbers run on across all instances of a state, so an object
// shared by two instances is written once.
bool RollbackState_WriteObjectRef(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const void* object)
{
    // The cast to the base type matters: object holds the address of a base part, which need not
    // equal the address of the whole instance.
    if (self != nullptr && object == static_cast<const ZBObjectBase*>(self)) {
        Put<uint8_t>(buffer, REFERENCE_SELF);
        return true;
    }
    if (auto* known = context->references.Find(object)) {
        Put<uint8_t>(buffer, REFERENCE_BACK);
        Put<int32_t>(buffer, known->value);
        return true;
    }
    Put<uint8_t>(buffer, REFERENCE_NEW);
    Put<int32_t>(buffer, context->nextRefId);
    // Registered before the caller writes the contents, so an object that leads back to itself
    // finds its own number and the recursion ends.
    context->references.Insert(object, context->nextRefId++);
    return false;
}

bool RollbackState_WriteObject(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const RValue* value)
{
    ZBObjectBase* object = value->obj;
    // The flag is 1 for a missing object and 0 for one that follows.
    Put<int32_t>(buffer, object == nullptr ? 1 : 0);
    if (object == nullptr) return true;
    Put<int32_t>(buffer, object->m_kind);
    // An instance is never written out from inside a value: its id and object index are enough,
    // and following it would pull its variables into this one. The id -1 stands for the instance
    // being written.
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        const CInstance* instance = static_cast<const CInstance*>(object);
        Put<int32_t>(buffer, instance == self ? -1 : instance->i_id);
        Put<int32_t>(buffer, instance->i_objectindex);
        return true;
    }
    // The kind goes out ahead of the reference, so it is present for back references too.
    if (RollbackState_WriteObjectRef(context, buffer, self, object)) return true;
    switch (object->m_kind) {
    case OBJECT_KIND_SCRIPTREF:
        if (!WriteMethodBody(context, buffer, self, value)) return false;
        break;
    case OBJECT_KIND_ANIMCURVE:
        WriteCurve(buffer, static_cast<const CAnimCurve*>(object));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        WriteCurveChannel(buffer, static_cast<const CAnimCurveChannel*>(object));
        break;
    case OBJECT_KIND_CURVE_POINT:
        WriteCurvePoint(buffer, static_cast<const CCurvePoint*>(object));
        break;
    // Other kinds have no body of their own and consist of their members alone.
    default:
        break;
    }
    // The member list follows for every kind that gets here, methods and curves included, even if
    // its count is 0.
    return WriteMemberList(context, buffer, self, object);
}
