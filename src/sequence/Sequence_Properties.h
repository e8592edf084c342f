// What the script views of sequence objects share: the object a property
// callback was called on, the refusal of an index on a property that is
// not an array, and the arrays that list properties read as.
#pragma once

#include <cstdint>

#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/ObjectBase.h"

// The callback's object when it is of the kind; null otherwise.
template <typename T> T* Property_Object(CInstance* self, int32_t kind)
{
    ZBObjectBase* object = AsObject(self);
    return object != nullptr && object->m_kind == kind ? static_cast<T*>(object) : nullptr;
}

// Is the value an object of the kind?
inline bool Property_IsObjectOfKind(const RValue* value, int32_t kind)
{
    return Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == kind;
}

// Raises "trying to index a property which is not an array" when the
// script gave an index. A read passes the index as a 64-bit integer, taken
// here in line, which saves every property read the general conversion's
// call.
inline bool Property_RefusesIndex(const RValue* index)
{
    const int32_t given = Value_Kind(index) == VALUE_INT64 ? Value_Low32(index) : Value_ToInt32(index);
    if (given == ARRAY_INDEX_NONE) return false;
    RaiseScriptError("trying to index a property which is not an array");
    return true;
}

// A new array of the entries as object values, first entry first.
template <typename T> void Property_MakeArray(RValue& result, T* const* entries, int32_t count)
{
    Array_MakeEmptyValue(&result, nullptr);
    for (int32_t e = 0; e < count; ++e) {
        RValue entry;
        Value_InitObject(&entry, entries[e]);
        Array_StoreElement(&result, &entry, nullptr, e);
    }
}

// A holder's track list as a list property ("tracks", "tracks" of a
// track): the array, or the track at the index.
void Property_GetTrackList(RValue& result, ZBObjectBase* holder, const RValue* index);
// Writes the track at the index of args[1], or the whole list from an array.
void Property_SetTrackList(ZBObjectBase* holder, const RValue* args, const char* property);

extern const NativePropertyEntry kSequenceProperties[];
extern const int32_t kSequencePropertyCount;
extern const NativePropertyEntry kSequenceInstanceProperties[];
extern const int32_t kSequenceInstancePropertyCount;
extern const NativePropertyEntry kTrackEvalNodeProperties[];
extern const int32_t kTrackEvalNodePropertyCount;

// The property rows of a track kind's class.
struct TrackPropertyTable {
    const NativePropertyEntry* rows;
    int32_t count;
};
TrackPropertyTable SequenceTrack_PropertiesOf(int32_t type);
// The property rows of a key kind's class (the track kinds with keys,
// 15 message events; the channel alone for any other).
TrackPropertyTable TrackKey_PropertiesOf(int32_t kind);
extern const NativePropertyEntry kKeyframeProperties[];
extern const int32_t kKeyframePropertyCount;

class IKeyframeStore;
// A keyframe store as a list property: the array, or the keyframe at the
// index; -1 for no store.
void Property_GetKeyframeList(RValue& result, const IKeyframeStore* store, const RValue* index);
// Writes the keyframe at the index of args[1], or the whole list from an
// array; the property's name goes into its errors.
void Property_SetKeyframeList(IKeyframeStore* store, const RValue* args, const char* property);
// A keyframe store's own "keyframes" member (the store is the callback's
// object): the list, or the keyframe at the index; written whole only.
void KeyframeStore_GetKeyframes(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void KeyframeStore_SetKeyframes(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The parameter id a track name selects (ASCII case ignored); 0 for none.
int32_t SequenceTrack_ParamIdFromName(const char* name);
