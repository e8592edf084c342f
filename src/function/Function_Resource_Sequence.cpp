// The sequence and animation-curve built-ins of the resource group: scripts
// make and destroy sequences and curves, find them, make empty tracks,
// keyframes, keys, channels and points, evaluate channels and steer the
// instances a playing sequence drives.
#include <cstring>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "function/Function_Resource.h"
#include "function/Function_Resource_Builtins.h"
#include "object/Object_Class.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"

namespace {

// Raises the given message when the counts differ. Each caller stores its fallback number in the
// result before calling this, so after false it can return at once and the script still gets a
// defined value.
bool TakesExactly(int32_t argc, int32_t expected, const char* message)
{
    if (argc == expected) return true;
    RaiseScriptErrorText(message);
    return false;
}

// Over a result that holds a number.
void ResultObject(RValue& result, ZBObjectBase* object) { Value_InitObject(&result, object); }

// Null stands for three cases: not an object value, a null object, or an object of another kind.
// The tests must stay in this order, because obj is only read once the value is known to be an
// object, and m_kind only once obj is known to be non-null. Callers static_cast the returned
// pointer on the strength of the m_kind test.
ZBObjectBase* ObjectArg(const RValue* args, int32_t n, int32_t kind)
{
    const RValue* value = &args[n];
    if (Value_Kind(value) != VALUE_OBJECT || value->obj == nullptr || value->obj->m_kind != kind) return nullptr;
    return value->obj;
}

// exists: an object of the kind that the table holds, or an index the
// table fills (read quietly, never out of range).
template <typename Table> bool ExistsIn(const RValue* args, int32_t kind, int32_t refType, const Table& table)
{
    // An object value is judged by its address: one of the right kind that the table does not hold
    // still counts as not existing.
    if (Value_Kind(&args[0]) == VALUE_OBJECT) {
        const ZBObjectBase* object = ObjectArg(args, 0, kind);
        return object != nullptr && table.Contains(object);
    }
    return table.At(int32_t(Arg_GetRefIndex(args, 0, refType, true))) != nullptr;
}

// The object found, or the message raised for none.
void ResultFound(RValue& result, ZBObjectBase* found, const char* notValid)
{
    // With nothing found the result is left alone, so it keeps the -1 the caller put there.
    if (found == nullptr) RaiseScriptErrorText(notValid);
    else ResultObject(result, found);
}

// Whether a found asset may go: not for none, nor one of the game data.
bool MayDestroy(const void* found, bool isAsset, const char* notValid, const char* ofTheData)
{
    if (found == nullptr) RaiseScriptErrorText(notValid);
    else if (isAsset) RaiseScriptErrorText(ofTheData);
    // The same two conditions as the messages above, so true comes back exactly when no error was
    // raised, and the caller may then destroy without further tests.
    return found != nullptr && !isAsset;
}

// Stateless adapter that gives the sequence manager the two names ExistsIn calls. CurveTable does
// the same for curves, so the exists rule is written only once.
struct SequenceTable {
    bool Contains(const void* p) const { return g_SequenceManager.ContainsSequence(p); }
    const void* At(int32_t i) const { return g_SequenceManager.GetSequence(i); }
};
struct CurveTable {
    bool Contains(const void* p) const { return g_AnimCurveManager.ContainsCurve(p); }
    const void* At(int32_t i) const { return g_AnimCurveManager.GetCurve(i); }
};

// ---- objects a sequence's instance tracks use ---------------------------------------

// Adds every object the instance tracks of the list (and of the sequences
// its sequence tracks name) use, first found first. A sequence already on
// the walk is not entered again: a sequence that nests itself would
// otherwise never end.
void CollectTrackObjects(CSequenceBaseTrack* first, std::vector<int32_t>& objects, std::vector<const CSequence*>& walk);

// The walk holds just the path from the starting sequence down to this one, not every sequence
// seen so far. With A nesting B and B nesting A, the second entry to A finds it in {A, B} and
// returns. When A uses B twice side by side, B has been popped after the first use and is walked
// again, which adds nothing because the object list rejects duplicates.
void CollectSequenceObjects(const CSequence* sequence, std::vector<int32_t>& objects, std::vector<const CSequence*>& walk)
{
    for (const CSequence* entered : walk)
        if (entered == sequence) return;
    walk.push_back(sequence);
    CollectTrackObjects(sequence->m_firstTrack, objects, walk);
    // Nested calls pop whatever they push, so the last entry here is this sequence again. A return
    // added between the push and this pop would make later siblings skip the sequence.
    walk.pop_back();
}

// Gathers from the track's own keys only; sub-tracks are left to CollectTrackObjects. An object
// goes straight into the list, while a nested sequence sends the walk back through
// CollectSequenceObjects.
void CollectKeyObjects(CSequenceBaseTrack* track, std::vector<int32_t>& objects, std::vector<const CSequence*>& walk)
{
    const IKeyframeStore* store = track->GetKeyframeStore();
    if (store == nullptr || (track->m_type != TRACK_INSTANCE && track->m_type != TRACK_SEQUENCE)) return;
    for (int32_t k = 0; k < store->m_keyframeCount; ++k) {
        KeyframeChannelMap::Element* entries = store->At(k)->m_channels->Entries();
        // The channel map is scanned slot by slot over its whole capacity, with unused slots
        // skipped. Objects within one keyframe are therefore found in slot order.
        for (int32_t e = 0; e < store->At(k)->m_channels->Capacity(); ++e) {
            if (!entries[e].IsUsed()) continue;
            // The key's real type decides what is read, not the track's type. A null entry fails
            // both casts and is passed over.
            if (const auto* instanceKey = dynamic_cast<const CInstanceTrackKey*>(entries[e].value)) {
                const int32_t object = instanceKey->m_objectIndex;
                // Starting from true for -1 keeps that value out of the list through the same test
                // that rejects duplicates. With {4, 7} listed, 7 and -1 change nothing, while 9
                // gives {4, 7, 9}.
                bool listed = object == -1;
                for (int32_t o : objects) listed = listed || o == object;
                if (!listed) objects.push_back(object);
            } else if (const auto* sequenceKey = dynamic_cast<const CSequenceTrackKey*>(entries[e].value)) {
                // An index for which the manager has no sequence is skipped without an error, and
                // the walk goes on with the next entry.
                if (const CSequence* nested = g_SequenceManager.GetSequence(sequenceKey->m_sequence))
                    CollectSequenceObjects(nested, objects, walk);
            }
        }
    }
}

// Depth first: a track's own keys, then its sub-tracks, then its next sibling. This order fixes
// the order of the final list. Sub-tracks are visited whatever the parent's type, so an instance
// track below a track of another type is still found.
void CollectTrackObjects(CSequenceBaseTrack* first, std::vector<int32_t>& objects, std::vector<const CSequence*>& walk)
{
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->m_next) {
        CollectKeyObjects(track, objects, walk);
        CollectTrackObjects(track->m_firstSubTrack, objects, walk);
    }
}

