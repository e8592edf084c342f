// The script views of keys (keyframe data): each key class shows its
// channel and the values of its kind. Setters of values that tracks
// evaluate restamp the key, so baked tracks see the change.
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/GC.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Properties.h"

namespace {

// Binds property names on keyframe objects to getter and setter pairs. TrackKey_PropertiesOf picks
// a table by key kind, and the rows point at the accessors here, many of them templates
// instantiated per class and field. Each accessor begins with KeyOf, which checks the object kind
// and then the concrete class; a mismatch yields null and the call ends without touching the
// result or the key. Getters find the array index in args[0], while setters find the new value in
// args[0] and the index in args[1]. Value, colour and curve accessors share the curve fields of
// CCurveKeyBase, so a write through one property can change what another reads.
template <typename K> K* KeyOf(CInstance* self)
{
    ZBObjectBase* object = AsObject(self);
    return object != nullptr && object->m_kind == OBJECT_KIND_TRACK_KEY ? dynamic_cast<K*>(object) : nullptr;
}

// A value that is already real is read straight from its field; other kinds go through the general
// conversion. Either way the result is narrowed to float, so a double loses precision here.
float KeyFloat(const RValue* value) { return float(Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value)); }

// ---- plain fields -------------------------------------------------------------------

template <typename K, auto Field> void GetInt(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, double(key->*Field));
}

// K is the class that KeyOf must find, and Field is a pointer to one of its members, so one body
// serves each integer property without a lookup at run time. The value is converted to a 32-bit
// integer and stored with no range check.
template <typename K, auto Field> void SetInt(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    key->*Field = Value_ToInt32(&args[0]);
    key->MarkChanged();
}

template <typename K, auto Field> void GetFlag(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, key->*Field ? 1 : 0);
}

template <typename K, auto Field> void SetFlag(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    key->*Field = Value_ToBool(&args[0]);
    key->MarkChanged();
}

// A null field reads as an empty string, so script sees a string even when the key holds no text.
template <typename K, auto Field> void GetText(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Value_SetStringCopy(&result, key->*Field != nullptr ? key->*Field : "");
}

template <typename K, auto Field> void SetText(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    // The key owns its text, so it stores a private copy. The copy is made before the old text is
    // freed, which keeps the argument readable even if it were the key's own storage.
    char* copy = Sequence_CopyText(Arg_GetString(args, 0));
    MEM_FREE(key->*Field);
    key->*Field = copy;
    key->MarkChanged();
}

// ---- curve keys ---------------------------------------------------------------------

void DropCurve(CCurveKeyBase* key)
{
    // The three fields change together because GetCurve tests the embedded pair first and the
    // index second. Leaving one behind would let a replaced curve show up again.
    key->m_curve = -1;
    key->m_curveEmbedded = false;
    key->m_embeddedCurve = nullptr;
}

template <typename K> void GetValue(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, double(key->m_value));
}

// A constant value in place of whatever curve the key had.
template <typename K> void SetValue(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    K* key = KeyOf<K>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    // Storing a constant goes hand in hand with dropping the curve below; a later read of the
    // curve property then no longer finds the old one.
    key->m_value = KeyFloat(&args[0]);
    DropCurve(key);
    key->MarkChanged();
}

void GetCurve(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CCurveKeyBase>(self);
    if (key == nullptr || Property_RefusesIndex(&args[0])) return;
    // An embedded curve wins over the index, but only when both the flag and the pointer are set.
    // Otherwise the index is looked up in the manager, and if that finds nothing the script reads
    // -1.
    CAnimCurve* curve = key->m_curveEmbedded && key->m_embeddedCurve != nullptr ? key->m_embeddedCurve : g_AnimCurveManager.GetCurve(key->m_curve);
    if (curve != nullptr) Value_InitObject(&result, curve);
    else Value_AssignReal(&result, -1);
}

