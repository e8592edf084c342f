/*
 * Reports on the debug console where two saved game states differ. RollbackState_Diff copies each
 * state into a DetachedState, reads its instances, pairs them by position and compares fields,
 * path data and member maps. CompareVarMaps and CompareValues call each other through arrays and
 * objects; a DiffPlace carries the readable location down, and the seen set in the context ends
 * cycles. The comparison functions return no verdict: the console lines are the result, and a
 * mismatch of kind or length ends only that branch.
 */
#include "multiplayer/Rollback_Diff.h"

#include <cstring>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "multiplayer/rollback_deserialize.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "platform/Console.h"
#include "sequence/AnimCurve.h"

namespace {

// Where the walk is: the instance's position in saved order, its object's
// name and the path to the value.
struct DiffPlace {
    int32_t instance;
    const char* objectName;
    std::string path;

    // Returns a new place and leaves this one as it is, so siblings can extend the same parent:
    // "varMap" with ".hp" becomes "varMap.hp".
    DiffPlace Child(const std::string& suffix) const { return {instance, objectName, path + suffix}; }
    // The prefix brings the opening bracket and this adds the closing one: ".points[" with 2 gives
    // ".points[2]".
    DiffPlace Element(const char* prefix, int32_t index) const { return Child(prefix + std::to_string(index) + "]"); }
};

void DiffInt(const DiffPlace& at, const char* field, int32_t a, int32_t b)
{
    if (a != b) Console_DebugOutput("Instance %d (%s) diff in %s: %d %d\n", at.instance, at.objectName, field, a, b);
}

void DiffUnsigned(const DiffPlace& at, const char* field, uint32_t a, uint32_t b)
{
    if (a != b) Console_DebugOutput("Instance %d (%s) diff in %s: %u %u\n", at.instance, at.objectName, field, a, b);
}

// Compared as floats: a NaN always differs.
void DiffFloat(const DiffPlace& at, const char* field, float a, float b)
{
    if (!(a == b))
        Console_DebugOutput("Instance %d (%s) diff in %s: %f %f\n", at.instance, at.objectName, field, double(a), double(b));
}

void DiffText(const DiffPlace& at, const char* field, const char* a, const char* b)
{
    // Null counts as empty text, so null against "" is no difference, and strcmp never gets a null
    // pointer.
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    if (std::strcmp(a, b) != 0)
        Console_DebugOutput("Instance %d (%s) diff in %s: %s %s\n", at.instance, at.objectName, field, a, b);
}

// True when both sides hold the thing; when only one does, says so.
bool BothPresent(const DiffPlace& at, const char* what, const void* a, const void* b)
{
    if (a != nullptr && b != nullptr) return true;
    // Two nulls are equal and print nothing, yet the result is still false, so the caller has
    // nothing to descend into.
    if (a != b)
        Console_DebugOutput("Instance %d (%s) diff in %s %s: %d %d\n", at.instance, at.objectName, at.path.c_str(), what, a != nullptr,
                            b != nullptr);
    return false;
}

// Declared ahead because values lead to arrays and objects, objects lead to maps, and maps lead
// back to values.
void CompareValues(RollbackDiff* context, const DiffPlace& at, const RValue* a, const RValue* b);
void CompareVarMaps(RollbackDiff* context, const DiffPlace& at, SlotMap* a, SlotMap* b);

// The next used entry at or after *index, or null.
const SlotMap::Element* NextEntry(SlotMap* map, int32_t* index)
{
    for (; *index < map->Capacity(); ++*index) {
        // The index moves past the entry returned, so the next call goes on behind it. Once it
        // reaches the capacity, further calls keep returning null.
        if (map->Entries()[*index].IsUsed()) return &map->Entries()[(*index)++];
    }
    return nullptr;
}

// Pairs the used entries of both maps in slot order and does not look keys up, so the same members
// stored in a different order are reported as differing variable ids.
void CompareVarMaps(RollbackDiff* context, const DiffPlace& at, SlotMap* a, SlotMap* b)
{
    int32_t ia = 0;
    int32_t ib = 0;
    bool compared = false;
    while (const SlotMap::Element* ea = NextEntry(a, &ia)) {
        const SlotMap::Element* eb = NextEntry(b, &ib);
        if (eb == nullptr) {
            Console_DebugOutput("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                                at.instance, 1u, 0u);
            // With the second map used up there is no partner for the remaining entries, so one
            // line stands for all of them.
            return;
        }
        compared = true;
        const DiffPlace member = at.Child(std::string(".") + Variable_GetName(ea->key));
        // Values are compared only under the same key. After a key mismatch both walks still move
        // on by one entry.
        if (ea->key == eb->key) {
            CompareValues(context, member, ea->value, eb->value);
        } else {
            Console_DebugOutput("Instance %d (%s) diff in variable ids %s: %d %d\n", at.instance, at.objectName,
                                member.path.c_str(), ea->key, eb->key);
        }
    }
    if (compared && NextEntry(b, &ib) != nullptr)
        Console_DebugOutput("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", at.instance,
                            0u, 1u);
}

void CompareArrays(RollbackDiff* context, const DiffPlace& at, const RefArray* a, const RefArray* b)
{
    if (!BothPresent(at, "arrays", a, b)) return;
    // The loop below indexes both arrays by the first one's length, so unequal lengths must stop
    // here. Arrays of 3 and 4 items give one line and no item comparison.
    if (a->length != b->length) {
        Console_DebugOutput("Instance %d (%s) diff in %s array lengths: %d %d\n", at.instance, at.objectName, at.path.c_str(),
                            a->length, b->length);
        return;
    }
    for (int32_t i = 0; i < a->length; ++i) CompareValues(context, at.Element("[", i), &a->items[i], &b->items[i]);
}

void ComparePoints(const DiffPlace& at, const CCurvePoint* a, const CCurvePoint* b)
{
    const float fa[] = {a->m_posx, a->m_value, a->m_inHandleX, a->m_inHandleY, a->m_outHandleX, a->m_outHandleY};
    const float fb[] = {b->m_posx, b->m_value, b->m_inHandleX, b->m_inHandleY, b->m_outHandleX, b->m_outHandleY};
    // All six numbers are reported under the point's own path, so a line tells which point differs
    // but not which of its numbers.
    for (size_t i = 0; i < std::size(fa); ++i) DiffFloat(at, at.path.c_str(), fa[i], fb[i]);
}

void CompareChannels(const DiffPlace& at, const CAnimCurveChannel* a, const CAnimCurveChannel* b)
{
    const char* path = at.path.c_str();
    DiffText(at, path, a->m_name, b->m_name);
    DiffInt(at, path, a->m_type, b->m_type);
    DiffInt(at, path, a->m_iterations, b->m_iterations);
    DiffInt(at, path, a->m_pointCount, b->m_pointCount);
    // The loop reads both point lists by the first channel's count. Name, type and iterations have
    // been reported by now, so only the points are skipped.
    if (a->m_pointCount != b->m_pointCount) return;
    for (int32_t i = 0; i < a->m_pointCount; ++i) ComparePoints(at.Element(".points[", i), a->m_points[i], b->m_points[i]);
}

void CompareCurves(const DiffPlace& at, const CAnimCurve* a, const CAnimCurve* b)
{
    const char* path = at.path.c_str();
    DiffText(at, path, a->m_name, b->m_name);
    DiffInt(at, path, a->m_channelCount, b->m_channelCount);
    DiffInt(at, path, a->m_isAsset, b->m_isAsset);
    // As with points, the channels can be paired by index only when both curves have the same
    // number.
    if (a->m_channelCount != b->m_channelCount) return;
    for (int32_t i = 0; i < a->m_channelCount; ++i)
        CompareChannels(at.Element(".channels[", i), a->m_channels[i], b->m_channels[i]);
}

void CompareObjects(RollbackDiff* context, const DiffPlace& at, ZBObjectBase* a, ZBObjectBase* b)
{
    if (!BothPresent(at, "ojbs", a, b)) return;
    // The casts below apply the first object's kind to both, so the kinds must be equal before the
    // switch.
    if (a->m_kind != b->m_kind) {
        Console_DebugOutput("Instance %d (%s) diff in %s kind: %u %u\n", at.instance, at.objectName, at.path.c_str(),
                            uint32_t(a->m_kind), uint32_t(b->m_kind));
        return;
    }
    switch (a->m_kind) {
    case OBJECT_KIND_SCRIPTREF:
        // The bound self is a value of its own, so it passes through the seen check; a function
        // bound to an object that holds it does not recurse forever.
        CompareValues(context, at, &static_cast<CScriptRef*>(a)->m_boundSelf, &static_cast<CScriptRef*>(b)->m_boundSelf);
        break;
    case OBJECT_KIND_ANIMCURVE:
        CompareCurves(at, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        CompareChannels(at, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
        break;
    case OBJECT_KIND_CURVE_POINT:
        ComparePoints(at, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
        break;
    // For other kinds only the member maps are compared, below.
    default:
        break;
    }
    // Follows the switch for each kind, so a curve or script reference that also has members gets
    // both comparisons.
    if (a->m_members != nullptr && b->m_members != nullptr) {
        CompareVarMaps(context, at.Child(".varMap"), a->m_members, b->m_members);
    } else if (a->m_members != b->m_members) {
        Console_DebugOutput("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", at.instance, at.objectName, at.path.c_str(),
                            a->m_members != nullptr ? 1u : 0u, b->m_members != nullptr ? 1u : 0u);
    }
}

// True when the walk must stop here: both values were compared before, or
// only one was (a difference in sharing).
bool AlreadySeen(RollbackDiff* context, const DiffPlace& at, const RValue* a, const RValue* b)
{
    // Both look-ups come before either insert; otherwise, if a and b were the same pointer,
    // inserting the first would make the second look seen. The pointer to the value is the key, so
    // an object reached again through another value is entered once more, and the walk ends at its
    // members, which were seen.
    const bool seenA = context->seen.Find(a) != nullptr;
    const bool seenB = context->seen.Find(b) != nullptr;
    // Both sides are marked even when only one was new, so meeting the same pair again stops
    // without a second message.
    if (!seenA) context->seen.Insert(a, true);
    if (!seenB) context->seen.Insert(b, true);
    if (seenA != seenB)
        Console_DebugOutput("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
                            at.instance, at.objectName, seenA ? 1u : 0u, seenB ? 1u : 0u);
    return seenA || seenB;
}

void CompareValues(RollbackDiff* context, const DiffPlace& at, const RValue* a, const RValue* b)
{
    const uint32_t kind = Value_Kind(a);
    // Comes before the seen check, so values of different kinds are reported without being marked
    // as seen.
    if (kind != Value_Kind(b)) {
        // The payloads of two kinds are not comparable: a string's text
        // would be read from a number.
        Console_DebugOutput("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", at.instance, at.objectName,
                            at.path.c_str(), int(kind), int(Value_Kind(b)));
        return;
    }
    if (AlreadySeen(context, at, a, b)) return;
    const char* path = at.path.c_str();
    switch (kind) {
    case VALUE_REAL:
        // Both numbers are rounded to float first, so 1.0 and 1.0000000001 count as equal.
        DiffFloat(at, path, float(a->real), float(b->real));
        return;
    case VALUE_STRING:
        DiffText(at, path, Value_GetStringText(a), Value_GetStringText(b));
        return;
    case VALUE_ARRAY:
        CompareArrays(context, at, a->arr, b->arr);
        return;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        // Compares the raw payload and does not follow it: two pointers to equal contents at
        // different addresses are a difference.
        if (a->payload != b->payload)
            Console_DebugOutput("Instance %d (%s) diff in %s: %lu %lu\n", at.instance, at.objectName, path,
                                (unsigned long)a->payload, (unsigned long)b->payload);
        return;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        // Once the kinds match there is nothing more to compare.
        return;
    case VALUE_OBJECT:
        CompareObjects(context, at, a->obj, b->obj);
        return;
    case VALUE_INT32:
        DiffInt(at, path, a->i32, b->i32);
        return;
    case VALUE_BOOL:
        // A bool is held in the real field; the conversion drops any fraction before comparing.
        DiffInt(at, path, int32_t(a->real), int32_t(b->real));
        return;
    default:
        RaiseScriptError("Type unknown\n");
        return;
    }
}

void ComparePaths(const DiffPlace& at, const SInstancePathTimeline* a, const SInstancePathTimeline* b)
{
    // Two null pointers are equal and pass silently; one null gives a single line, and the fields
    // are not read.
    if (a == nullptr || b == nullptr) {
        if (a != b)
            Console_DebugOutput("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", at.instance, a != nullptr,
                                b != nullptr);
        return;
    }
    DiffInt(at, "pPath->i_pathindex", a->i_pathindex, b->i_pathindex);
    DiffFloat(at, "pPath->i_pathposition", a->i_pathposition, b->i_pathposition);
    DiffFloat(at, "pPath->i_pathpositionprevious", a->i_pathpositionprevious, b->i_pathpositionprevious);
    DiffFloat(at, "pPath->i_pathspeed", a->i_pathspeed, b->i_pathspeed);
    DiffFloat(at, "pPath->i_pathscale", a->i_pathscale, b->i_pathscale);
    DiffFloat(at, "pPath->i_pathorientation", a->i_pathorientation, b->i_pathorientation);
    DiffInt(at, "pPath->i_pathend", a->i_pathend, b->i_pathend);
    DiffFloat(at, "pPath->i_pathxstart", a->i_pathxstart, b->i_pathxstart);
    DiffFloat(at, "pPath->i_pathystart", a->i_pathystart, b->i_pathystart);
    DiffInt(at, "pPath->i_timelineindex", a->i_timelineindex, b->i_timelineindex);
    DiffFloat(at, "pPath->i_timelineprevposition", a->i_timelineprevposition, b->i_timelineprevposition);
    DiffFloat(at, "pPath->i_timelineposition", a->i_timelineposition, b->i_timelineposition);
    DiffFloat(at, "pPath->i_timelinespeed", a->i_timelinespeed, b->i_timelinespeed);
}

void CompareInstances(RollbackDiff* context, int32_t number, const CInstance* a, const CInstance* b)
{
    // The name comes from the first state's instance, so it labels the lines even when the object
    // indices differ. Every member path starts from "varMap".
    const DiffPlace at{number, Object_GetName(a->i_objectindex), "varMap"};
    DiffUnsigned(at, "m_Instflags", a->m_Instflags, b->m_Instflags);
    DiffInt(at, "i_objectindex", a->i_objectindex, b->i_objectindex);
    DiffInt(at, "i_spriteindex", a->i_spriteindex, b->i_spriteindex);
    // Pairs each printed name with a pointer to the member, so one loop serves them all; the order
    // here is the order of the output.
    const struct {
        const char* name;
        float CInstance::*field;
    } leading[] = {{"i_sequencePos", &CInstance::i_sequencePos}, {"i_lastSequencePos", &CInstance::i_lastSequencePos},
                   {"i_sequenceDir", &CInstance::i_sequenceDir}, {"i_imageindex", &CInstance::i_imageindex},
                   {"i_imagespeed", &CInstance::i_imagespeed},   {"i_imagescalex", &CInstance::i_imagescalex},
                   {"i_imagescaley", &CInstance::i_imagescaley}, {"i_imageangle", &CInstance::i_imageangle},
                   {"i_imagealpha", &CInstance::i_imagealpha}};
    for (const auto& f : leading) DiffFloat(at, f.name, a->*f.field, b->*f.field);
    DiffUnsigned(at, "i_imageblend", a->i_imageblend, b->i_imageblend);
    DiffInt(at, "i_maskindex", a->i_maskindex, b->i_maskindex);
    const struct {
        const char* name;
        float CInstance::*field;
    } motion[] = {{"i_depth", &CInstance::i_depth},
                  {"i_x", &CInstance::i_x},
                  {"i_y", &CInstance::i_y},
                  {"i_xstart", &CInstance::i_xstart},
                  {"i_ystart", &CInstance::i_ystart},
                  {"i_xprevious", &CInstance::i_xprevious},
                  {"i_yprevious", &CInstance::i_yprevious},
                  {"i_direction", &CInstance::i_direction},
                  {"i_speed", &CInstance::i_speed},
                  {"i_friction", &CInstance::i_friction},
                  {"i_gravitydir", &CInstance::i_gravitydir},
                  {"i_gravity", &CInstance::i_gravity},
                  {"i_hspeed", &CInstance::i_hspeed},
                  {"i_vspeed", &CInstance::i_vspeed}};
    for (const auto& f : motion) DiffFloat(at, f.name, a->*f.field, b->*f.field);
    DiffFloat(at, "i_bbox.left", a->i_bbox[BBOX_LEFT], b->i_bbox[BBOX_LEFT]);
    DiffFloat(at, "i_bbox.right", a->i_bbox[BBOX_RIGHT], b->i_bbox[BBOX_RIGHT]);
    DiffFloat(at, "i_bbox.top", a->i_bbox[BBOX_TOP], b->i_bbox[BBOX_TOP]);
    DiffFloat(at, "i_bbox.bottom", a->i_bbox[BBOX_BOTTOM], b->i_bbox[BBOX_BOTTOM]);
    // This bit is also part of m_Instflags above, so a change in it prints twice: once within the
    // whole word and once by name.
    DiffInt(at, "persistent", (a->m_Instflags & INSTANCE_PERSISTENT) != 0, (b->m_Instflags & INSTANCE_PERSISTENT) != 0);
    // Every alarm is reported as "timer[]", so a line shows the two values but not the alarm's
    // number.
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) DiffInt(at, "timer[]", a->timer[i], b->timer[i]);
    ComparePaths(at, a->pPath, b->pPath);
    DiffInt(at, "m_nMouseOver", a->m_nMouseOver, b->m_nMouseOver);
    DiffFloat(at, "i_lastImageNumber", a->i_lastImageNumber, b->i_lastImageNumber);
    if (a->m_members != nullptr && b->m_members != nullptr) {
        // The seen set in the context is shared by all instances of the run, so a value reached
        // from two instances is compared only the first time.
        CompareVarMaps(context, at, a->m_members, b->m_members);
    } else if (a->m_members != b->m_members) {
        Console_DebugOutput("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", number,
                            a->m_members != nullptr ? 1u : 0u, b->m_members != nullptr ? 1u : 0u);
    }
}

// One state read back outside the room; its instances go with it.
struct DetachedState {
    IBuffer buffer;
    uint64_t frame = 0;
    int32_t room = 0;
    std::vector<CInstance*> instances;

    DetachedState(const uint8_t* state, int32_t length) : buffer(uint32_t(length > 0 ? length : 0), BUFFER_FIXED, 1)
    {
        // A length of 0 or less gives a buffer of size 0 and skips the copy, so the state pointer
        // is not read then.
        if (length > 0) std::memcpy(buffer.m_pAlignedData, state, size_t(length));
    }
    // The body runs before the members are destroyed, so the buffer still exists while the
    // instances are deleted.
    ~DetachedState() { RollbackState_DeleteDetachedInstances(&instances); }

    void Read()
    {
        // The header takes 12 bytes, 8 for the frame and 4 for the room. A shorter state keeps
        // frame 0 and no instances.
        if (buffer.m_Size < sizeof frame + sizeof room) return;
        // The reads follow the layout of the state: frame, room, then instances. Changing their
        // order would take each value from the wrong bytes.
        buffer.ReadBlock(&frame, sizeof frame, 1);
        buffer.ReadBlock(&room, sizeof room, 1);
        RollbackState_ReadDetachedInstances(&buffer, &instances);
    }
};

// Gives the index of the first unequal byte, or the shorter length when one state begins with the
// whole of the other: 1 2 3 against 1 2 4 gives 2, and so does 1 2 against 1 2 3. Identical states
// give their full length, so the position alone does not prove a difference.
int32_t FirstDifference(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength)
{
    const int32_t shorter = aLength < bLength ? aLength : bLength;
    for (int32_t i = 0; i < shorter; ++i) {
        if (a[i] != b[i]) return i;
    }
    // A negative length skips the loop and is reported as position 0.
    return shorter < 0 ? 0 : shorter;
}

} // namespace

// Lets a caller compare two maps it already holds, using the same seen set. The instance number,
// name and path only label the output, but the path is copied into a string and must not be null.
void RollbackDiff_CompareVarMaps(RollbackDiff* context, int32_t instance, const char* objectName, const char* path, SlotMap* base,
                                 SlotMap* rollback)
{
    CompareVarMaps(context, DiffPlace{instance, objectName, path}, base, rollback);
}

void RollbackState_Diff(RollbackDiff* context, const uint8_t* base, int32_t baseLength, const uint8_t* rollback,
                        int32_t rollbackLength)
{
    Console_DebugOutput("============= Diff =============\n");
    Console_DebugOutput("Diff at byte position %d\n", FirstDifference(base, baseLength, rollback, rollbackLength));
    {
        // The inner block ends the life of both states, and with it their instances, before the
        // closing line is printed.
        DetachedState a(base, baseLength);
        DetachedState b(rollback, rollbackLength);
        a.Read();
        b.Read();
        // Differing frames or lengths are only reported; the instances are compared all the same.
        if (a.frame != b.frame)
            Console_DebugOutput("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)a.frame,
                                (unsigned long long)b.frame);
        if (baseLength != rollbackLength)
            Console_DebugOutput("Diff in state len: base: %d rollback: %d\n", baseLength, rollbackLength);
        // Instances are paired by index, so with unequal counts only the two numbers are printed:
        // after one extra instance at the front, each pair would compare unrelated ones.
        if (a.instances.size() != b.instances.size()) {
            Console_DebugOutput("Diff in number of instances: %d != %d\n", int32_t(a.instances.size()),
                                int32_t(b.instances.size()));
        } else {
            for (size_t i = 0; i < a.instances.size(); ++i) CompareInstances(context, int32_t(i), a.instances[i], b.instances[i]);
        }
    }
    Console_DebugOutput("=========== End Diff ===========\n");
}
