// The script views of sequence instances (the play head, speed, volume and
// sequence of a running sequence) and of their active tracks (the values
// each evaluated track produced at the head, which scripts may overwrite
// until the next evaluation).
#include <cstring>
#include <vector>

#include "code/Code_Args.h"
#include "code/GC.h"
#include "object/Object_Lists.h"
#include "platform/Console.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Properties.h"

namespace {

// Turns a script's self into a typed pointer by its object kind. The accessors that call this or
// NodeOf test for null and return, so on a null getters leave result untouched and setters change
// nothing.
CSequenceInstance* InstanceOf(CInstance* self) { return Property_Object<CSequenceInstance>(self, OBJECT_KIND_SEQUENCE_INSTANCE); }
TrackEvalNode* NodeOf(CInstance* self) { return Property_Object<TrackEvalNode>(self, OBJECT_KIND_TRACK_EVAL_NODE); }

// A value already of real kind is read directly; other kinds go through Value_ToReal. The result
// narrows to float, so a script that stores 0.1 reads back about 0.1000000015.
float AsFloat(const RValue* value) { return float(Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value)); }

// The nodes of a sibling list: the array, or the node at the index.
void GetNodeList(RValue& result, TrackEvalNode* first, const RValue* index)
{
    // The list is walked in full even when one node is asked for, because the range check and the
    // error text both need the count.
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* node = first; node != nullptr; node = node->m_next) nodes.push_back(node);
    const int32_t i = Value_ToInt32(index);
    // With no index the whole list is returned. A null first node gives an array of length 0, not
    // an error.
    if (i == ARRAY_INDEX_NONE) return Property_MakeArray(result, nodes.data(), int32_t(nodes.size()));
    // With three nodes, indices 0 to 2 pass; 3 and negatives other than ARRAY_INDEX_NONE raise the
    // script error and leave result as it came in.
    if (i < 0 || i >= int32_t(nodes.size())) {
        RaiseScriptError("trying to access index %d from an array with %d elements", i, int32_t(nodes.size()));
        return;
    }
    // The script gets the node object itself, not a copy, so writes through the node properties
    // below land in the tree.
    Value_InitObject(&result, nodes[size_t(i)]);
}

// ---- instances ----------------------------------------------------------------------

void GetSequence(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // In getters args[0] carries the array index. In setters args[0] is the value and args[1] the
    // index, which is why the Property_RefusesIndex calls differ between the two.
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[0])) return;
    // The instance holds a table index, not a pointer, so the sequence is looked up at each read.
    // If the slot is empty or out of range, the script gets the bare number instead of an object.
    if (CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex)) Value_InitObject(&result, sequence);
    else Value_AssignReal(&result, instance->m_sequenceIndex);
}

// Accepts a sequence object or a table index. A bad value is reported on the debug console rather
// than raised as a script error, and returns before the instance changes.
void SetSequence(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[1])) return;
    CSequence* sequence = nullptr;
    if (Value_Kind(&args[0]) == VALUE_OBJECT) {
        ZBObjectBase* object = args[0].obj;
        if (object == nullptr) return Console_DebugOutput("sequence property - invalid sequence specified\n");
        // The kind is tested before the static_cast below, which does no check of its own: an
        // object of another kind would be read as a CSequence.
        if (object->m_kind != OBJECT_KIND_SEQUENCE) return Console_DebugOutput("sequence property - specified object is not a sequence\n");
        sequence = static_cast<CSequence*>(object);
    } else {
        sequence = g_SequenceManager.GetSequence(Value_ToInt32(&args[0]));
        if (sequence == nullptr) return Console_DebugOutput("sequence property - specified sequence does not exist\n");
    }
    // Just the index changes; head position, direction, speed and volume carry over to the new
    // sequence.
    instance->m_sequenceIndex = sequence->m_index;
    // The link is stored as a number, so the collector is told of the new reference from instance
    // to sequence explicitly.
    GC_WriteBarrier(instance, sequence);
    Console_DebugOutput("setting sequence ID %d!!!\n", instance->m_sequenceIndex);
}