// Accepts either a curve object or a number taken as a curve index. Afterwards the key refers to
// the curve in exactly one way: by table index, or by pointer with the embedded flag set.
void SetCurve(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CCurveKeyBase>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    CAnimCurve* curve = nullptr;
    if (Value_Kind(&args[0]) == VALUE_OBJECT && args[0].obj != nullptr && args[0].obj->m_kind == OBJECT_KIND_ANIMCURVE) {
        curve = static_cast<CAnimCurve*>(args[0].obj);
        // An object's m_index alone does not prove that it lives in the manager's table. Looking
        // the index up and comparing pointers does: if slot 3 holds a different curve, an object
        // whose m_index is 3 is kept as embedded.
        const bool inTable = g_AnimCurveManager.GetCurve(curve->m_index) == curve;
        key->m_curve = inTable ? curve->m_index : -1;
        key->m_curveEmbedded = !inTable;
        key->m_embeddedCurve = inTable ? nullptr : curve;
    } else {
        curve = g_AnimCurveManager.GetCurve(Value_ToInt32(&args[0]));
        // The lookup is checked before any field is written, so an unknown index leaves the key's
        // present curve in place.
        if (curve == nullptr) return RaiseScriptError("Invalid curve passed to curve property of keyframe channel");
        // Clears a former embedded curve first, since GetCurve would otherwise go on preferring it
        // to the new index.
        DropCurve(key);
        key->m_curve = curve->m_index;
    }
    // The key may now hold a direct pointer to a collected object, so the collector is told about
    // the new reference. Both branches reach this line with a non-null curve.
    GC_WriteBarrier(key, curve);
    key->MarkChanged();
}

// The colour word 0xAABBGGRR as [a, r, g, b].
constexpr int32_t kShiftOf[4] = {24, 0, 8, 16};

void GetColour(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CColorTrackKey>(self);
    if (key == nullptr) return;
    double values[4];
    // Each byte is scaled to 0..1 in script order. For 0xFF804020 the shifts 24, 0, 8 and 16 pick
    // 0xFF, 0x20, 0x40 and 0x80, giving about [1, 0.125, 0.251, 0.502].
    for (int32_t k = 0; k < 4; ++k) values[k] = double(float((key->m_colour >> kShiftOf[k]) & 0xFF) / 255.0f);
    const int32_t i = Value_ToInt32(&args[0]);
    if (i == ARRAY_INDEX_NONE) return Array_CreateFromReals(&result, values, 4);
    // The unsigned cast turns a negative index into a large number, so one comparison rejects both
    // ends of the range.
    if (uint32_t(i) > 3) return RaiseScriptError("trying to access index %d from an array with 4 elements", i);
    Value_AssignReal(&result, values[i]);
}

// Takes three forms: one channel by index, a four-element array in [a, r, g, b] order, or a number
// holding the whole packed word. The last two also drop the key's curve.
void SetColour(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CColorTrackKey>(self);
    if (key == nullptr) return;
    const RValue* value = &args[0];
    const int64_t index = Value_ToInt64(&args[1]);
    if (index != ARRAY_INDEX_NONE) {
        if (uint64_t(index) > 3) return RaiseScriptError("Specified array index %d out of range trying to set colour track key value", int32_t(index));
        // The kind of the value decides its scale. A real is a fraction, so 0.5 gives 127.5,
        // truncated to 127; another kind is read as the byte itself, so an integer 200 stays 200.
        // Thus a real 1 means 255 while an integer 1 means 1.
        uint32_t byte = Value_Kind(value) == VALUE_REAL ? uint32_t(Real_TruncInt32(value->real * 255)) : uint32_t(Arg_GetInt32(args, 0));
        if (byte > 255) byte = 255;
        const int32_t shift = kShiftOf[index];
        // Clears just the chosen byte before inserting the new one. Writing 127 at index 2 uses
        // shift 8 and turns 0xFF000000 into 0xFF007F00.
        key->m_colour = (key->m_colour & ~(0xFFu << shift)) | (byte << shift);
    } else if (Value_Kind(value) == VALUE_ARRAY) {
        if (value->arr == nullptr || value->arr->items == nullptr || value->arr->length != 4)
            return RaiseScriptError("Invalid array passed to color property");
        uint32_t colour = 0;
        // Unlike the indexed form, elements are taken as fractions whatever their kind. [1, 0.5,
        // 0, 0] gives alpha 255 and red 127, packed as 0xFF00007F.
        for (int32_t k = 0; k < 4; ++k) colour |= (uint32_t(Real_TruncInt64(Value_ToReal(&value->arr->items[k]) * 255)) & 0xFF) << kShiftOf[k];
        key->m_colour = colour;
        DropCurve(key);
    } else {
        key->m_colour = uint32_t(Value_ToInt32(value));
        DropCurve(key);
    }
    key->MarkChanged();
}

