// The script view of sequences: their playback settings, their message and
// moment keyframes and their top-level tracks as properties.
#include "sequence/Sequence_Properties.h"

#include <algorithm>
#include <vector>

#include "code/Code_Args.h"
#include "code/GC.h"
#include "platform/Console.h"
#include "sequence/Sequence_Main.h"

namespace {

// The result can be null, so each getter and setter below tests it before touching a field.
CSequence* SequenceOf(CInstance* self) { return Property_Object<CSequence>(self, OBJECT_KIND_SEQUENCE); }

// A value that is already a real is read directly; other kinds go through the conversion.
double AsReal(const RValue* value) { return Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value); }

// ---- plain fields -------------------------------------------------------------------

void GetSequenceName(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequence* sequence = SequenceOf(self);
    // Getters find the array index in args[0]. Setters have the new value there and the index in
    // args[1], so the two test different slots.
    if (sequence == nullptr || Property_RefusesIndex(&args[0])) return;
    // A sequence without a name reads as an empty string.
    Value_SetStringCopy(&result, sequence->m_name != nullptr ? sequence->m_name : "");
}

void SetSequenceName(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || Property_RefusesIndex(&args[1])) return;
    // The new text is copied before the old name is freed, so the assignment still works if the
    // text passed in points at the old name. The sequence owns the copy, and the next assignment
    // frees it.
    char* copy = Sequence_CopyText(Arg_GetString(args, 0));
    MEM_FREE(sequence->m_name);
    sequence->m_name = copy;
}

// The field is a template argument, so each property gets a plain function of the signature the
// table needs, without a switch on the name.
template <float CSequence::* Field> void GetSequenceFloat(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, double(sequence->*Field));
}

// The stored value: a floor of 0 for the fields that cannot go below it.
template <float CSequence::* Field, bool AtLeastZero> void SetSequenceFloat(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || Property_RefusesIndex(&args[1])) return;
    const auto value = float(AsReal(&args[0]));
    // Written as a negated comparison so that NaN also becomes 0. With the floor -3 is stored as
    // 0; without it -3 stays, as a playback speed or an origin may be negative.
    sequence->*Field = AtLeastZero && !(value > 0) ? 0 : value;
}

template <int32_t CSequence::* Field> void GetSequenceInt(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, double(sequence->*Field));
}

// A mode outside 0 .. Last keeps the old one and says so on the console.
template <int32_t CSequence::* Field, uint32_t Last> void SetSequenceMode(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // Only the two mode properties use this template, so a single comparison is enough to pick the
    // name for the message.
    static constexpr const char* kProperty = Field == &CSequence::m_loopMode ? "loopmode" : "playbackSpeedType";
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr || Property_RefusesIndex(&args[1])) return;
    const int32_t mode = Value_ToInt32(&args[0]);
    // The unsigned cast covers both ends in one test: -1 turns into 4294967295 and fails just as 3
    // does for a last mode of 2. The refusal is only a console message, with no script error
    // raised.
    if (uint32_t(mode) > Last) {
        Console_DebugOutput("Trying to set %s property of sequence to out-of-bounds value %f\n", kProperty, AsReal(&args[0]));
        return;
    }
    sequence->*Field = mode;
}

// ---- keyframe lists -----------------------------------------------------------------

template <auto Store> struct KeyframeList;
// Ties each store to the property name used in its error messages. The general template has no
// body, so using SetKeyframes with a store not listed here fails to compile.
template <> struct KeyframeList<&CSequence::m_messageEventKeyframes> {
    static constexpr const char* kName = "messageEventKeyframes";
};
template <> struct KeyframeList<&CSequence::m_momentKeyframes> {
    static constexpr const char* kName = "momentKeyframes";
};

// The index is passed on rather than refused as for the plain fields, since a keyframe list can be
// read whole or by entry.
template <auto Store> void GetKeyframes(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CSequence* sequence = SequenceOf(self)) Property_GetKeyframeList(result, sequence->*Store, &args[0]);
}

template <auto Store> void SetKeyframes(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequence* sequence = SequenceOf(self);
    if (sequence == nullptr) return;
    // Property_SetKeyframeList reads the store at once and has no null test of its own, so this
    // check has to come first. Reading is more lenient and answers -1 for a null store.
    if (sequence->*Store == nullptr) return RaiseScriptError("Sequence data is corrupted");
    Property_SetKeyframeList(sequence->*Store, args, KeyframeList<Store>::kName);
}