// One getter body for the float fields: the member pointer is a template argument, so each table
// row gets a plain function with the signature the table needs.
template <float CSequenceInstance::* Field> void GetInstanceFloat(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, double(instance->*Field));
}

// Flags reach scripts as the reals 1 and 0.
template <bool CSequenceInstance::* Field> void GetInstanceFlag(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, instance->*Field ? 1 : 0);
}

// The head lands within the sequence and both head fields take it: the
// next step sees no move, so nothing between the old and new place fires.
void SetHeadPosition(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[1])) return;
    float head = AsFloat(&args[0]);
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
    // along with negatives.
    if (!(head > 0)) head = 0;
    // With a length of 60, setting 75 gives 60 and setting 59.5 stays 59.5. If the index names no
    // sequence there is no length to compare with, and just the lower limit applies.
    if (const CSequence* sequence = g_SequenceManager.GetSequence(instance->m_sequenceIndex); sequence != nullptr && !(head < sequence->m_length))
        head = sequence->m_length;
    instance->m_headPosition = instance->m_lastHeadPosition = head;
}

// Only the sign of the value counts: 2.5 stores 1 and -0.2 stores -1. Zero and NaN match neither
// branch and keep the present direction, so the field cannot become 0 from here.
void SetHeadDirection(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[1])) return;
    const float direction = AsFloat(&args[0]);
    if (direction > 0) instance->m_headDirection = 1;
    else if (direction < 0) instance->m_headDirection = -1;
}

// The scale is stored as given, with no limits: zero and negative values are accepted.
void SetSpeedScale(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance != nullptr && !Property_RefusesIndex(&args[1])) instance->m_speedScale = AsFloat(&args[0]);
}

void SetInstanceVolume(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[1])) return;
    const float volume = AsFloat(&args[0]);
    // Negative values and NaN become 0. There is no upper limit, so 2 is stored as 2.
    instance->m_volume = volume > 0 ? volume : 0;
}

// Property_RefusesIndex is not used, since an index is legal here and GetNodeList checks it.
// m_evalRoot is treated as the head of a sibling list: the nodes returned are it and its m_next
// chain. While it is null the script sees an empty array.
void GetInstanceActiveTracks(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (CSequenceInstance* instance = InstanceOf(self)) GetNodeList(result, instance->m_evalRoot, &args[0]);
}

// The element type is tested before the downcast, because m_instanceId belongs to sequence
// elements; the && order also makes a null element come out as false.
bool PlaysInstance(const CLayerElement* element, const CSequenceInstance* instance)
{
    return element != nullptr && element->m_type == ELEMENT_SEQUENCE &&
           static_cast<const CLayerSequenceElement*>(element)->m_instanceId == instance->m_index;
}

// The element playing the instance, by its cached id and else by a search
// of every layer (it may have moved to another).
void GetElementID(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CSequenceInstance* instance = InstanceOf(self);
    if (instance == nullptr || Property_RefusesIndex(&args[0])) return;
    CRoom* room = g_RunRoom;
    // The cached id is trusted only after the element it names is found again in the running room
    // and still plays this instance; a cached id alone could name an element that is gone or plays
    // something else.
    if (room != nullptr && instance->m_elementID != -1 && PlaysInstance(Layer_FindElement(room, instance->m_elementID, nullptr), instance))
        return Value_AssignReal(&result, instance->m_elementID);
    // Clearing the cache first matters twice: -1 is the answer when nothing is found, and the
    // outer loop runs only while the field is still -1.
    instance->m_elementID = -1;
    for (CLayer* layer = room != nullptr ? room->m_firstLayer : nullptr; layer != nullptr && instance->m_elementID == -1; layer = layer->m_next)
        for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next)
            if (PlaysInstance(element, instance)) {
                // A read therefore refreshes the cache, and the next one can skip the search. The
                // break leaves just the inner loop; the layer loop stops through its own
                // condition.
                instance->m_elementID = element->m_id;
                break;
            }
    Value_AssignReal(&result, instance->m_elementID);
}