// ---- sequence keys ------------------------------------------------------------------

void GetKeySequence(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CSequenceTrackKey>(self);
    if (key == nullptr || Property_RefusesIndex(&args[0])) return;
    // The key keeps an index rather than a pointer, so the sequence is looked up on each read, and
    // -1 is returned when the lookup finds none.
    if (CSequence* sequence = g_SequenceManager.GetSequence(key->m_sequence)) Value_InitObject(&result, sequence);
    else Value_AssignReal(&result, -1);
}

void SetKeySequence(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CSequenceTrackKey>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    const RValue* value = &args[0];
    const CSequence* sequence = Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SEQUENCE
                                    ? static_cast<const CSequence*>(value->obj)
                                    : g_SequenceManager.GetSequence(Value_ToInt32(value));
    if (sequence == nullptr) return RaiseScriptError("Invalid sequence passed to sequence property of keyframe channel");
    // Whether script passed an object or a number, only the index is stored. That leaves no object
    // reference in the key, so no write barrier is needed here as it is in SetCurve.
    key->m_sequence = sequence->m_index;
    key->MarkChanged();
}

// ---- text keys ----------------------------------------------------------------------

void GetWrapMode(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CTextTrackKey>(self);
    // Reads back as 0 or 1 whatever non-zero number is stored. The table pairs this getter with
    // the plain integer setter, so writing 5 keeps 5 in the field but reads as 1.
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, key->m_wrapMode != 0 ? 1 : 0);
}

void GetAlignmentH(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CTextTrackKey>(self);
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Result_SetInt32(result, key->m_alignment & 0xFF);
}

// Both alignments share m_alignment: horizontal in the low byte, vertical in the bits above.
// Horizontal 1 with vertical 2 is stored as 0x0201.
void SetAlignmentH(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CTextTrackKey>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    // Masking out the low byte keeps the vertical part: storing 0 into 0x0201 leaves 0x0200.
    key->m_alignment = (key->m_alignment & ~0xFF) | (Value_ToInt32(&args[0]) & 0xFF);
    key->MarkChanged();
}

void GetAlignmentV(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CTextTrackKey>(self);
    if (key != nullptr && !Property_RefusesIndex(&args[0])) Result_SetInt32(result, key->m_alignment >> 8);
}

void SetAlignmentV(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CTextTrackKey>(self);
    if (key == nullptr || Property_RefusesIndex(&args[1])) return;
    // Only the low byte of the old word survives, and the new vertical value is cut to 8 bits
    // before the shift so that it cannot spill past its own byte.
    key->m_alignment = (key->m_alignment & 0xFF) | ((Value_ToInt32(&args[0]) & 0xFF) << 8);
    key->MarkChanged();
}

// ---- message keys -------------------------------------------------------------------

bool IsText(const RValue* value) { return Value_Kind(value) == VALUE_STRING && Value_GetStringText(value) != nullptr; }

// With an index this returns one event text; with ARRAY_INDEX_NONE it builds a new script array of
// copies, so editing that array does not alter the key. A null entry reads as an empty string.
void GetEvents(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CMessageEventKey>(self);
    if (key == nullptr) return;
    const int32_t i = Value_ToInt32(&args[0]);
    if (i != ARRAY_INDEX_NONE) {
        if (i < 0 || i >= key->m_eventCount)
            return RaiseScriptError("Trying to access entry %d in an array with %d elements", i, key->m_eventCount);
        return Value_SetStringCopy(&result, key->m_events[i] != nullptr ? key->m_events[i] : "");
    }
    Array_MakeEmptyValue(&result, nullptr);
    for (int32_t e = 0; e < key->m_eventCount; ++e) {
        RValue text;
        Value_InitStringCopy(&text, key->m_events[e] != nullptr ? key->m_events[e] : "");
        Array_StoreElement(&result, &text, nullptr, e);
        Value_Free(&text);
    }
}

