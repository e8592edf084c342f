// The script views of tracks and keyframes: a track's kind, name, flags,
// sub-tracks, link and keyframes; a keyframe's span, flags and the keys of
// its channels.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "code/Code_Args.h"
#include "code/GC.h"
#include "platform/Console.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Properties.h"

namespace {

// Null here makes the callbacks below return without touching their result or the object, so a
// property used on a foreign instance does nothing and raises nothing.
CSequenceBaseTrack* TrackOf(CInstance* self) { return Property_Object<CSequenceBaseTrack>(self, OBJECT_KIND_SEQUENCE_TRACK); }
CKeyframe* KeyframeOf(CInstance* self) { return Property_Object<CKeyframe>(self, OBJECT_KIND_KEYFRAME); }

struct ParamName {
    const char* name;
    int32_t id;
};
// Searched from the top, first match wins. Several spellings may share an id, as rotation and
// image_angle both give 8, so an id can't be turned back into the name it came from.
constexpr ParamName kParamNames[] = {
    {"gain", 5},
    {"pitch", 6},
    {"falloff", 7},
    {"rotation", 8},
    {"image_angle", 8},
    {"blend_add", 9},
    {"blend_multiply", 10},
    {"image_blend", 10},
    {"mask", 12},
    {"subject", 13},
    {"position", 14},
    {"scale", 15},
    {"origin", 16},
    {"image_speed", 17},
    {"image_index", 18},
    {"frameSize", 20},
    {"frame_size", 20},
    {"characterSpacing", 21},
    {"character_spacing", 21},
    {"lineSpacing", 22},
    {"line_spacing", 22},
    {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
    {"texteffect_thickness", 24},
    {"texteffect_coreColour", 25},
    {"texteffect_glowStart", 26},
    {"texteffect_glowEnd", 27},
    {"texteffect_glowColour", 28},
    {"texteffect_outlineDist", 29},
    {"texteffect_outlineColour", 30},
    {"textEffect_shadowSoftness", 31},
    {"textEffect_shadowOffset", 32},
    {"textEffect_shadowColour", 33},
    {"audioEffect_bus", 34},
    {"audioEffect_bitcrusher", 35},
    {"audioEffect_compressor", 36},
    {"audioEffect_delay", 37},
    {"audioEffect_gain", 38},
    {"audioEffect_hishelf", 39},
    {"audioEffect_hpf2", 40},
    {"audioEffect_loshelf", 41},
    {"audioEffect_lpf2", 42},
    {"audioEffect_peakeq", 43},
    {"audioEffect_reverb1", 44},
    {"audioEffect_tremolo", 45},
};

// Either text may run out first; the loop stops there and the last comparison is true only when
// both ended together, so "gain" does not match "gains". The casts keep bytes above 127 from
// reaching tolower as negative numbers, for which its behaviour is undefined.
bool SameIgnoringCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// ---- tracks -------------------------------------------------------------------------

void GetTrackType(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // A read finds its index in args[0]; a write finds the value in args[0] and the index in
    // args[1], which is why getters and setters test different arguments.
    CSequenceBaseTrack* track = TrackOf(self);
    if (track != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, track->m_type);
}

void GetTrackName(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track != nullptr && !Property_RefusesIndex(&args[0])) Value_SetStringCopy(&result, track->m_name != nullptr ? track->m_name : "");
}

// The name also says which parameter the track carries.
void SetTrackName(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || Property_RefusesIndex(&args[1])) return;
    // The copy is made before the old name is freed, and the track owns it from here on. The
    // parameter id is worked out again with each rename: "Pitch" gives 6, while a name outside the
    // table gives 0, after which the track no longer drives the parameter it had.
    char* copy = Sequence_CopyText(Arg_GetString(args, 0));
    MEM_FREE(track->m_name);
    track->m_name = copy;
    track->m_subType = SequenceTrack_ParamIdFromName(copy);
    track->MarkChanged();
}

void GetSubType(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, track->m_subType);
}