// Map is the address of a global, read at the time of the call. The instance is checked for being
// one but does not affect the value, so two instances read the same map id.
template <int32_t* Map> void GetMapId(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (InstanceOf(self) != nullptr && !Property_RefusesIndex(&args[0])) Value_AssignReal(&result, *Map);
}

// ---- active tracks: values ----------------------------------------------------------

enum class Rebuild { None, Matrix };

// The shared setter for float values of a node. Bit names the parameter to mark as set, R says
// whether the local matrix depends on the field, and State holds extra flags for stateFlags; its
// default of 0 changes none.
template <float TrackEvalValues::* Field, int32_t Bit, Rebuild R = Rebuild::None, uint8_t State = 0>
void SetNodeFloat(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[1])) return;
    TrackEvalValues& values = node->m_values;
    // The field must be stored before the rebuild below, or the matrix would be made from the old
    // value.
    values.*Field = AsFloat(&args[0]);
    values.stateFlags |= State;
    if constexpr (R == Rebuild::Matrix) Sequence_BuildLocalMatrix(values);
    // Several fields can share one bit: writing posx marks PARAM_POSITION, which covers posy too,
    // so both coordinates count as set from then on.
    values.setMask |= ParamBit(Bit);
}

// Reads what the node holds at the moment, whether the evaluation or a script put it there.
template <float TrackEvalValues::* Field> void GetNodeFloat(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, double(node->m_values.*Field));
}

// Reads the 16 matrix elements as an array, or one of them by index.
void GetMatrix(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    const float* m = node->m_values.matrix;
    const int32_t i = Value_ToInt32(&args[0]);
    if (i == ARRAY_INDEX_NONE) {
        double values[16];
        // The elements are copied one by one because Array_CreateFromReals takes doubles and the
        // matrix is stored as floats.
        for (int32_t k = 0; k < 16; ++k) values[k] = m[k];
        return Array_CreateFromReals(&result, values, 16);
    }
    // The unsigned cast lets one comparison reject both ends: -5 becomes 4294967291, which is
    // above 15.
    if (uint32_t(i) > 15) return RaiseScriptError("trying to access index %d from an array with 16 elements", i);
    Value_AssignReal(&result, m[i]);
}

// Takes an array of exactly 16 items, or one value for one index.
void SetMatrix(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    float* m = node->m_values.matrix;
    const int32_t i = Value_ToInt32(&args[1]);
    if (i == ARRAY_INDEX_NONE) {
        const RValue* value = &args[0];
        // The whole array is checked before the first element is copied, so a wrong kind or length
        // leaves the matrix as it was.
        if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr || value->arr->items == nullptr || value->arr->length != 16)
            return RaiseScriptError("Invalid array passed to matrix property");
        for (int32_t k = 0; k < 16; ++k) m[k] = AsFloat(&value->arr->items[k]);
    } else {
        if (uint32_t(i) > 15) return RaiseScriptError("Trying to access index %d from an array with 16 elements", i);
        m[i] = AsFloat(&args[0]);
    }
    // A matrix holds rotation, position and scale together, so even a single element marks the
    // three as set. The separate posx, rotation and scalex style fields keep their values; nothing
    // is worked back from the matrix.
    node->m_values.setMask |= ParamBit(PARAM_ROTATION) | ParamBit(PARAM_POSITION) | ParamBit(PARAM_SCALE);
}

// The four components [a, r, g, b] of a colour stored r, g, b, a.
constexpr int32_t kComponentOf[4] = {3, 0, 1, 2};

// Scripts see alpha first while the field stores it last, so both paths reorder: index 0 reads
// c[3], and index 1 reads c[0], the red.
template <float (TrackEvalValues::* Field)[4]> void GetBlend(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    const float* c = node->m_values.*Field;
    const int32_t i = Value_ToInt32(&args[0]);
    if (i == ARRAY_INDEX_NONE) {
        const double values[4] = {c[3], c[0], c[1], c[2]};
        return Array_CreateFromReals(&result, values, 4);
    }
    if (uint32_t(i) > 3) return RaiseScriptError("trying to access index %d from an array with 4 elements", i);
    Value_AssignReal(&result, c[kComponentOf[i]]);
}