// With an index, one entry is replaced or appended; without one, a script array replaces the whole
// list. The key owns both the pointer array and each string in it, so both forms store copies and
// free what they displace.
void SetEvents(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    auto* key = KeyOf<CMessageEventKey>(self);
    if (key == nullptr) return;
    const RValue* value = &args[0];
    if (Value_ToInt32(&args[1]) != ARRAY_INDEX_NONE) {
        if (!IsText(value)) return RaiseScriptError("Parameter passed to events property is not a string");
        const int32_t i = Arg_GetInt32(args, 1);
        // An index equal to the count is allowed and means append. With 2 entries, index 2 adds a
        // third, while index 3 is refused because it would leave a gap.
        if (i < 0 || i > key->m_eventCount)
            return RaiseScriptError("Array index %d passed to events property is invalid\nYou can only overwrite an existing entry or add a new "
                                    "one just following the existing entries",
                                    i);
        if (i == key->m_eventCount) {
            key->m_events = static_cast<char**>(MEM_REALLOC(key->m_events, sizeof(char*) * size_t(i + 1)));
            // Reallocated memory is not initialised, so the new slot is set to null before the
            // shared code below frees the slot's old contents.
            key->m_events[i] = nullptr;
            key->m_eventCount = i + 1;
        }
        char* copy = Sequence_CopyText(Value_GetStringText(value));
        MEM_FREE(key->m_events[i]);
        key->m_events[i] = copy;
        return;
    }
    if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return;
    const RefArray* array = value->arr;
    if (array->length > 0 && array->items == nullptr) return RaiseScriptError("Invalid array passed to events property");
    // All entries are checked before anything is freed, so a bad entry leaves the old list whole.
    for (int32_t e = 0; e < array->length; ++e)
        if (!IsText(&array->items[e])) return RaiseScriptError("Entry %d in array passed to events property is not a string", e);
    for (int32_t e = 0; e < key->m_eventCount; ++e) MEM_FREE(key->m_events[e]);
    MEM_FREE(key->m_events);
    key->m_eventCount = array->length;
    // Requests at least one slot, so an empty array never turns into a zero-byte allocation. The
    // count stays 0, so that spare slot is not read.
    key->m_events = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(array->length > 0 ? array->length : 1)));
    for (int32_t e = 0; e < array->length; ++e) key->m_events[e] = Sequence_CopyText(Value_GetStringText(&array->items[e]));
}

using Base = CTrackKeyBase;
using Graphic = CGraphicTrackKey;
using Audio = CAudioTrackKey;
using Text = CTextTrackKey;

// Builds one table row with a matching getter and setter for an integer member. K is both the
// class the key is cast to and the class that the member is named through.
#define KEY_INT(name, K, field) {name, GetInt<K, &K::field>, SetInt<K, &K::field>}
#define KEY_CHANNEL KEY_INT("channel", Base, m_channel)

constexpr NativePropertyEntry kBaseKeyProperties[] = {KEY_CHANNEL};
constexpr NativePropertyEntry kGraphicKeyProperties[] = {KEY_CHANNEL, KEY_INT("spriteIndex", Graphic, m_spriteIndex)};
constexpr NativePropertyEntry kAudioKeyProperties[] = {KEY_CHANNEL, KEY_INT("soundIndex", Audio, m_soundIndex), KEY_INT("emitterIndex", Audio, m_emitterIndex),
                                                   KEY_INT("playbackMode", Audio, m_playbackMode)};
constexpr NativePropertyEntry kRealKeyProperties[] = {
    KEY_CHANNEL, {"value", GetValue<CRealTrackKey>, SetValue<CRealTrackKey>}, {"curve", GetCurve, SetCurve}};
constexpr NativePropertyEntry kAudioEffectKeyProperties[] = {
    KEY_CHANNEL, {"value", GetValue<CAudioEffectTrackKey>, SetValue<CAudioEffectTrackKey>}, {"curve", GetCurve, SetCurve}};