// A keyframe the store takes: a keyframe whose keys are of its key class
// (the store's searches and drivers read its keys as that class).
bool TakesKeyframe(const IKeyframeStore* store, const RValue* value)
{
    // The kind test must stay on the left: only after it succeeds may the object be cast to a
    // keyframe.
    return Property_IsObjectOfKind(value, OBJECT_KIND_KEYFRAME) && store->TakesKeyframe(static_cast<const CKeyframe*>(value->obj));
}

// ---- tracks -------------------------------------------------------------------------

} // namespace

// Lies outside the unnamed namespace, as do the three functions after it, so that other source
// files can link to it.
void Property_GetKeyframeList(RValue& result, const IKeyframeStore* store, const RValue* index)
{
    if (store == nullptr) return Value_AssignReal(&result, -1);
    const int32_t i = Value_ToInt32(index);
    // ARRAY_INDEX_NONE means that the script named the property without an index and wants the
    // whole list as an array.
    if (i == ARRAY_INDEX_NONE) return Property_MakeArray(result, store->m_keyframes, store->m_keyframeCount);
    // An index equal to the count is an error here, although the setter accepts it as an append.
    if (i < 0 || i >= store->m_keyframeCount) {
        RaiseScriptError("trying to access index %d from an array with %d elements", i, store->m_keyframeCount);
        return;
    }
    Value_InitObject(&result, store->At(i));
}

// Writes one entry or the whole list. Both ways build a complete list of pointers and hand it to
// InstallKeyframes in one call, and every check comes before that, so a refused value leaves the
// store as it was. The store must not be null.
void Property_SetKeyframeList(IKeyframeStore* store, const RValue* args, const char* property)
{
    // A working copy: the single-entry path edits it, and the whole-list path uses it to find the
    // keyframes that drop out.
    std::vector<CKeyframe*> keyframes(store->m_keyframes, store->m_keyframes + store->m_keyframeCount);
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) {
        if (!TakesKeyframe(store, &args[0])) {
            RaiseScriptError("Parameter passed to %s property is not a keyframe", property);
            return;
        }
        const int32_t i = Arg_GetInt32(args, 1);
        // With three keyframes, 0 to 2 overwrite, 3 appends, and 4 is refused because it would
        // leave a gap.
        if (i < 0 || i > store->m_keyframeCount) {
            RaiseScriptError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or add a new one just "
                             "following the existing entries",
                             i, property);
            return;
        }
        auto* keyframe = static_cast<CKeyframe*>(args[0].obj);
        if (i == store->m_keyframeCount) keyframes.push_back(keyframe);
        else keyframes[size_t(i)] = keyframe;
        store->InstallKeyframes(keyframes.data(), int32_t(keyframes.size()));
        return;
    }
    const RValue* value = &args[0];
    // A value that is no array is ignored without an error, and the list stays unchanged.
    if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return;
    const RefArray* array = value->arr;
    // The whole array is checked before anything is deleted or installed, so one bad entry at the
    // end cannot leave the list half replaced.
    for (int32_t e = 0; e < array->length; ++e) {
        if (!TakesKeyframe(store, &array->items[e])) {
            RaiseScriptError("Invalid value found in keyframe array passed to %s property", property);
            return;
        }
    }
    std::vector<CKeyframe*> given;
    for (int32_t e = 0; e < array->length; ++e) given.push_back(static_cast<CKeyframe*>(array->items[e].obj));
    // Without the garbage collector, the keyframes that the new list leaves out are deleted here.
    // Those in both lists must survive, as the store is about to receive them again: going from A,
    // B, C to B, D deletes A and C and keeps B.
    if (!g_GCEnabled) {
        for (CKeyframe* old : keyframes)
            if (std::find(given.begin(), given.end(), old) == given.end()) delete old;
    }
    store->InstallKeyframes(given.data(), int32_t(given.size()));
}

// Takes any holder of tracks, not just a sequence, and reaches them only through the
// SequenceTrackList functions.
void Property_GetTrackList(RValue& result, ZBObjectBase* holder, const RValue* index)
{
    const int32_t count = SequenceTrackList_Count(holder);
    const int32_t i = Value_ToInt32(index);
    if (i == ARRAY_INDEX_NONE) {
        std::vector<CSequenceBaseTrack*> tracks;
        // Tracks form a linked list, so their pointers are gathered into one block for the array.
        // The length passed on is the count taken above, which has to agree with the number of
        // tracks walked here.
        for (CSequenceBaseTrack* track = SequenceTrackList_At(holder, 0); track != nullptr; track = track->m_next) tracks.push_back(track);
        return Property_MakeArray(result, tracks.data(), count);
    }
    if (i < 0 || i >= count) {
        RaiseScriptError("trying to access index %d from an array with %d elements", i, count);
        return;
    }
    Value_InitObject(&result, SequenceTrackList_At(holder, i));
}