// Three forms are accepted: one component by index, an array of four in [a, r, g, b] order, or a
// packed colour number. An error returns before any component or mask bit is changed.
template <float (TrackEvalValues::* Field)[4], int32_t Bit> void SetBlend(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    static constexpr const char* kInvalid =
        Bit == PARAM_BLEND_MULTIPLY ? "Invalid array passed to colorMultiply property" : "Invalid array passed to colorAdd property";
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    float* c = node->m_values.*Field;
    const RValue* value = &args[0];
    const int32_t i = Value_ToInt32(&args[1]);
    if (i != ARRAY_INDEX_NONE) {
        if (uint32_t(i) > 3) return RaiseScriptError("Trying to access index %d from an array with 4 elements", i);
        c[kComponentOf[i]] = AsFloat(value);
    } else if (Value_Kind(value) == VALUE_ARRAY) {
        if (value->arr == nullptr || value->arr->items == nullptr || value->arr->length != 4) return RaiseScriptError("%s", kInvalid);
        for (int32_t k = 0; k < 4; ++k) c[kComponentOf[k]] = AsFloat(&value->arr->items[k]);
    } else {
        // The packed form has alpha in the top byte, then red, green and blue. For 0x40FF8000 the
        // shifts 24, 16, 8 and 0 give alpha 64/255, about 0.251, red 1, green about 0.502 and blue
        // 0. A number with an empty top byte sets alpha to 0.
        const auto word = uint32_t(Value_ToInt32(value));
        for (int32_t k = 0; k < 4; ++k) c[kComponentOf[k]] = float((word >> (24 - 8 * k)) & 0xFF) / 255.0f;
    }
    node->m_values.setMask |= ParamBit(Bit);
}

// ---- active tracks: what the driver made ---------------------------------------------

template <int32_t Type> bool IsOfType(const TrackEvalNode* node) { return node->m_track != nullptr && node->m_track->m_type == Type; }

// The shared getter for what a track of one type produced. The type test comes before read runs,
// since each lambda reaches for the member of kind that belongs to that type; on a node of another
// type, or with no track, the script gets -1.
template <int32_t Type, typename F> void GetDriven(RValue& result, CInstance* self, RValue* args, F read)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, IsOfType<Type>(node) ? read(node->m_values.kind) : -1);
}

void GetSpriteIndex(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The lambda takes const auto& so that the type of kind need not be named here.
    GetDriven<TRACK_GRAPHIC>(result, self, args, [](const auto& kind) { return kind.graphic.spriteIndex; });
}
void GetEmitterIndex(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    GetDriven<TRACK_AUDIO>(result, self, args, [](const auto& kind) { return kind.audio.emitterIndex; });
}
void GetSoundIndex(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    GetDriven<TRACK_AUDIO>(result, self, args, [](const auto& kind) { return kind.audio.soundIndex; });
}
void GetParticleSystemID(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    GetDriven<TRACK_PARTICLE>(result, self, args, [](const auto& kind) { return kind.particle.particleSystemID; });
}
void GetSequenceID(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    GetDriven<TRACK_SEQUENCE>(result, self, args, [](const auto& kind) { return kind.sequence.sequenceID; });
}

void GetInstanceID(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    // A node that is not an instance track's still yields an instance reference, holding -4,
    // unlike the plain -1 of the GetDriven getters.
    Value_AssignRef(&result, REFTYPE_INSTANCE, IsOfType<TRACK_INSTANCE>(node) ? node->m_values.kind.instance.instanceID : -4);
}