// ---- curves -------------------------------------------------------------------------

// The index of the first channel of exactly that name; -1 for none.
int32_t ChannelNamed(const CAnimCurve* curve, const char* name)
{
    for (int32_t i = 0; i < curve->m_channelCount; ++i) {
        const CAnimCurveChannel* channel = curve->m_channels[i];
        // Null and unnamed channels are stepped over but still count as positions, so the returned
        // index can be used directly on m_channels. The match is case-sensitive, and for channels
        // "x", "y", "x" the name "x" gives 0.
        if (channel != nullptr && channel->m_name != nullptr && std::strcmp(channel->m_name, name) == 0) return i;
    }
    return -1;
}

} // namespace

// ---- sequences ----------------------------------------------------------------------

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // ResultObject needs a number to write over, and this -1 is also what remains when creation
    // fails.
    Result_SetReal(result, -1);
    CSequence* sequence = g_SequenceManager.CreateSequence();
    if (sequence == nullptr) {
        RaiseScriptErrorText("sequence_create() - could not create new sequence");
        return;
    }
    ResultObject(result, sequence);
}

void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
    CSequence* sequence = Sequence_FromArg(args, 0);
    // The argument is evaluated before MayDestroy runs, so the null test has to come first here;
    // the check inside MayDestroy would be too late to protect the read of m_isAsset.
    if (MayDestroy(sequence, sequence != nullptr && sequence->m_isAsset, "sequence_destroy() - specified sequence not valid",
                   "sequence_destroy() - can't delete a sequence created in the IDE"))
        g_SequenceManager.DestroySequence(sequence);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    Result_SetBool(result, ExistsIn(args, OBJECT_KIND_SEQUENCE, REFTYPE_ASSET | ASSET_SEQUENCE, SequenceTable{}));
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequence_get() - requires a sequence ID")) return;
    ResultFound(result, Sequence_FromArg(args, 0), "sequence_get() - specified sequence not valid");
}