void GetTraits(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track != nullptr && !Property_RefusesIndex(&args[0])) Result_SetInt32(result, track->m_traits);
}

void SetTraits(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    // Sequence_EvaluateNode tests bit 0 of the traits: when set, the origin of this track's node
    // is not added to its sub-tracks' matrices.
    if (track != nullptr && !Property_RefusesIndex(&args[1])) track->m_traits = Value_ToInt32(&args[0]);
}

void GetSubTracks(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CSequenceBaseTrack* track = TrackOf(self)) Property_GetTrackList(result, track, &args[0]);
}

void SetSubTracks(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CSequenceBaseTrack* track = TrackOf(self)) Property_SetTrackList(track, args, "tracks");
}

// "visible" (tag 1 absent) and "enabled" (tag 2 absent).
template <int32_t Tag> void GetTagAbsent(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    // The tag marks the off state, so the answer is turned round: with the tag present the
    // property reads 0, without it 1.
    if (track != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, track->HasTag(Tag) ? 0 : 1);
}

template <int32_t Tag> void SetTagAbsent(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || Property_RefusesIndex(&args[1])) return;
    const bool on = Value_ToBool(&args[0]);
    // Setting the state the track already has ends here, with no change stamp. Past this line both
    // branches can rely on it: off means the tag is absent and is added once, on means Find has an
    // entry to return.
    if (on == !track->HasTag(Tag)) return;
    if (!on) {
        track->AddTag(new TrackTag(Tag));
    } else {
        // The tag object is freed through its entry before the entry goes; after Remove there
        // would be nothing left to reach it by.
        delete track->m_tags->Find(Tag)->value;
        track->m_tags->Remove(Tag);
    }
    track->MarkChanged();
}

void GetLinked(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, GetLinkedTrack(track) != nullptr ? 1 : 0);
}

void GetLinkedTrackProperty(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || Property_RefusesIndex(&args[0])) return;
    if (CSequenceBaseTrack* linked = GetLinkedTrack(track)) Value_InitObject(&result, linked);
    else Value_AssignReal(&result, -1);
}

void GetTrackKeyframes(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CSequenceBaseTrack* track = TrackOf(self)) Property_GetKeyframeList(result, GetEffectiveKeyframeStore(track), &args[0]);
}

void SetTrackKeyframes(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr) return;
    IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    if (store == nullptr) return RaiseScriptError("Track data is corrupted");
    Property_SetKeyframeList(store, args, "keyframes");
}

void GetInterpolation(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || Property_RefusesIndex(&args[0])) return;
    // The cast has no type check of its own. It holds because the interpolation row stands only in
    // kParameterTrackProperties, which SequenceTrack_PropertiesOf hands out for parameter tracks;
    // a row in another table would read a field such a track does not have.
    Value_AssignReal(&result, static_cast<CSequenceParameterTrack*>(track)->m_interpolation);
}

void SetInterpolation(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || Property_RefusesIndex(&args[1])) return;
    const int32_t mode = Value_ToInt32(&args[0]);
    // Read as unsigned, a negative mode becomes a huge number, so one comparison leaves just 0 and
    // 1: -1 turns into 4294967295 and is refused like 2. A refused value is logged, not raised,
    // and the old mode stays.
    if (uint32_t(mode) > 1) {
        Console_DebugOutput("Trying to set interpolation property of track to out-of-bounds value %f\n", Value_ToReal(&args[0]));
        return;
    }
    static_cast<CSequenceParameterTrack*>(track)->m_interpolation = mode;
    track->MarkChanged();
}

// "mask" (sub-track kind 9) and "subject" (kind 10) of a clip-mask track:
// its first sub-track of the kind.
template <int32_t Kind> constexpr const char* kClipPartName = Kind == TRACK_CLIP_MASK_MASK ? "mask" : "subject";