// Follows the same rules as the keyframe setter, but for tracks of any type: an index replaces or
// appends, no index replaces the whole list, and errors come before any change.
void Property_SetTrackList(ZBObjectBase* holder, const RValue* args, const char* property)
{
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) {
        if (!Property_IsObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE_TRACK)) {
            RaiseScriptError("Parameter passed to %s property is not a track", property);
            return;
        }
        const int32_t n = Arg_GetInt32(args, 1);
        // The count itself is allowed and means the place just after the last track, so
        // SequenceTrackList_Replace also has to handle an append.
        if (n < 0 || n > SequenceTrackList_Count(holder)) {
            RaiseScriptError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or add a new one just "
                             "following the existing entries",
                             n, property);
            return;
        }
        SequenceTrackList_Replace(holder, n, static_cast<CSequenceBaseTrack*>(args[0].obj));
        return;
    }
    const RValue* value = &args[0];
    if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return;
    const RefArray* array = value->arr;
    // Checked before the loop reads any entry. An empty array passes, needs no items, and assigns
    // a list of zero tracks.
    if (array->length > 0 && array->items == nullptr) {
        RaiseScriptError("Invalid array passed to %s property", property);
        return;
    }
    std::vector<CSequenceBaseTrack*> tracks;
    // Checks and gathers in one pass. Only the local vector is filled, so returning at a bad entry
    // leaves the holder's tracks alone.
    for (int32_t e = 0; e < array->length; ++e) {
        if (!Property_IsObjectOfKind(&array->items[e], OBJECT_KIND_SEQUENCE_TRACK)) {
            RaiseScriptError("Entry %d in array passed to %s property is not a track", e, property);
            return;
        }
        tracks.push_back(static_cast<CSequenceBaseTrack*>(array->items[e].obj));
    }
    SequenceTrackList_Assign(holder, tracks.data(), int32_t(tracks.size()));
}

namespace {

void GetTracks(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CSequence* sequence = SequenceOf(self)) Property_GetTrackList(result, sequence, &args[0]);
}

void SetTracks(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The name is handed over for the error messages, because the shared setter does not know
    // which property it serves.
    if (CSequence* sequence = SequenceOf(self)) Property_SetTrackList(sequence, args, "tracks");
}

} // namespace

// Each row gives the script name, the getter and the setter. The template arguments hold the
// limits: loopmode takes 0 to 2, playbackSpeedType 0 to 1, and length and volume stop at 0. A new
// mode property also needs its name added in SetSequenceMode, and a new keyframe list needs a
// KeyframeList entry.
const NativePropertyEntry kSequenceProperties[] = {
    {"name", GetSequenceName, SetSequenceName},
    {"loopmode", GetSequenceInt<&CSequence::m_loopMode>, SetSequenceMode<&CSequence::m_loopMode, 2>},
    {"playbackSpeed", GetSequenceFloat<&CSequence::m_playbackSpeed>, SetSequenceFloat<&CSequence::m_playbackSpeed, false>},
    {"playbackSpeedType", GetSequenceInt<&CSequence::m_playbackSpeedType>, SetSequenceMode<&CSequence::m_playbackSpeedType, 1>},
    {"length", GetSequenceFloat<&CSequence::m_length>, SetSequenceFloat<&CSequence::m_length, true>},
    {"xorigin", GetSequenceFloat<&CSequence::m_xorigin>, SetSequenceFloat<&CSequence::m_xorigin, false>},
    {"yorigin", GetSequenceFloat<&CSequence::m_yorigin>, SetSequenceFloat<&CSequence::m_yorigin, false>},
    {"volume", GetSequenceFloat<&CSequence::m_volume>, SetSequenceFloat<&CSequence::m_volume, true>},
    {"messageEventKeyframes", GetKeyframes<&CSequence::m_messageEventKeyframes>, SetKeyframes<&CSequence::m_messageEventKeyframes>},
    {"momentKeyframes", GetKeyframes<&CSequence::m_momentKeyframes>, SetKeyframes<&CSequence::m_momentKeyframes>},
    {"tracks", GetTracks, SetTracks},
};
// Taken from the table itself, so adding a row needs no second edit.
const int32_t kSequencePropertyCount = int32_t(std::size(kSequenceProperties));
