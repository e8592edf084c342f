// The script views of curves, channels and points: their properties, and
// the replace-or-append rules of the "points" and "channels" arrays.
#include "sequence/AnimCurve.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "sequence/Sequence_Properties.h"

namespace {

// ---- points -------------------------------------------------------------------------

template <float CCurvePoint::* Field> void GetPointField(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // A getter receives its index in args[0], while a setter has the value there and the index in
    // args[1]. These fields are plain numbers, so an index is refused before the field is touched.
    CCurvePoint* point = Property_Object<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (point == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, point->*Field);
}

template <float CCurvePoint::* Field> void SetPointField(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CCurvePoint* point = Property_Object<CCurvePoint>(self, OBJECT_KIND_CURVE_POINT);
    if (point == nullptr || Property_RefusesIndex(&args[1])) return;
    point->*Field = float(Value_ToReal(&args[0]));
    // The point itself takes the new stamp, not its channel: a channel finds its samples stale
    // because a point is newer than they are.
    point->MarkChanged();
}

// ---- arrays of objects --------------------------------------------------------------

// The entries of a "points" or "channels" array as a new script array, or
// entry i; i outside the entries raises.
template <typename T> void GetEntries(RValue& result, T* const* entries, int32_t count, const RValue* index)
{
    // ARRAY_INDEX_NONE means the script read the property without an index and wants the whole
    // array. It has to be tested before the range check, which would otherwise handle it as an
    // ordinary index.
    const int32_t i = Value_ToInt32(index);
    if (i == ARRAY_INDEX_NONE) return Property_MakeArray(result, entries, count);
    if (i < 0 || i >= count) {
        RaiseScriptError("Trying to access entry %d in an array with %d elements", i, count);
        return;
    }
    Value_InitObject(&result, entries[i]);
}

// Replaces entry i or, at i = count, appends; names the property in its
// errors. False when the value or the index is refused.
template <typename T>
bool SetEntry(ZBObjectBase* owner, T**& entries, int32_t& count, const RValue* value, const RValue* index, int32_t kind, const char* property,
              const char* what)
{
    // Value and index are both checked before anything is written, so a false return leaves the
    // array and its count as they were.
    if (Value_Kind(value) != VALUE_OBJECT || value->obj == nullptr || value->obj->m_kind != kind) {
        RaiseScriptError("Parameter passed to %s property is not %s", property, what);
        return false;
    }
    const int32_t i = Arg_GetInt32(index, 0);
    // The count itself is accepted as the append position: with 3 entries, 0 to 2 overwrite, 3
    // appends and 4 raises. The array therefore never gets a gap.
    if (i < 0 || i > count) {
        RaiseScriptError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or add a new one just "
                         "following the existing entries",
                         i, property);
        return false;
    }
    auto* entry = static_cast<T*>(value->obj);
    if (i == count) {
        // No spare capacity is kept, so an append copies into a block exactly one entry longer.
        // The old block is freed after its pointers are copied, and the new last slot is filled by
        // the shared assignment below.
        auto** grown = static_cast<T**>(MEM_ALLOC(sizeof(T*) * size_t(count + 1)));
        for (int32_t e = 0; e < count; ++e) grown[e] = entries[e];
        MEM_FREE(entries);
        entries = grown;
        ++count;
    }
    entries[i] = entry;
    // The collector has to learn that the owner now refers to this entry, for an overwrite as much
    // as for an append.
    GC_WriteBarrier(owner, entry);
    return true;
}