void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequence_get_objects() - wrong number of arguments")) return;
    const CSequence* sequence = Sequence_FromArg(args, 0);
    // A sequence that is not found leaves -1 without raising an error, unlike sequence_get.
    if (sequence == nullptr) return;
    std::vector<int32_t> objects;
    std::vector<const CSequence*> walk;
    CollectSequenceObjects(sequence, objects, walk);
    // The array is made even when nothing was collected, so a valid sequence without objects gives
    // an empty array and -1 is left for failure.
    Array_MakeEmptyValue(&result, nullptr);
    for (size_t i = 0; i < objects.size(); ++i) {
        RValue entry;
        Value_InitUndefined(&entry);
        // The script receives object references, not plain numbers.
        Value_AssignRef(&entry, REFTYPE_OBJECT, objects[i]);
        Array_StoreElement(&result, &entry, nullptr, int32_t(i));
    }
}

void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) return;
    auto* instance = static_cast<CSequenceInstance*>(ObjectArg(args, 0, OBJECT_KIND_SEQUENCE_INSTANCE));
    // The instance stores its sequence by index, so the sequence is looked up anew. A bad instance
    // and an index without a sequence both end in the error below.
    CSequence* sequence = instance != nullptr ? g_SequenceManager.GetSequence(instance->m_sequenceIndex) : nullptr;
    if (sequence == nullptr) {
        RaiseScriptErrorText("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    const int32_t object = Arg_GetRef(args, 1, REFTYPE_OBJECT, Object_Count(), nullptr, false, false);
    const int32_t replacement = Arg_GetInt32(args, 2);
    // The scope must be a named local: it then lasts until the function returns and covers the
    // rebuild below, whereas an unnamed temporary would end with its own statement.
    const CSequenceEvalScope scope(sequence);
    Sequence_BuildInstanceTracks(instance, sequence->m_firstTrack, object, replacement, -1);
}

void F_SequenceKeyframeNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
    CKeyframe* keyframe = Keyframe_Create(Arg_GetInt32(args, 0));
    // Null from the factory is how an unsupported type number shows itself; the type is not tested
    // beforehand.
    if (keyframe == nullptr) {
        RaiseScriptErrorText("Unsupported keyframe type");
        return;
    }
    ResultObject(result, keyframe);
}

void F_SequenceKeyframeDataNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
    CTrackKeyBase* key = TrackKey_Create(Arg_GetInt32(args, 0));
    if (key == nullptr) {
        RaiseScriptErrorText("Unsupported keyframe type");
        return;
    }
    ResultObject(result, key);
}

void F_SequenceTrackNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
    CSequenceBaseTrack* track = SequenceTrack_Create(Arg_GetInt32(args, 0));
    if (track == nullptr) {
        RaiseScriptErrorText("Unsupported track type");
        return;
    }
    ResultObject(result, track);
}

// ---- animation curves ---------------------------------------------------------------

void F_AnimCurveCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    CAnimCurve* curve = g_AnimCurveManager.CreateCurve();
    // A curve that came back without a usable index counts as a failure too, not just a null one.
    if (curve == nullptr || curve->m_index < 0) {
        RaiseScriptErrorText("animcurve_create() - could not create new curve");
        return;
    }
    ResultObject(result, curve);
}