// The place of the track's first sub-track of the kind; -1 for none.
int32_t FirstSubTrackOfKind(CSequenceBaseTrack* track, int32_t kind)
{
    // n counts sub-tracks of every kind, not just the wanted one, because SequenceTrackList_At and
    // SequenceTrackList_Replace take a place in the whole list. With a mask behind two other
    // sub-tracks the answer is 2.
    int32_t n = 0;
    for (CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr; sub = sub->m_next, ++n)
        if (sub->m_type == kind) return n;
    return -1;
}

template <int32_t Kind> void GetClipPart(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr || Property_RefusesIndex(&args[0])) return;
    const int32_t n = FirstSubTrackOfKind(track, Kind);
    if (n < 0) return Value_AssignReal(&result, -1);
    Value_InitObject(&result, SequenceTrackList_At(track, n));
}

// The new part takes the old one's place (the old one leaves with no
// parent); without one it goes first among the sub-tracks.
template <int32_t Kind> void SetClipPart(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceBaseTrack* track = TrackOf(self);
    if (track == nullptr) return;
    // The object test comes first, since the cast that reads m_type is valid only for a track.
    // Anything else is refused, -1 and undefined included, so a part can be swapped here but not
    // taken away.
    if (!Property_IsObjectOfKind(&args[0], OBJECT_KIND_SEQUENCE_TRACK) || static_cast<CSequenceBaseTrack*>(args[0].obj)->m_type != Kind)
        return RaiseScriptError("Attempting to set %s track to an invalid value", kClipPartName<Kind>);
    if (Property_RefusesIndex(&args[1])) return;
    auto* part = static_cast<CSequenceBaseTrack*>(args[0].obj);
    const int32_t n = FirstSubTrackOfKind(track, Kind);
    if (n >= 0) {
        SequenceTrackList_Replace(track, n, part);
    } else {
        // The barrier after this call tells the collector of the new reference from the track to
        // the part; without it, a part attached during a collection could be missed and freed
        // while in use.
        SequenceTrack_AttachSubTrack(track, part, false);
        GC_WriteBarrier(track, part);
    }
    track->MarkChanged();
}

// The rows shared by the three track classes, each a name, its getter and its setter. A null
// setter marks a member that scripts can read but not write; subType is one, and changes through
// the name instead.
#define TRACK_COMMON_ROWS                                                                                                                   \
    {"type", GetTrackType, nullptr}, {"name", GetTrackName, SetTrackName}, {"subType", GetSubType, nullptr}, {"traits", GetTraits, SetTraits},           \
        {"tracks", GetSubTracks, SetSubTracks}, {"visible", GetTagAbsent<TAG_INVISIBLE>, SetTagAbsent<TAG_INVISIBLE>},                      \
        {"enabled", GetTagAbsent<TAG_DISABLE>, SetTagAbsent<TAG_DISABLE>}, {"linked", GetLinked, nullptr},                                 \
        {"linkedTrack", GetLinkedTrackProperty, nullptr}, {"keyframes", GetTrackKeyframes, SetTrackKeyframes}

const NativePropertyEntry kTrackProperties[] = {TRACK_COMMON_ROWS};
const NativePropertyEntry kParameterTrackProperties[] = {TRACK_COMMON_ROWS, {"interpolation", GetInterpolation, SetInterpolation}};
const NativePropertyEntry kClipMaskTrackProperties[] = {TRACK_COMMON_ROWS,
                                                      {"mask", GetClipPart<TRACK_CLIP_MASK_MASK>, SetClipPart<TRACK_CLIP_MASK_MASK>},
                                                      {"subject", GetClipPart<TRACK_CLIP_MASK_SUBJECT>, SetClipPart<TRACK_CLIP_MASK_SUBJECT>}};
#undef TRACK_COMMON_ROWS

// ---- keyframes ----------------------------------------------------------------------

template <float CKeyframe::* Field> void GetKeyframeFloat(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CKeyframe* keyframe = KeyframeOf(self);
    if (keyframe != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, double(keyframe->*Field));
}

