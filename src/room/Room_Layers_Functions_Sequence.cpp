// The sequence element built-ins: sequence elements made, tested and
// destroyed, their transform and tint set (each setter marks what changed,
// so the step evaluates the element even while it is paused or finished),
// and the sequence instance that plays on an element controlled and read.
// An element of another room has no instance: the instance members then
// give their defaults.
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Builtins.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Main.h"

namespace {

// The changed bits the step reads.
enum : uint64_t {
    // Setters OR these bits into the element's m_changed and never clear them here. Alpha and
    // blend share kSeqChangedColour, x and y share kSeqChangedPosition, and the two scales share
    // kSeqChangedScale, so a bit tells which group changed, not which member. kSeqChangedHead is
    // bit 48, which is why the enum has a 64-bit base and SequenceField::changed is a uint64_t; a
    // 32-bit mask would lose it.
    kSeqChangedAngle = 0x100,
    kSeqChangedColour = 0x400,
    kSeqChangedPosition = 0x4000,
    kSeqChangedScale = 0x8000,
    kSeqChangedHead = 0x1000000000000ull,
};

// The downcast relies on ELEMENT_SEQUENCE being the kind asked for, so the two must stay in step.
// Callers test the result for null before using it.
CLayerSequenceElement* SequenceElementArgument(const RValue* args)
{
    return static_cast<CLayerSequenceElement*>(Layer_ElementArgument(args, 0, ELEMENT_SEQUENCE));
}

// The element holds an id rather than a pointer, so the instance is looked up afresh on each call.
// A null element passes straight through as a null instance, which lets callers make one test for
// both.
CSequenceInstance* ElementInstance(const CLayerSequenceElement* element)
{
    return element != nullptr ? g_SequenceManager.GetInstance(element->m_instanceId) : nullptr;
}

// Layer and sequence are both resolved before the element is made, so a failed lookup returns -1
// and leaves no element behind. Position and sequence index are filled in before Layer_AddElement,
// whose return value becomes the script's result. Its last argument is true only when the target
// room is the running one.
void F_LayerSequenceCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 4, "layer_sequence_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) return RaiseScriptError("layer_sequence_create() - could not find specified layer in current room");
    const CSequence* sequence = Sequence_FromArg(args, 3);
    if (sequence == nullptr) return RaiseScriptError("layer_sequence_create() - couldn't find specified sequence\n");
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->m_x = float(Arg_GetReal(args, 1));
    element->m_y = float(Arg_GetReal(args, 2));
    element->m_seqId = sequence->m_index;
    Result_SetReal(result, Layer_AddElement(room, layer, element, room == g_RunRoom));
}

// The result stays -1 on success as well as on failure, so a script can't tell the two apart by
// it.
void F_LayerSequenceDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "layer_sequence_destroy")) return;
    CLayerSequenceElement* element = SequenceElementArgument(args);
    CRoom* room = Layer_GetTargetRoom();
    // Another kind of element goes in a room that is not running only.
    if (element == nullptr) {
        if (room != g_RunRoom) Layer_DestroyElementArgument(args);
        return;
    }
    // The event is performed while the element and its instance still exist. Afterwards the
    // element is found again from the arguments rather than through the pointer held here, so
    // nothing relies on that pointer once the event has run.
    if (CSequenceInstance* instance = ElementInstance(element)) g_SequenceManager.PerformInstanceEvent(instance, 1, 0);
    Layer_DestroyElementArgument(args);
}

void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, 0);
    if (!Layer_CheckArgCount(argc, 2, "layer_sequence_exists")) return;
    const CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    // An unknown layer or an undefined element answers 0 without raising an error; the undefined
    // test comes before the argument is converted to an id.
    if (layer == nullptr || Value_Kind(&args[1]) == VALUE_UNDEFINED) return;
    Result_SetReal(result, Layer_HoldsElementOfKind(layer, Arg_GetInt32(args, 1), ELEMENT_SEQUENCE) ? 1 : 0);
}

// ---- the element's transform and tint ------------------------------------------

using Element = CLayerSequenceElement;
// One row drives both the setter and the getter of a member. The names also serve as the function
// names in count errors and warnings, so they must match those registered in kSequenceBuiltins.
struct SequenceField {
    const char* setter;
    const char* getter; // null: no getter of the element's own
    // Null for blend, whose m_blend is set as a uint32_t and so can't be reached through a float
    // member pointer.
    float Element::*field;
    uint64_t changed;
};
// These values index kSequenceFields, so the order here and the order of the rows must change
// together: kSeqYScale is 4 and picks the fifth row, layer_sequence_yscale.
enum : int { kSeqX, kSeqY, kSeqAngle, kSeqXScale, kSeqYScale, kSeqAlpha, kSeqBlend };
const SequenceField kSequenceFields[] = {
    {"layer_sequence_x", "layer_sequence_get_x", &Element::m_x, kSeqChangedPosition},
    {"layer_sequence_y", "layer_sequence_get_y", &Element::m_y, kSeqChangedPosition},
    {"layer_sequence_angle", "layer_sequence_get_angle", &Element::m_angle, kSeqChangedAngle},
    {"layer_sequence_xscale", "layer_sequence_get_xscale", &Element::m_xscale, kSeqChangedScale},
    {"layer_sequence_yscale", "layer_sequence_get_yscale", &Element::m_yscale, kSeqChangedScale},
    {"layer_sequence_alpha", nullptr, &Element::m_alpha, kSeqChangedColour},
    {"layer_sequence_blend", nullptr, nullptr, kSeqChangedColour},
};