void F_AnimCurveDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "animcurve_destroy() - requires a curve ID or object")) return;
    CAnimCurve* curve = AnimCurve_FromArg(args, 0);
    // As with sequences, the null test guards the read of m_isAsset, which happens before the
    // call.
    if (MayDestroy(curve, curve != nullptr && curve->m_isAsset, "animcurve_destroy() - specified curve not valid",
                   "animcurve_destroy() - can't delete a curve created in the IDE"))
        g_AnimCurveManager.DestroyCurve(curve);
}

void F_AnimCurveExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "animcurve_exists() - requires an animcurve ID or struct")) return;
    Result_SetBool(result, ExistsIn(args, OBJECT_KIND_ANIMCURVE, REFTYPE_ASSET | ASSET_ANIMCURVE, CurveTable{}));
}

void F_AnimCurveGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 1, "animcurve_get() - requires a curve ID")) return;
    ResultFound(result, AnimCurve_FromArg(args, 0), "animcurve_get() - specified curve not valid");
}

void F_AnimCurveGetChannel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 2, "animcurve_get_channel() - wrong number of arguments")) return;
    CAnimCurve* curve = nullptr;
    if (Value_Kind(&args[0]) == VALUE_OBJECT) {
        curve = static_cast<CAnimCurve*>(ObjectArg(args, 0, OBJECT_KIND_ANIMCURVE));
        // A wrong object is an error, while a number that matches no curve returns -1 quietly in
        // the branch below.
        if (curve == nullptr) {
            RaiseScriptErrorText("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
    } else {
        curve = g_AnimCurveManager.GetCurve(Arg_GetInt32(args, 0));
        if (curve == nullptr) return;
    }
    int32_t index = -1;
    // A name that is not found also returns -1 quietly, but a bad index raises an error: with 3
    // channels, 0 to 2 pass, and -1 or 3 are refused.
    if (Value_Kind(&args[1]) == VALUE_STRING) {
        index = ChannelNamed(curve, Arg_GetString(args, 1));
        if (index < 0) return;
    } else {
        index = Arg_GetInt32(args, 1);
        if (index < 0 || index >= curve->m_channelCount) {
            RaiseScriptErrorText("animcurve_get_channel() - specified channel index out of range");
            return;
        }
    }
    // Only a numeric index can meet an empty entry here, since ChannelNamed never returns the
    // position of one.
    if (curve->m_channels[index] == nullptr) {
        RaiseScriptErrorText("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    ResultObject(result, curve->m_channels[index]);
}

void F_AnimCurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!TakesExactly(argc, 2, "animcurve_get_channel_index() - wrong number of arguments")) return;
    const CAnimCurve* curve = AnimCurve_FromArg(args, 0);
    if (curve == nullptr) {
        RaiseScriptErrorText("animcurve_get() - specified curve not valid");
        return;
    }
    if (Value_Kind(&args[1]) != VALUE_STRING) {
        RaiseScriptErrorText("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    // An absent name yields -1 with no error, so scripts can use this call to test whether a
    // channel exists.
    Result_SetReal(result, ChannelNamed(curve, Arg_GetString(args, 1)));
}

void F_AnimCurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The fallback is 0 here, not the -1 used by the other sequence and curve built-ins.
    Result_SetReal(result, 0);
    if (!TakesExactly(argc, 2, "animcurve_channel_evaluate() - wrong number of arguments")) return;
    auto* channel = static_cast<CAnimCurveChannel*>(ObjectArg(args, 0, OBJECT_KIND_ANIMCURVE_CHANNEL));
    if (channel == nullptr) {
        RaiseScriptErrorText("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    // The channel is evaluated on its own; no curve is looked up, so a channel made by a script
    // and not yet placed in a curve is accepted too.
    Result_SetReal(result, channel->Evaluate(Arg_GetFloat(args, 1)));
}

void F_AnimCurveChannelNew(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    // The new channel is handed over through the result alone; this function adds it to no curve,
    // which is left to the script.
    ResultObject(result, new CAnimCurveChannel);
}

void F_AnimCurvePointNew(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    // Likewise the point is attached to no channel here.
    ResultObject(result, new CCurvePoint);
}