void GetNodeSequence(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    // A null has two sources, a node of another track type and a sequence track whose sequence
    // pointer is null; both read as -1.
    CSequence* sequence = IsOfType<TRACK_SEQUENCE>(node) ? node->m_values.kind.sequence.sequence : nullptr;
    if (sequence != nullptr) Value_InitObject(&result, sequence);
    else Value_AssignReal(&result, -1);
}

void GetNodeTrack(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    if (node->m_track != nullptr) Value_InitObject(&result, node->m_track);
    else Value_AssignReal(&result, -1);
}

void GetNodeParent(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    // A node without a parent gives the number -1, so a script walking upwards must test for that
    // before using the result as an object.
    if (node->m_parent != nullptr) Value_InitObject(&result, node->m_parent);
    else Value_AssignReal(&result, -1);
}

void GetNodeActiveTracks(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // The same list rules as for the instance's activeTracks, one level down: a node without
    // children gives an empty array.
    if (TrackEvalNode* node = NodeOf(self)) GetNodeList(result, node->m_firstChild, &args[0]);
}

// ---- active tracks: text layout and effects -----------------------------------------

template <auto Field, int32_t Bit> void SetTextLayout(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    // On a node that is not a text track's the write is dropped silently, before kind.text is
    // touched. The getter returns -1 in the same case.
    if (node == nullptr || Property_RefusesIndex(&args[1]) || !IsOfType<TRACK_TEXT>(node)) return;
    node->m_values.kind.text.*Field = AsFloat(&args[0]);
    node->m_values.setMask |= ParamBit(Bit);
}

template <auto Field> void GetTextLayout(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, IsOfType<TRACK_TEXT>(node) ? double(node->m_values.kind.text.*Field) : -1);
}

// The node's text effects when it is a text track's (made when missing);
// null otherwise.
TextEffectValues* EffectsOf(TrackEvalNode* node)
{
    if (!IsOfType<TRACK_TEXT>(node)) return nullptr;
    // Effects are allocated on the first write and kept in the node's values, so later writes find
    // the same object. The getters read the pointer directly instead of calling this, so reading a
    // property does not allocate.
    if (node->m_values.textEffects == nullptr) node->m_values.textEffects = new TextEffectValues;
    return node->m_values.textEffects;
}

// The decltype of a .* expression is a reference type, and through the const parameter a bool
// field shows as const bool&. SetEffect works on a non-const object and so compares with bool&.
template <auto Field> double EffectValue(const TextEffectValues& effects)
{
    if constexpr (__is_same(decltype(effects.*Field), const bool&)) return effects.*Field ? 1 : 0;
    else return double(effects.*Field);
}

template <auto Field> void GetEffect(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[0])) return;
    // Both a node of another type and a text node with no effects yet read as 0, where the layout
    // getter above gives -1 for a node of another type.
    const TextEffectValues* effects = IsOfType<TRACK_TEXT>(node) ? node->m_values.textEffects : nullptr;
    Value_AssignReal(&result, effects != nullptr ? EffectValue<Field>(*effects) : 0);
}

// Bit -1: a value with no parameter bit.
template <auto Field, int32_t Bit> void SetEffect(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr || Property_RefusesIndex(&args[1])) return;
    TextEffectValues* effects = EffectsOf(node);
    if (effects == nullptr) return;
    // Switches such as glowEnabled convert by truth value, the others as floats. The choice is
    // made at compile time, so each instantiation contains one of the two assignments.
    if constexpr (__is_same(decltype(effects->*Field), bool&)) effects->*Field = Value_ToBool(&args[0]);
    else effects->*Field = AsFloat(&args[0]);
    // With Bit at -1 the statement is dropped at compile time, so ParamBit is not run with a
    // negative number and the mask stays as it was.
    if constexpr (Bit >= 0) node->m_values.setMask |= ParamBit(Bit);
}