// A moved frame makes the stores sort their keyframes again before their
// next search; every change restamps the keyframe, so baked tracks rebake.
template <float CKeyframe::* Field> void SetKeyframeFloat(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CKeyframe* keyframe = KeyframeOf(self);
    if (keyframe == nullptr || Property_RefusesIndex(&args[1])) return;
    keyframe->*Field = float(Value_ToReal(&args[0]));
    if (Field == &CKeyframe::m_frame) ++g_KeyframeFramesEpoch;
    keyframe->MarkChanged();
}

template <bool CKeyframe::* Field> void GetKeyframeFlag(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CKeyframe* keyframe = KeyframeOf(self);
    if (keyframe != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, keyframe->*Field ? 1 : 0);
}

template <bool CKeyframe::* Field> void SetKeyframeFlag(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CKeyframe* keyframe = KeyframeOf(self);
    if (keyframe == nullptr || Property_RefusesIndex(&args[1])) return;
    keyframe->*Field = Value_ToBool(&args[0]);
    keyframe->MarkChanged();
}

void GetKeyframeChannels(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CKeyframe* keyframe = KeyframeOf(self);
    if (keyframe == nullptr) return;
    // An index is a channel number, not a place in the list. With channels 0 and 5, index 5 finds
    // the second key and index 1 raises an error, while in the array read without an index that
    // same key stands at place 1.
    const int32_t i = Value_ToInt32(&args[0]);
    if (i != ARRAY_INDEX_NONE) {
        KeyframeChannelMap::Element* found = keyframe->m_channels->Find(i);
        if (found == nullptr) return RaiseScriptError("Channel with index %d not found in keyframe", i);
        return Value_InitObject(&result, found->value);
    }
    std::vector<CTrackKeyBase*> keys;
    // The map's slots follow no channel order and may be unused, so the used ones are gathered and
    // then sorted by channel.
    KeyframeChannelMap::Element* entries = keyframe->m_channels->Entries();
    for (int32_t e = 0; e < keyframe->m_channels->Capacity(); ++e)
        if (entries[e].IsUsed()) keys.push_back(entries[e].value);
    std::stable_sort(keys.begin(), keys.end(), [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->m_channel < b->m_channel; });
    Property_MakeArray(result, keys.data(), int32_t(keys.size()));
}

// A key the keyframe takes: one of the class its channels hold.
bool TakesChannelKey(const CKeyframe* keyframe, const RValue* value)
{
    return Property_IsObjectOfKind(value, OBJECT_KIND_TRACK_KEY) && keyframe->TakesKey(static_cast<const CTrackKeyBase*>(value->obj));
}

// A channel has one entry, so a key filed under a taken channel replaces the one there; of two
// keys with the same channel in an array, the later one stays. The key must carry its final
// channel number before it gets here.
void FileChannelKey(CKeyframe* keyframe, CTrackKeyBase* key)
{
    if (KeyframeChannelMap::Element* found = keyframe->m_channels->Find(key->m_channel)) found->value = key;
    else keyframe->m_channels->Insert(key->m_channel, key);
    GC_WriteBarrier(keyframe, key);
}

