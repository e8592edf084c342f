// Variables by name or slot id on the global object, on instances chosen
// by id and on structs; enumeration and removal of members; static structs.
//
// A name resolves to a built-in variable's index first, then to its run-time
// slot id; reads and tests never create a slot, writes do. A member whose
// value is unset counts as absent everywhere here.
#include "function/Function_Misc_Variable.h"

#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "function/Function_Math_Array.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// Any one of these flags makes AnyInstance pass over an instance. TargetOf does not apply the
// mask: it takes the first result of the walk as it comes.
constexpr uint32_t kSkippedInstance = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_QUEUED;

void UnsetToUndefined(RValue& result)
{
    if (Value_Kind(&result) == VALUE_UNSET) result.kind = VALUE_UNDEFINED;
}

// Callers must be ready for a negative result, which they treat as an absent variable.
int32_t ReadSlot(const char* name)
{
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Variable_FindSlotOrBuiltin(name);
}

// Adds a slot for a name not seen before, so call it only once the name has passed its checks and
// a target is known; otherwise a refused write would still leave a new slot behind.
int32_t WriteSlot(const char* name)
{
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Variable_FindOrAddSlot(name);
}

// The first object of the target argument: an object value as it is, else
// the first instance of the with-target.
ZBObjectBase* TargetOf(const RValue* args, CInstance* self, CInstance* other)
{
    // The object pointer is returned untested and the walk below may have no first instance, so
    // callers must handle null in both cases.
    if (Value_Kind(&args[0]) == VALUE_OBJECT) return args[0].obj;
    WithIterator iterator;
    WithIterator_Init(&iterator, Arg_GetInt32(args, 0), self, other, false);
    return reinterpret_cast<ZBObjectBase*>(WithIterator_Current(&iterator));
}

// Accepts null so that the result of a slot lookup or a map entry's value can be passed straight
// in.
bool IsSet(const RValue* v) { return v != nullptr && Value_Kind(v) != VALUE_UNSET; }

bool ReadsSet(ZBObjectBase* object, int32_t slot)
{
    RValue value;
    // Starts unset so that a read which reports success without storing anything still counts as
    // absent.
    Value_InitUnset(&value);
    const bool read = Variable_GetOnObject(object, slot, ARRAY_INDEX_NONE, &value, false, false) && IsSet(&value);
    // The value is freed on both outcomes, and only after IsSet has looked at it.
    Value_Free(&value);
    return read;
}

bool HasVariableSlot(ZBObjectBase* object, int32_t slot)
{
    // Turns away the negative slot that ReadSlot can give for an unknown name, so HasVariable
    // needs no test of its own.
    if (slot < 0 || object == nullptr) return false;
    // Instances go through the general variable read, while other objects are searched directly
    // along their prototype chain.
    if (object->m_kind == OBJECT_KIND_INSTANCE) return ReadsSet(object, slot);
    for (ZBObjectBase* o = object; o != nullptr; o = o->m_prototype) {
        // The nearest object holding the slot decides. If a struct has slot 7 unset and its
        // prototype has slot 7 set, the answer is false, because the walk ends at the struct.
        if (RValue* member = o->FindSlot(slot)) return IsSet(member);
    }
    return false;
}

bool HasVariable(ZBObjectBase* object, const char* name) { return HasVariableSlot(object, ReadSlot(name)); }

// True as soon as one instance passes the test, false for an empty walk. The target argument is
// converted to an integer here, so callers deal with object values first.
template <typename Test> bool AnyInstance(const RValue* args, CInstance* self, CInstance* other, Test test)
{
    WithIterator iterator;
    WithIterator_Init(&iterator, Arg_GetInt32(args, 0), self, other, false);
    // The step sits in the loop header so that the continue for skipped instances still advances
    // the iterator.
    for (CInstance* instance = WithIterator_Current(&iterator); instance != nullptr; WithIterator_Next(&iterator), instance = WithIterator_Current(&iterator)) {
        // global stands in the walk without being an instance: it has no flags.
        if (instance->m_kind == OBJECT_KIND_INSTANCE && (instance->m_Instflags & kSkippedInstance) != 0) continue;
        if (test(reinterpret_cast<ZBObjectBase*>(instance))) return true;
    }
    return false;
}