// The value is read once the element is found.
template <int Row> void F_LayerSequenceSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const SequenceField& row = kSequenceFields[Row];
    // A setter has no result of its own: -1 stays whether or not the value is stored.
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 2, row.setter)) return;
    Element* element = SequenceElementArgument(args);
    if (element == nullptr) return RaiseScriptWarning("%s() - invalid sequence element specified", row.setter);
    // The bit is set even when the new value equals the old one, unlike layer_sequence_headpos,
    // which skips an unchanged head.
    element->m_changed |= row.changed;
    // Blend must be singled out before the member pointer is used, since its row holds a null one.
    if (Row == kSeqBlend) element->m_blend = uint32_t(Arg_GetInt32(args, 1));
    else element->*row.field = Arg_GetFloat(args, 1);
}

// Only for rows that have both a getter name and a field, which are x to yscale; alpha and blend
// have no getter name. A missing element gives -1 with no warning, where the setter warns.
template <int Row> void F_LayerSequenceGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const SequenceField& row = kSequenceFields[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, row.getter)) return;
    if (const Element* element = SequenceElementArgument(args)) Result_SetReal(result, element->*row.field);
}

// ---- the playing instance -----------------------------------------------------------

// The instance of argument 0's element after the preset and the count
// check; null when the member has nothing more to do.
CSequenceInstance* InstanceArgument(RValue& result, double preset, const char* name, int32_t argc, int32_t expected, const RValue* args,
                                    Element** element = nullptr)
{
    // The preset goes in before any check, so a wrong count, a missing element and a missing
    // instance all leave the same default in the result.
    Result_SetReal(result, preset);
    if (!Layer_CheckArgCount(argc, expected, name)) return nullptr;
    Element* found = SequenceElementArgument(args);
    // Written even when the element has no instance, but left untouched when the count check
    // fails, so the caller initialises its pointer. A non-null return means the element is
    // non-null too.
    if (element != nullptr) *element = found;
    return ElementInstance(found);
}

void F_LayerSequenceHeadpos(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Element* element = nullptr;
    CSequenceInstance* instance = InstanceArgument(result, -1, "layer_sequence_headpos", argc, 2, args, &element);
    if (instance == nullptr) return;
    const CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex);
    float position = Arg_GetFloat(args, 1);
    // Written as a negated test so that NaN also becomes 0, as a negative position does.
    if (!(position > 0)) position = 0;
    // The head may rest on the length itself: with a length of 60, 75 becomes 60 and 60 stays 60.
    // When the sequence isn't known there is no upper limit.
    if (sequence != nullptr && !(sequence->m_length > position)) position = sequence->m_length;
    // Both head fields must already match before the call counts as no change; otherwise both are
    // set and the element is marked for the step.
    if (instance->m_headPosition == position && instance->m_lastHeadPosition == position) return;
    instance->m_headPosition = instance->m_lastHeadPosition = position;
    element->m_changed |= kSeqChangedHead;
}

void F_LayerSequenceHeaddir(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CSequenceInstance* instance = InstanceArgument(result, -1, "layer_sequence_headdir", argc, 2, args);
    if (instance == nullptr) return;
    const float direction = Arg_GetFloat(args, 1);
    // Only the sign counts: 2.5 gives 1 and -0.3 gives -1, while 0 or NaN keeps the present
    // direction. Speed is set apart, by layer_sequence_speedscale.
    if (direction > 0) instance->m_headDirection = 1;
    else if (direction < 0) instance->m_headDirection = -1;
}

void F_LayerSequencePause(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (CSequenceInstance* instance = InstanceArgument(result, -1, "layer_sequence_pause", argc, 1, args)) instance->Pause();
}

// A finished instance starts again from its end for its direction: the
// last frame backwards (where its sequence is known), the first forwards.
void F_LayerSequencePlay(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CSequenceInstance* instance = InstanceArgument(result, -1, "layer_sequence_play", argc, 1, args);
    if (instance == nullptr) return;
    // Resuming comes first and applies to every instance; one that hasn't finished keeps its head
    // where it was and returns on the next line.
    instance->Resume();
    if (!instance->m_finished) return;
    // With a length of 60, a backwards instance restarts at 59. If the sequence isn't found the
    // head stays put, yet the finished mark is still cleared below.
    if (instance->m_headDirection < 0) {
        if (const CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex))
            instance->m_headPosition = instance->m_lastHeadPosition = sequence->m_length - 1;
    } else {
        instance->m_headPosition = instance->m_lastHeadPosition = 0;
    }
    instance->m_finished = false;
}