// The elements of a whole array that must all be of the kind; null, with
// the error raised, when one is not (nothing changes then).
template <typename T>
T** TakeAll(const RValue* value, int32_t kind, const char* property, const char* what, int32_t* count, bool* ignored)
{
    *ignored = Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr;
    // A value that is no array gives null without an error, unlike the refusals below. Callers
    // treat both the same way and keep their old entries.
    if (*ignored) return nullptr;
    const RefArray* array = value->arr;
    if (array->length > 0 && array->items == nullptr) {
        RaiseScriptError("Invalid array passed to %s property", property);
        return nullptr;
    }
    // All elements are checked before the block is allocated, so a refusal at the last element has
    // nothing to free or undo.
    for (int32_t e = 0; e < array->length; ++e) {
        const RValue* item = &array->items[e];
        if (Value_Kind(item) != VALUE_OBJECT || item->obj == nullptr || item->obj->m_kind != kind) {
            RaiseScriptError("Entry %d in array passed to %s property is not %s", e, property, what);
            return nullptr;
        }
    }
    // An empty script array still gets a block of one slot, because a null result means refusal.
    // That is how a script can remove all entries by assigning an empty array.
    auto** taken = static_cast<T**>(MEM_ALLOC(sizeof(T*) * size_t(array->length > 0 ? array->length : 1)));
    for (int32_t e = 0; e < array->length; ++e) taken[e] = static_cast<T*>(array->items[e].obj);
    *count = array->length;
    // The block now belongs to the caller: the points setter frees it after the channel has copied
    // it, the channels setter keeps it as the curve's own array.
    return taken;
}

// Without the collector, old entries left out of the new array go.
template <typename T> void DestroyDropped(T* const* old, int32_t oldCount, T* const* kept, int32_t keptCount)
{
    if (g_GCEnabled) return;
    for (int32_t o = 0; o < oldCount; ++o) {
        bool stays = false;
        // Entries are matched by pointer, so an object present in both arrays survives: old {A, B,
        // C} against kept {B, D} deletes A and C.
        for (int32_t k = 0; k < keptCount && !stays; ++k) stays = kept[k] == old[o];
        if (!stays) delete old[o];
    }
}

// ---- channels -----------------------------------------------------------------------

CAnimCurveChannel* ChannelOf(CInstance* self) { return Property_Object<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL); }

void GetChannelName(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_SetStringCopy(&result, channel->m_name);
}

void SetChannelName(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || Property_RefusesIndex(&args[1])) return;
    const char* text = Arg_GetString(args, 0);
    MEM_FREE(channel->m_name);
    channel->m_name = Sequence_CopyText(text);
    // A due bake has to happen before the new stamp is taken. The stamp also dates the samples, so
    // stamping first would make samples older than an edited point look current.
    if (channel->NeedsBake()) channel->Bake();
    channel->m_changeStamp = NextChangeStamp();
}

template <int32_t CAnimCurveChannel::* Field> void GetChannelNumber(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || Property_RefusesIndex(&args[0])) return;
    // Both numbers are stored as int32_t but handed to the script as reals.
    Value_AssignReal(&result, channel->*Field);
}

// A new type or iteration count bakes afresh at the next evaluation.
template <int32_t CAnimCurveChannel::* Field> void SetChannelNumber(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr || Property_RefusesIndex(&args[1])) return;
    channel->*Field = Value_ToInt32(&args[0]);
    // Emptying the samples is what forces the new bake; the stamp taken next would by itself make
    // the old samples look current.
    channel->m_bakedPointCount = 0;
    channel->m_changeStamp = NextChangeStamp();
}

void GetPoints(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CAnimCurveChannel* channel = ChannelOf(self)) GetEntries(result, channel->m_points, channel->m_pointCount, &args[0]);
}

void SetPoints(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurveChannel* channel = ChannelOf(self);
    if (channel == nullptr) return;
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) {
        // The new point's own stamp tells the next evaluation to bake.
        SetEntry(channel, channel->m_points, channel->m_pointCount, &args[0], &args[1], OBJECT_KIND_CURVE_POINT, "points", "a point");
        return;
    }
    int32_t count = 0;
    bool ignored = false;
    CCurvePoint** points = TakeAll<CCurvePoint>(&args[0], OBJECT_KIND_CURVE_POINT, "points", "a point", &count, &ignored);
    if (points == nullptr) return;
    // This has to run while the channel still holds its old array, since dropped points are found
    // by comparing that array with the new one.
    DestroyDropped(channel->m_points, channel->m_pointCount, points, count);
    channel->SetPoints(points, count);
    MEM_FREE(points);
}