void ReadInto(RValue& result, ZBObjectBase* object, int32_t slot)
{
    Value_Free(&result);
    // Unset is the starting point for the cases where nothing is read: a null object, a negative
    // slot or a failed read all leave it in place, and the last line turns it into undefined.
    Value_InitUnset(&result);
    if (object != nullptr && slot >= 0) Variable_GetOnObject(object, slot, ARRAY_INDEX_NONE, &result, false, false);
    UnsetToUndefined(result);
}

// The name argument of a write; false after the error for a name that may
// not be written.
bool CheckWriteName(const char* name, const char* emptyMessage)
{
    // Two leading @ signs are needed, so "@x" passes. The second character is read only when the
    // first is '@', which keeps an empty name from being read past its terminator.
    if (name[0] == '@' && name[1] == '@') {
        RaiseScriptError("illegal to use internal names (names that start with @@)");
        return false;
    }
    if (name[0] == '\0') {
        // The message goes through "%s" so that its text is never taken as a format string.
        RaiseScriptError("%s", emptyMessage);
        return false;
    }
    return true;
}

constexpr char kSetEmptyName[] = "variable_struct_set: illegal to use empty names";

// Pre hands back the value after the write, Post the value before it. With a member holding 5 and
// an argument of 6, Pre results in 6 and Post in 5.
enum class SetForm { Pre, Post };

void SetPrePost(RValue& result, CInstance* self, CInstance* other, const RValue* args, SetForm form)
{
    const char* name = Arg_GetString(args, 1);
    if (!CheckWriteName(name, form == SetForm::Pre ? "illegal to use empty names" : kSetEmptyName)) return;
    ZBObjectBase* object = TargetOf(args, self, other);
    if (object == nullptr) return;
    // Resolved only after the name check and the null test, so a call without a target creates no
    // slot.
    const int32_t slot = WriteSlot(name);
    // Ordinary members are written in place through a pointer to the member; the global object and
    // lower slots use the general read and write below.
    if (object != g_GlobalObject && slot > g_FirstGlobalBuiltin) {
        // Keeps the object rooted until the block ends, since the member pointer is used across
        // the store.
        GCRootGuard root(object);
        RValue* member = Object_GetOrAddSlot(object, slot);
        if (member == nullptr) return;
        // Has to run before the store, which overwrites the old value; the Pre copy has to run
        // after it.
        if (form == SetForm::Post) Value_Assign(&result, member);
        Array_SetElement(member, &args[2], nullptr, ARRAY_INDEX_NONE);
        if (form == SetForm::Pre) Value_Assign(&result, member);
        return;
    }
    // Same order as above: the old value is fetched into the result before the general write
    // replaces it.
    if (form == SetForm::Post) {
        Value_Free(&result);
        Value_InitUnset(&result);
        Variable_GetOnObject(object, slot, ARRAY_INDEX_NONE, &result, false, false);
    }
    Variable_SetOnObject(object, slot, ARRAY_INDEX_NONE, &args[2]);
    // Pre returns the argument itself here rather than reading the variable back.
    if (form == SetForm::Pre) Value_Assign(&result, &args[2]);
}

bool Listed(const SlotMap::Element& entry)
{
    // IsUsed is tested first because an entry's key and value are looked at only when it is
    // occupied. Keys whose lookup yields the placeholder text have no name to show and are left
    // out.
    return entry.IsUsed() && IsSet(entry.value) && std::strcmp(Variable_GetName(entry.key), "<unknown variable>") != 0;
}

} // namespace

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t slot = ReadSlot(Arg_GetString(args, 0));
    // The slot test comes first so that an unknown name is never passed to the read.
    Result_SetBool(result, slot >= 0 && ReadsSet(g_GlobalObject, slot));
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // An instance built-in has no meaning on the global object.
    if (builtin >= 0 && builtin < g_FirstGlobalBuiltin) {
        Value_Free(&result);
        result.kind = VALUE_UNDEFINED;
        return;
    }
    // Repeats the fallback of ReadSlot by hand because the built-in index is already at hand from
    // the test above.
    ReadInto(result, g_GlobalObject, builtin >= 0 ? builtin : Variable_FindSlotOrBuiltin(name));
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // Three cases: a name that is no built-in gets a slot if needed and is stored as a global, a
    // global built-in is set on the global object, and an instance built-in is ignored without an
    // error. If g_FirstGlobalBuiltin were 100, index 40 would be ignored and index 100 written.
    if (builtin < 0) Variable_SetGlobal(Variable_FindOrAddSlot(name), ARRAY_INDEX_NONE, &args[1]);
    else if (builtin >= g_FirstGlobalBuiltin) Variable_SetOnObject(g_GlobalObject, builtin, ARRAY_INDEX_NONE, &args[1]);
}