template <uint32_t TextEffectValues::* Colour, float TextEffectValues::* Alpha>
void GetEffectColour(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    // An index is legal here, so Property_RefusesIndex is not asked. The result order is alpha,
    // red, green, blue, as with the blend colours.
    TrackEvalNode* node = NodeOf(self);
    if (node == nullptr) return;
    const TextEffectValues* effects = IsOfType<TRACK_TEXT>(node) ? node->m_values.textEffects : nullptr;
    const int32_t i = Value_ToInt32(&args[0]);
    double values[4] = {0, 0, 0, 0};
    if (effects != nullptr) {
        const uint32_t word = effects->*Colour;
        values[0] = effects->*Alpha;
        // The colour word keeps red in its lowest byte, and alpha lives in a float of its own. For
        // 0x0080FF the loop gives red 1, green about 0.502 and blue 0, in values[1] to values[3].
        for (int32_t k = 0; k < 3; ++k) values[k + 1] = double(float((word >> (8 * k)) & 0xFF) / 255.0f);
    }
    if (i == ARRAY_INDEX_NONE) return Array_CreateFromReals(&result, values, 4);
    // The range is checked just when effects exist. Without them a single-index read gives 0
    // whatever the index, and values is not subscripted.
    if (effects != nullptr && uint32_t(i) > 3) return RaiseScriptError("trying to access index %d from an array with 4 elements", i);
    Value_AssignReal(&result, effects != nullptr ? values[i] : 0);
}

// Scales 0..1 to a byte by truncation: 0.5 gives 127.5 and so 127. The mask keeps the low eight
// bits, which stops a large value from spilling into neighbouring colours in the word; it does not
// clamp, so 2.0 gives 510 and is kept as 254.
uint32_t ColourByte(const RValue* value) { return uint32_t(int32_t(AsFloat(value) * 255.0f)) & 0xFF; }

template <uint32_t TextEffectValues::* Colour, float TextEffectValues::* Alpha, int32_t Bit>
void SetEffectColour(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    TrackEvalNode* node = NodeOf(self);
    // Effects are made here when missing, so even a write that then fails with an error leaves a
    // text node with an effects object holding its defaults.
    TextEffectValues* effects = node != nullptr ? EffectsOf(node) : nullptr;
    if (effects == nullptr) return;
    uint32_t& word = effects->*Colour;
    const RValue* value = &args[0];
    const int32_t i = Value_ToInt32(&args[1]);
    if (i != ARRAY_INDEX_NONE) {
        if (uint32_t(i) > 3) return RaiseScriptError("Trying to access index %d from an array with 4 elements", i);
        // Index 0 is the separate alpha float; indices 1 to 3 replace one byte of the word. Index
        // 2 shifts by 8: the mask clears the green byte and leaves red and blue alone.
        if (i == 0) effects->*Alpha = AsFloat(value);
        else word = (word & ~(0xFFu << (8 * (i - 1)))) | (ColourByte(value) << (8 * (i - 1)));
    } else if (Value_Kind(value) == VALUE_ARRAY) {
        if (value->arr == nullptr || value->arr->items == nullptr || value->arr->length != 4)
            return RaiseScriptError("Invalid array passed to colour property");
        const RValue* items = value->arr->items;
        effects->*Alpha = AsFloat(&items[0]);
        // Items 1 to 3 are red, green and blue, packed from the lowest byte up. The top byte of
        // the word becomes 0, as alpha has its own field.
        word = ColourByte(&items[1]) | (ColourByte(&items[2]) << 8) | (ColourByte(&items[3]) << 16);
    } else {
        const auto v = uint32_t(Value_ToInt32(value));
        effects->*Alpha = float(v >> 24) / 255.0f;
        // Red and blue trade places, because the incoming number has red above blue and the stored
        // word the reverse. 0x40FF8000 becomes alpha 64/255 and word 0x0080FF, which
        // GetEffectColour reads back as red 1, green about 0.502, blue 0.
        word = ((v >> 16) & 0xFF) | (((v >> 8) & 0xFF) << 8) | ((v & 0xFF) << 16);
    }
    if constexpr (Bit >= 0) node->m_values.setMask |= ParamBit(Bit);
}