// ---- curves -------------------------------------------------------------------------

CAnimCurve* CurveOf(CInstance* self) { return Property_Object<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE); }

// A curve changed through its view: refreshed when due, then stamped.
void CurveChanged(CAnimCurve* curve)
{
    // Called for its refresh, with the answer discarded. Pending changes of the channels are
    // folded in first, and the stamp taken next is higher than any handed out before.
    curve->HasChangedSince(curve->m_changeStamp);
    curve->m_changeStamp = NextChangeStamp();
}

void GetCurveName(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurve* curve = CurveOf(self);
    if (curve == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_SetStringCopy(&result, curve->m_name);
}

void SetCurveName(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurve* curve = CurveOf(self);
    if (curve == nullptr || Property_RefusesIndex(&args[1])) return;
    const char* text = Arg_GetString(args, 0);
    MEM_FREE(curve->m_name);
    curve->m_name = Sequence_CopyText(text);
    CurveChanged(curve);
}

void GetChannels(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CAnimCurve* curve = CurveOf(self)) GetEntries(result, curve->m_channels, curve->m_channelCount, &args[0]);
}

void SetChannels(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CAnimCurve* curve = CurveOf(self);
    if (curve == nullptr) return;
    constexpr const char* kWhat = "an animation curve channel";
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) {
        // A refused entry leaves the curve unstamped, so nothing derived from it is rebuilt for a
        // failed assignment.
        if (SetEntry(curve, curve->m_channels, curve->m_channelCount, &args[0], &args[1], OBJECT_KIND_ANIMCURVE_CHANNEL, "channels", kWhat))
            CurveChanged(curve);
        return;
    }
    int32_t count = 0;
    bool ignored = false;
    CAnimCurveChannel** channels = TakeAll<CAnimCurveChannel>(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL, "channels", kWhat, &count, &ignored);
    if (channels == nullptr) return;
    DestroyDropped(curve->m_channels, curve->m_channelCount, channels, count);
    // The old block is freed only now because DestroyDropped still had to read it. The new block
    // is adopted without a copy.
    MEM_FREE(curve->m_channels);
    curve->m_channels = channels;
    curve->m_channelCount = count;
    // These channels did not go through SetEntry, so the collector is told of each one here.
    for (int32_t i = 0; i < count; ++i) GC_WriteBarrier(curve, channels[i]);
    CurveChanged(curve);
}

} // namespace

// The member pointer is a template argument, so each row gets its own plain function. The handle
// offsets of a point have no rows and cannot be reached through this table.
const NativePropertyEntry kCurvePointProperties[] = {
    {"posx", GetPointField<&CCurvePoint::m_posx>, SetPointField<&CCurvePoint::m_posx>},
    {"value", GetPointField<&CCurvePoint::m_value>, SetPointField<&CCurvePoint::m_value>},
};
const int32_t kCurvePointPropertyCount = int32_t(std::size(kCurvePointProperties));

const NativePropertyEntry kCurveChannelProperties[] = {
    {"name", GetChannelName, SetChannelName},
    {"type", GetChannelNumber<&CAnimCurveChannel::m_type>, SetChannelNumber<&CAnimCurveChannel::m_type>},
    {"iterations", GetChannelNumber<&CAnimCurveChannel::m_iterations>, SetChannelNumber<&CAnimCurveChannel::m_iterations>},
    {"points", GetPoints, SetPoints},
};
const int32_t kCurveChannelPropertyCount = int32_t(std::size(kCurveChannelProperties));

const NativePropertyEntry kCurveProperties[] = {
    {"name", GetCurveName, SetCurveName},
    {"channels", GetChannels, SetChannels},
};
const int32_t kCurvePropertyCount = int32_t(std::size(kCurveProperties));