void F_VariableStructExists(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 1);
    // An object value is tested alone; anything else is taken as a with-target, where one matching
    // instance is enough.
    if (Value_Kind(&args[0]) == VALUE_OBJECT) return Result_SetBool(result, HasVariable(args[0].obj, name));
    Result_SetBool(result, AnyInstance(args, self, other, [name](ZBObjectBase* o) { return HasVariable(o, name); }));
}

void F_StructExistsFromHash(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const int32_t slot = Arg_GetInt32(args, 1);
    // The slot id is used as given, and a negative one yields false.
    if (Value_Kind(&args[0]) == VALUE_OBJECT) return Result_SetBool(result, HasVariableSlot(args[0].obj, slot));
    Result_SetBool(result, AnyInstance(args, self, other, [slot](ZBObjectBase* o) { return HasVariableSlot(o, slot); }));
}

void F_VariableStructGet(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // A missing target and an unknown name both end as undefined, without an error.
    ReadInto(result, TargetOf(args, self, other), ReadSlot(Arg_GetString(args, 1)));
}

void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    ReadInto(result, TargetOf(args, self, other), Arg_GetInt32(args, 1));
}

void F_VariableStructSet(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 1);
    // The check comes before WriteSlot so that a refused name does not get a slot.
    if (!CheckWriteName(name, kSetEmptyName)) return;
    if (ZBObjectBase* object = TargetOf(args, self, other)) Variable_SetOnObject(object, WriteSlot(name), ARRAY_INDEX_NONE, &args[2]);
}

void F_StructSetFromHash(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // Takes an existing slot id, such as one from F_VariableGetHash, so no name is resolved here.
    if (ZBObjectBase* object = TargetOf(args, self, other)) Variable_SetOnObject(object, Arg_GetInt32(args, 1), ARRAY_INDEX_NONE, &args[2]);
}

void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    SetPrePost(result, self, other, args, SetForm::Pre);
}

void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    SetPrePost(result, self, other, args, SetForm::Post);
}

void F_VariableStructGetNames(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    ZBObjectBase* object = TargetOf(args, self, other);
    // Created before the early return so that a missing target or an object without members still
    // gives an array.
    RefArray* names = Array_NewResult(result);
    if (object == nullptr || object->m_members == nullptr) return;
    int32_t stored = 0;
    const SlotMap::Element* entries = object->m_members->Entries();
    // Walks the whole capacity because used entries lie scattered among free ones; names therefore
    // come out in table order.
    for (int32_t i = 0; i < object->m_members->Capacity(); ++i) {
        if (!Listed(entries[i]) || entries[i].key == SLOT_RESERVED_HIDDEN) continue;
        RValue name;
        Value_InitStringCopy(&name, Variable_GetName(entries[i].key));
        // The index counts stored names, not table positions. With entries at 1, 4 and 6, where 4
        // is the hidden key, the names go to 0 and 1 and the final length is 2.
        Array_StoreElement(&result, &name, nullptr, stored++);
        Value_Free(&name);
    }
    Array_Resize(names, stored);
}

void F_VariableStructNamesCount(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    ZBObjectBase* object = TargetOf(args, self, other);
    // Tells the two empty cases apart: -1 when there is no target, 0 when the target has no
    // members.
    int32_t count = -1;
    if (object != nullptr) {
        count = 0;
        // The static-initialised marker counts here although the names leave it out.
        const SlotMap::Element* entries = object->m_members != nullptr ? object->m_members->Entries() : nullptr;
        // A null entries pointer stands for a missing map, so it must be tested before the map's
        // capacity is read.
        for (int32_t i = 0; entries != nullptr && i < object->m_members->Capacity(); ++i) count += Listed(entries[i]) ? 1 : 0;
    }
    Value_AssignReal(&result, count);
}