void SetKeyframeChannels(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CKeyframe* keyframe = KeyframeOf(self);
    if (keyframe == nullptr) return;
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) {
        if (!TakesChannelKey(keyframe, &args[0])) return RaiseScriptError("Parameter passed to channels property is not a keyframe channel");
        auto* key = static_cast<CTrackKeyBase*>(args[0].obj);
        // The index overrides whatever channel the key had, and must be written first because
        // FileChannelKey files by the key's own number.
        key->m_channel = Arg_GetInt32(args, 1);
        FileChannelKey(keyframe, key);
        keyframe->MarkChanged();
        return;
    }
    const RValue* value = &args[0];
    if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return;
    const RefArray* array = value->arr;
    if (array->length > 0 && array->items == nullptr) return RaiseScriptError("Invalid array passed to channels property");
    // Every entry is checked before the map is touched, so one bad entry leaves the keyframe's
    // channels as they were.
    for (int32_t e = 0; e < array->length; ++e)
        if (!TakesChannelKey(keyframe, &array->items[e]))
            return RaiseScriptError("Entry %d in array passed to channels property is not an keyframe channel", e);
    // The old keys are noted before Clear, which drops the keyframe's way to reach them.
    std::vector<CTrackKeyBase*> old;
    KeyframeChannelMap::Element* entries = keyframe->m_channels->Entries();
    for (int32_t e = 0; e < keyframe->m_channels->Capacity(); ++e)
        if (entries[e].IsUsed()) old.push_back(entries[e].value);
    keyframe->m_channels->Clear();
    for (int32_t e = 0; e < array->length; ++e) FileChannelKey(keyframe, static_cast<CTrackKeyBase*>(array->items[e].obj));
    // Without the collector the dropped keys have to be freed here. A key also present in the new
    // array is spared, as a list read from the keyframe and written back holds the same objects:
    // with old keys A and B and new keys B and C, only A is deleted.
    if (!g_GCEnabled) {
        for (CTrackKeyBase* key : old) {
            bool kept = false;
            for (int32_t e = 0; e < array->length && !kept; ++e) kept = array->items[e].obj == key;
            if (!kept) delete key;
        }
    }
    keyframe->MarkChanged();
}

} // namespace

// Null and unknown names both give 0. "Image_Angle" gives 8, the same as "rotation".
int32_t SequenceTrack_ParamIdFromName(const char* name)
{
    if (name == nullptr) return 0;
    for (const ParamName& row : kParamNames)
        if (SameIgnoringCase(row.name, name)) return row.id;
    return 0;
}

// The table chosen here decides which casts the callbacks may make: interpolation goes to
// parameter tracks alone, the mask and subject rows to clip masks alone. Other kinds get the
// common rows.
TrackPropertyTable SequenceTrack_PropertiesOf(int32_t type)
{
    if (SequenceTrack_IsParameter(type)) return {kParameterTrackProperties, int32_t(std::size(kParameterTrackProperties))};
    if (type == TRACK_CLIP_MASK) return {kClipMaskTrackProperties, int32_t(std::size(kClipMaskTrackProperties))};
    return {kTrackProperties, int32_t(std::size(kTrackProperties))};
}

void KeyframeStore_GetKeyframes(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (auto* store = Property_Object<IKeyframeStore>(self, OBJECT_KIND_KEYFRAME_STORE)) Property_GetKeyframeList(result, store, &args[0]);
}

// The store's own member takes whole lists only.
void KeyframeStore_SetKeyframes(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* store = Property_Object<IKeyframeStore>(self, OBJECT_KIND_KEYFRAME_STORE);
    if (store == nullptr) return;
    // The index is refused before the value is looked at, unlike a track's own keyframes property,
    // which passes the index on so that single keyframes can be written.
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) return RaiseScriptError("Can't currently set an individual element of the keyframes property");
    Property_SetKeyframeList(store, args, "keyframes");
}

// Of these members only channels takes an index; the other four refuse one through their shared
// getters and setters.
const NativePropertyEntry kKeyframeProperties[] = {
    {"frame", GetKeyframeFloat<&CKeyframe::m_frame>, SetKeyframeFloat<&CKeyframe::m_frame>},
    {"length", GetKeyframeFloat<&CKeyframe::m_length>, SetKeyframeFloat<&CKeyframe::m_length>},
    {"stretch", GetKeyframeFlag<&CKeyframe::m_stretch>, SetKeyframeFlag<&CKeyframe::m_stretch>},
    {"disabled", GetKeyframeFlag<&CKeyframe::m_disabled>, SetKeyframeFlag<&CKeyframe::m_disabled>},
    {"channels", GetKeyframeChannels, SetKeyframeChannels},
};
const int32_t kKeyframePropertyCount = int32_t(std::size(kKeyframeProperties));