using V = TrackEvalValues;
using E = TextEffectValues;
using TextLayout = std::remove_reference_t<decltype(std::declval<V&>().kind.text)>;

} // namespace

// Each row holds the script name, the getter and the setter; a null setter marks a property that
// has no write function. The order of rows does not matter to the functions here, which do not
// refer to one another by position.
const NativePropertyEntry kSequenceInstanceProperties[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetInstanceFloat<&CSequenceInstance::m_headPosition>, SetHeadPosition},
    {"headDirection", GetInstanceFloat<&CSequenceInstance::m_headDirection>, SetHeadDirection},
    {"speedScale", GetInstanceFloat<&CSequenceInstance::m_speedScale>, SetSpeedScale},
    {"volume", GetInstanceFloat<&CSequenceInstance::m_volume>, SetInstanceVolume},
    {"paused", GetInstanceFlag<&CSequenceInstance::m_paused>, nullptr},
    {"finished", GetInstanceFlag<&CSequenceInstance::m_finished>, nullptr},
    {"activeTracks", GetInstanceActiveTracks, nullptr},
    {"elementID", GetElementID, nullptr},
    {"async_load", GetMapId<&g_AsyncLoad>, nullptr},
    {"event_data", GetMapId<&g_EventData>, nullptr},
};
// Derived from the array, so adding a row needs no second edit.
const int32_t kSequenceInstancePropertyCount = int32_t(std::size(kSequenceInstanceProperties));