// Both spellings lead to the same accessors, so they stay in step. There is no "value" row here,
// and the curve row works because GetCurve and SetCurve look only for the shared CCurveKeyBase.
constexpr NativePropertyEntry kColourKeyProperties[] = {
    KEY_CHANNEL, {"color", GetColour, SetColour}, {"colour", GetColour, SetColour}, {"curve", GetCurve, SetCurve}};
constexpr NativePropertyEntry kBoolKeyProperties[] = {
    KEY_CHANNEL, {"value", GetFlag<CBoolTrackKey, &CBoolTrackKey::m_value>, SetFlag<CBoolTrackKey, &CBoolTrackKey::m_value>}};
constexpr NativePropertyEntry kStringKeyProperties[] = {
    KEY_CHANNEL, {"value", GetText<CStringTrackKey, &CStringTrackKey::m_value>, SetText<CStringTrackKey, &CStringTrackKey::m_value>}};
constexpr NativePropertyEntry kSequenceKeyProperties[] = {KEY_CHANNEL, {"sequence", GetKeySequence, SetKeySequence}};
constexpr NativePropertyEntry kSpriteFramesKeyProperties[] = {KEY_CHANNEL, KEY_INT("imageIndex", CSpriteFramesTrackKey, m_imageIndex)};
constexpr NativePropertyEntry kInstanceKeyProperties[] = {KEY_CHANNEL, KEY_INT("objectIndex", CInstanceTrackKey, m_objectIndex)};
constexpr NativePropertyEntry kTextKeyProperties[] = {
    KEY_CHANNEL,
    {"text", GetText<Text, &Text::m_text>, SetText<Text, &Text::m_text>},
    {"wrap", GetFlag<Text, &Text::m_wrap>, SetFlag<Text, &Text::m_wrap>},
    {"wrapMode", GetWrapMode, SetInt<Text, &Text::m_wrapMode>},
    {"alignmentV", GetAlignmentV, SetAlignmentV},
    {"alignmentH", GetAlignmentH, SetAlignmentH},
    KEY_INT("origin", Text, m_origin),
    KEY_INT("fontIndex", Text, m_fontIndex),
};
constexpr NativePropertyEntry kParticleKeyProperties[] = {KEY_CHANNEL, KEY_INT("particleSystemIndex", CParticleTrackKey, m_particleSystemIndex)};
constexpr NativePropertyEntry kMessageKeyProperties[] = {KEY_CHANNEL, {"events", GetEvents, SetEvents}};
#undef KEY_INT
#undef KEY_CHANNEL

} // namespace

// The tables have static storage, so the returned row pointer stays valid after the call. A new
// key kind needs its own table and a case here; until then it falls to the default and shows only
// "channel".
TrackPropertyTable TrackKey_PropertiesOf(int32_t kind)
{
// The row count comes from the array itself, so adding a row to a table needs no change here. The
// argument must be the array by name, since std::size does not accept a bare pointer.
#define KEY_TABLE(rows) {rows, int32_t(std::size(rows))}
    switch (kind) {
    case TRACK_GRAPHIC: return KEY_TABLE(kGraphicKeyProperties);
    case TRACK_AUDIO: return KEY_TABLE(kAudioKeyProperties);
    case TRACK_REAL: return KEY_TABLE(kRealKeyProperties);
    case TRACK_COLOUR: return KEY_TABLE(kColourKeyProperties);
    case TRACK_BOOL: return KEY_TABLE(kBoolKeyProperties);
    case TRACK_STRING: return KEY_TABLE(kStringKeyProperties);
    case TRACK_SEQUENCE: return KEY_TABLE(kSequenceKeyProperties);
    case TRACK_SPRITE_FRAMES: return KEY_TABLE(kSpriteFramesKeyProperties);
    case TRACK_INSTANCE: return KEY_TABLE(kInstanceKeyProperties);
    case KEY_MESSAGE_EVENT: return KEY_TABLE(kMessageKeyProperties);
    case TRACK_TEXT: return KEY_TABLE(kTextKeyProperties);
    case TRACK_PARTICLE: return KEY_TABLE(kParticleKeyProperties);
    case TRACK_AUDIO_EFFECT: return KEY_TABLE(kAudioEffectKeyProperties);
    default: return KEY_TABLE(kBaseKeyProperties);
    }
#undef KEY_TABLE
}