void F_LayerSequenceSpeedscale(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The factor is stored as given, with no clamping, and the element isn't marked as changed.
    if (CSequenceInstance* instance = InstanceArgument(result, -1, "layer_sequence_speedscale", argc, 2, args))
        instance->m_speedScale = Arg_GetFloat(args, 1);
}

// Indexes kInstanceQueries, so the order must match its rows. The same values select the case in
// F_LayerSequenceQuery.
enum : int { kSeqHeadpos, kSeqHeaddir, kSeqPaused, kSeqFinished, kSeqSpeedscale, kSeqLength, kSeqSequence, kSeqInstance };
struct InstanceQuery {
    const char* name;
    // The answer when there is no instance. Direction uses 1, because -1 is a real direction
    // there; the paused and finished queries use -1, which differs from both of their real
    // answers, 0 and 1.
    double preset;
};
const InstanceQuery kInstanceQueries[] = {
    {"layer_sequence_get_headpos", -1}, {"layer_sequence_get_headdir", 1},    {"layer_sequence_is_paused", -1},
    {"layer_sequence_is_finished", -1}, {"layer_sequence_get_speedscale", -1}, {"layer_sequence_get_length", -1},
    {"layer_sequence_get_sequence", -1}, {"layer_sequence_get_instance", -1},
};

// Replaces the preset number already in the result: the old value is released before the object is
// written over it.
void SetObjectResult(RValue& result, ZBObjectBase* object)
{
    Value_Free(&result);
    Value_InitObject(&result, object);
}

template <int Row> void F_LayerSequenceQuery(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const InstanceQuery& row = kInstanceQueries[Row];
    CSequenceInstance* instance = InstanceArgument(result, row.preset, row.name, argc, 1, args);
    if (instance == nullptr) return;
    // Only the length and sequence queries use this. When it is null they leave the preset -1
    // standing, while the others still answer from the instance.
    CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex);
    switch (Row) {
    case kSeqHeadpos: return Result_SetReal(result, instance->m_headPosition);
    case kSeqHeaddir: return Result_SetReal(result, instance->m_headDirection);
    case kSeqPaused: return Result_SetReal(result, instance->m_paused ? 1 : 0);
    case kSeqFinished: return Result_SetReal(result, instance->m_finished ? 1 : 0);
    case kSeqSpeedscale: return Result_SetReal(result, instance->m_speedScale);
    case kSeqLength:
        if (sequence != nullptr) Result_SetReal(result, sequence->m_length);
        return;
    // The manager's own objects: what a script changes through them acts
    // on what plays.
    case kSeqSequence:
        if (sequence != nullptr) SetObjectResult(result, sequence);
        return;
    case kSeqInstance: return SetObjectResult(result, instance);
    }
}

// The last column is the argument count and agrees with the count each function checks for itself;
// change both together. The template argument must name the row whose script name stands beside
// it, or errors would report another function.
const BuiltinRow kSequenceBuiltins[] = {
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceSet<kSeqX>, 2},
    {"layer_sequence_y", F_LayerSequenceSet<kSeqY>, 2},
    {"layer_sequence_angle", F_LayerSequenceSet<kSeqAngle>, 2},
    {"layer_sequence_xscale", F_LayerSequenceSet<kSeqXScale>, 2},
    {"layer_sequence_yscale", F_LayerSequenceSet<kSeqYScale>, 2},
    {"layer_sequence_alpha", F_LayerSequenceSet<kSeqAlpha>, 2},
    {"layer_sequence_blend", F_LayerSequenceSet<kSeqBlend>, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_get_x", F_LayerSequenceGet<kSeqX>, 1},
    {"layer_sequence_get_y", F_LayerSequenceGet<kSeqY>, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGet<kSeqAngle>, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGet<kSeqXScale>, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGet<kSeqYScale>, 1},
    {"layer_sequence_get_headpos", F_LayerSequenceQuery<kSeqHeadpos>, 1},
    {"layer_sequence_get_headdir", F_LayerSequenceQuery<kSeqHeaddir>, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceQuery<kSeqSequence>, 1},
    {"layer_sequence_get_instance", F_LayerSequenceQuery<kSeqInstance>, 1},
    {"layer_sequence_is_paused", F_LayerSequenceQuery<kSeqPaused>, 1},
    {"layer_sequence_is_finished", F_LayerSequenceQuery<kSeqFinished>, 1},
    {"layer_sequence_get_speedscale", F_LayerSequenceQuery<kSeqSpeedscale>, 1},
    {"layer_sequence_get_length", F_LayerSequenceQuery<kSeqLength>, 1},
};

} // namespace

// Everything above has internal linkage, so the built-ins are reached only through the rows
// registered here.
void Layer_AddSequenceFunctions() { Function_AddRows(kSequenceBuiltins); }