void F_VariableStructRemove(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    ZBObjectBase* object = TargetOf(args, self, other);
    if (object == nullptr || object->m_members == nullptr) return;
    const char* name = Arg_GetString(args, 1);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // A built-in index is removed only if this object's own map holds it; otherwise the name is
    // looked up again as a run-time slot.
    if (builtin >= 0 && object->m_members->Find(builtin) != nullptr) return Object_RemoveSlot(object, builtin);
    // Uses the lookup that does not create, since removing an unknown name should not add a slot
    // for it.
    Object_RemoveSlot(object, Variable_FindSlotOrBuiltin(name));
}

void F_StructRemoveFromHash(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    ZBObjectBase* object = TargetOf(args, self, other);
    if (object != nullptr) Object_RemoveSlot(object, Arg_GetInt32(args, 1));
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    // A new name gets its slot here, so the id can be used with the hash functions before any such
    // member exists. The one reserved name gives -1, which the existence tests answer with false
    // and the reads with undefined.
    Value_AssignReal(&result, std::strcmp(name, "@@Dispose@@") == 0 ? -1 : Variable_FindOrAddSlot(name));
}

void F_StructForeach(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // Only an object value is accepted; unlike the other functions here, instance ids are not
    // resolved.
    if (Value_Kind(&args[0]) != VALUE_OBJECT || args[0].obj == nullptr) {
        RaiseScriptError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    const RValue* method = Arg_GetMethod(args, 1, self, other);
    if (method == nullptr) return;
    ZBObjectBase* object = args[0].obj;
    // The map is read again at each step: the callback may change it.
    for (int32_t i = 0; object->m_members != nullptr && i < object->m_members->Capacity(); ++i) {
        // The reference is used only before the call below, because a callback that changes the
        // map could leave it pointing at old storage.
        const SlotMap::Element& entry = object->m_members->Entries()[i];
        if (!entry.IsUsed()) continue;
        RValue call[2];
        Value_InitStringCopy(&call[0], Variable_GetName(entry.key));
        // The callback may raise.
        const CValueRelease release(&call[0], 1);
        // The release guard covers one value, the name string; this second argument stands for the
        // member's own value and is not released with it.
        call[1] = *entry.value;
        // Declared inside the loop so that each call's return value is dropped before the next
        // step.
        ScopedValue discarded;
        Method_CallIfMethod(self, other, discarded.value, *method, 2, call);
    }
}

void F_StaticGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ZBObjectBase* found = nullptr;
    const RValue& v = args[0];
    // Instances and null objects fail this test and take the numeric path below, as plain numbers
    // do.
    if (Value_Kind(&v) == VALUE_OBJECT && v.obj != nullptr && v.obj->m_kind != OBJECT_KIND_INSTANCE) {
        // A method gives its shared static struct, any other struct its prototype.
        found = v.obj->m_kind == OBJECT_KIND_SCRIPTREF ? static_cast<CScriptRef*>(v.obj)->m_staticObject : v.obj->m_prototype;
    } else {
        found = Constructor_GetStaticObject(Arg_GetInt32(args, 0));
    }
    Value_Free(&result);
    // The undefined branch sets only the kind, so the flags are cleared by hand.
    result.flags = 0;
    if (found == nullptr) result.kind = VALUE_UNDEFINED;
    else Value_InitObject(&result, found);
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    ZBObjectBase* target = Arg_GetStruct(args, 0);
    ZBObjectBase* statics = Arg_GetStruct(args, 1);
    if (target == nullptr) return;
    // Refuses a link that would close a circle. If A already has B as its prototype, setting A as
    // the statics of B walks A, then B, and stops with the error; passing the same struct twice is
    // caught at the first step. A circle would keep prototype walks such as the one in
    // HasVariableSlot from ending.
    for (ZBObjectBase* p = statics; p != nullptr; p = p->m_prototype) {
        if (p == target) {
            RaiseScriptError("static_set :: infinite loop detected, unable to set");
            return;
        }
    }
    target->m_prototype = statics;
    // Tells the collector about the new reference from target to statics, so it must accompany the
    // store above.
    GC_WriteBarrier(target, statics);
}