// The tail is variadic because the rebuild mode and state flags are optional: a row may pass just
// the bit, as gain does, or all three, as xorigin does.
#define NODE_FLOAT(name, field, ...) {name, GetNodeFloat<&V::field>, SetNodeFloat<&V::field, __VA_ARGS__>}
#define TEXT_LAYOUT(name, field, bit) {name, GetTextLayout<&TextLayout::field>, SetTextLayout<&TextLayout::field, bit>}
#define EFFECT(name, field, bit) {name, GetEffect<&E::field>, SetEffect<&E::field, bit>}
// Takes the colour word and its alpha field separately, since the two are separate members that
// scripts see as one four-part colour.
#define EFFECT_COLOUR(name, colour, alpha, bit) {name, GetEffectColour<&E::colour, &E::alpha>, SetEffectColour<&E::colour, &E::alpha, bit>}
// The color and colour spellings are paired rows bound to the same functions and must be changed
// together. Rows whose fields feed the local matrix pass Rebuild::Matrix; leaving it out would
// store the value but keep the old matrix. Effect rows with -1 mark no parameter as set.
const NativePropertyEntry kTrackEvalNodeProperties[] = {
    NODE_FLOAT("posx", posx, PARAM_POSITION, Rebuild::Matrix),
    NODE_FLOAT("posy", posy, PARAM_POSITION, Rebuild::Matrix),
    NODE_FLOAT("rotation", rotation, PARAM_ROTATION, Rebuild::Matrix),
    NODE_FLOAT("scalex", scalex, PARAM_SCALE, Rebuild::Matrix),
    NODE_FLOAT("scaley", scaley, PARAM_SCALE, Rebuild::Matrix),
    NODE_FLOAT("xorigin", xorigin, PARAM_ORIGIN, Rebuild::Matrix, EVAL_XORIGIN_FIXED),
    NODE_FLOAT("yorigin", yorigin, PARAM_ORIGIN, Rebuild::Matrix, EVAL_YORIGIN_FIXED),
    NODE_FLOAT("gain", gain, PARAM_GAIN),
    NODE_FLOAT("pitch", pitch, PARAM_PITCH),
    NODE_FLOAT("falloffRef", falloffRef, PARAM_FALLOFF),
    NODE_FLOAT("falloffMax", falloffMax, PARAM_FALLOFF),
    NODE_FLOAT("falloffFactor", falloffFactor, PARAM_FALLOFF),
    NODE_FLOAT("imageindex", imageindex, PARAM_IMAGE_INDEX, Rebuild::None, EVAL_IMAGE_INDEX),
    NODE_FLOAT("imagespeed", imagespeed, PARAM_IMAGE_SPEED, Rebuild::None, EVAL_IMAGE_SPEED),
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetBlend<&V::colormultiply>, SetBlend<&V::colormultiply, PARAM_BLEND_MULTIPLY>},
    {"colourmultiply", GetBlend<&V::colormultiply>, SetBlend<&V::colormultiply, PARAM_BLEND_MULTIPLY>},
    {"coloradd", GetBlend<&V::coloradd>, SetBlend<&V::coloradd, PARAM_BLEND_ADD>},
    {"colouradd", GetBlend<&V::coloradd>, SetBlend<&V::coloradd, PARAM_BLEND_ADD>},
    {"spriteIndex", GetSpriteIndex, nullptr},
    {"emitterIndex", GetEmitterIndex, nullptr},
    {"soundIndex", GetSoundIndex, nullptr},
    {"instanceID", GetInstanceID, nullptr},
    {"particleSystemID", GetParticleSystemID, nullptr},
    {"sequenceID", GetSequenceID, nullptr},
    {"sequence", GetNodeSequence, nullptr},
    TEXT_LAYOUT("frameSizeX", frameSizeX, PARAM_FRAME_SIZE),
    TEXT_LAYOUT("frameSizeY", frameSizeY, PARAM_FRAME_SIZE),
    TEXT_LAYOUT("characterSpacing", characterSpacing, PARAM_CHARACTER_SPACING),
    TEXT_LAYOUT("lineSpacing", lineSpacing, PARAM_LINE_SPACING),
    TEXT_LAYOUT("paragraphSpacing", paragraphSpacing, PARAM_PARAGRAPH_SPACING),
    EFFECT("thickness", thickness, PARAM_TEXT_THICKNESS),
    EFFECT_COLOUR("coreColor", coreColour, coreAlpha, PARAM_TEXT_CORE_COLOUR),
    EFFECT_COLOUR("coreColour", coreColour, coreAlpha, PARAM_TEXT_CORE_COLOUR),
    EFFECT("glowStart", glowStart, PARAM_TEXT_GLOW_START),
    EFFECT("glowEnd", glowEnd, PARAM_TEXT_GLOW_END),
    EFFECT_COLOUR("glowColor", glowColour, glowAlpha, PARAM_TEXT_GLOW_COLOUR),
    EFFECT_COLOUR("glowColour", glowColour, glowAlpha, PARAM_TEXT_GLOW_COLOUR),
    EFFECT("outlineDist", outlineDist, PARAM_TEXT_OUTLINE_DIST),
    EFFECT_COLOUR("outlineColor", outlineColour, outlineAlpha, PARAM_TEXT_OUTLINE_COLOUR),
    EFFECT_COLOUR("outlineColour", outlineColour, outlineAlpha, PARAM_TEXT_OUTLINE_COLOUR),
    EFFECT("shadowSoftness", shadowSoftness, -1),
    EFFECT("shadowOffsetX", shadowOffsetX, -1),
    EFFECT("shadowOffsetY", shadowOffsetY, -1),
    EFFECT_COLOUR("shadowColor", shadowColour, shadowAlpha, -1),
    EFFECT_COLOUR("shadowColour", shadowColour, shadowAlpha, -1),
    EFFECT("effectsEnabled", effectsEnabled, -1),
    EFFECT("glowEnabled", glowEnabled, -1),
    EFFECT("outlineEnabled", outlineEnabled, -1),
    EFFECT("dropShadowEnabled", dropShadowEnabled, -1),
    {"track", GetNodeTrack, nullptr},
    {"parent", GetNodeParent, nullptr},
    {"activeTracks", GetNodeActiveTracks, nullptr},
};
#undef NODE_FLOAT
#undef TEXT_LAYOUT
#undef EFFECT
#undef EFFECT_COLOUR
const int32_t kTrackEvalNodePropertyCount = int32_t(std::size(kTrackEvalNodeProperties));
