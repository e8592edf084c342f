// Variable access by target: self, other, all, noone, global, an object
// index or an instance id, and values that name one.
#include "code/Code_VariableAccess.h"

#include <cstring>

#include "code/Code_Conversions.h"

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Variable.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/vm/VM_Exec.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "room/Room_Main.h"
#include "variable/Variable_BuiltIn.h"

bool g_RollbackSessionRunning = false;
int32_t g_ManagedLockDepth = 0;
// Appended to the read-only error as it stands, so the text must stay valid while the depth is
// above 0.
const char* g_ManagedLockReason = "No error";

namespace {

// The border between the two number ranges: 99999 is still searched as an object index, 100000 is
// looked up as an instance id.
constexpr int32_t kLastObjectIndex = 99999;

bool IsActive(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_INACTIVE_MASK) == 0; }

CInstance* FirstActiveOfRoom()
{
    // Without a running room there is no instance to find. Reads of "all" use just this first
    // match, while writes go to each active instance.
    if (g_RunRoom == nullptr) return nullptr;
    for (CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext)
        if (IsActive(i)) return i;
    return nullptr;
}

// The instances of an object index in search order: the object's list with
// its descendants', the deferred object changes, the pending activations.
// visit(instance, fromDeferred) answers false to stop.
template <typename Visit> void ForEachOfObjectIndex(int32_t index, Visit visit)
{
    // An index without an object still has the two deferred arrays searched. Duplicates are not
    // filtered: an instance that is both in the object's list and in a deferred array is visited
    // twice. The next node is read after the visit, so a visit must leave the current node in
    // place.
    if (CObject* object = Object_Get(index)) {
        for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next)
            if (!visit(node->value, false)) return;
    }
    for (InstanceArray* deferred : {&g_DeferredObjectChanges, &g_PendingActivations})
        for (int32_t i = 0; i < deferred->count; ++i)
            if (Instance_IsOfObject(deferred->items[i], index) && !visit(deferred->items[i], true)) return;
}

CInstance* FirstActiveOfObjectIndex(int32_t index)
{
    CInstance* found = nullptr;
    ForEachOfObjectIndex(index, [&](CInstance* instance, bool) {
        if (IsActive(instance)) found = instance;
        // True goes on, so inactive instances are passed over and the search ends at the first
        // active one.
        return found == nullptr;
    });
    return found;
}

// Error reports pass in whatever target they were given, negative ones and instance ids included.
// The "(null)" text keeps a null pointer out of the %s of the message.
const char* ObjectNameOrNull(int32_t index)
{
    CObject* object = Object_Get(index);
    return object != nullptr && object->m_name != nullptr ? object->m_name : "(null)";
}

// Self in a report: the id of the instance whose code the interpreter runs.
int32_t ReportedTarget(int32_t target)
{
    // Only -1 is translated. With instance 100042 running, the report shows 100042; when self is a
    // struct or there is no self, it stays -1.
    if (target != TARGET_SELF || g_VMContext == nullptr || g_VMContext->self == nullptr) return target;
    const ZBObjectBase* self = g_VMContext->self;
    return self->m_kind == OBJECT_KIND_INSTANCE ? static_cast<const CInstance*>(self)->i_id : target;
}

void SetUndefined(RValue* out)
{
    out->payload = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
}

} // namespace

CInstance* Variable_InstanceById(int32_t id)
{
    // Finding the id is not enough: an instance that fails the reachability test is treated as if
    // the id named nothing.
    CInstance* instance = CInstance::FindById(id);
    return instance != nullptr && Instance_IsReachableById(instance) ? instance : nullptr;
}

bool Variable_GetOnObjectIndex(int32_t index, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    CInstance* instance = FirstActiveOfObjectIndex(index);
    if (instance == nullptr) {
        // Set on failure but not cleared here; the callers in this file clear it before they
        // start.
        g_IndexError.instanceMissing = true;
        return false;
    }
    return Variable_GetOnObject(instance, slot, arrayIndex, out, forWrite, grow);
}

bool Variable_GetOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    // Cleared first so that an earlier access cannot make this failure look like a missing
    // instance.
    g_IndexError.instanceMissing = false;
    if (target >= 0 && target <= kLastObjectIndex) return Variable_GetOnObjectIndex(target, slot, arrayIndex, out, forWrite, grow);
    // Target 7 was handled above as an object index; 100007 is looked up by id, without the
    // IsActive test that the other two searches apply. Self, other, noone and global all end as
    // null here, so callers turn self and other into ids beforehand.
    CInstance* instance = target == TARGET_ALL ? FirstActiveOfRoom() : target >= TARGET_INSTANCE_ID_BASE ? Variable_InstanceById(target) : nullptr;
    if (instance == nullptr) {
        g_IndexError.instanceMissing = true;
        return false;
    }
    return Variable_GetOnObject(instance, slot, arrayIndex, out, forWrite, grow);
}

void Variable_ReportGetFailure(int32_t target, int32_t slot, int32_t arrayIndex)
{
    // An index error wins over a missing instance. The flag is cleared before raising, because the
    // raise may leave by an exception and the flag would then be blamed on the next failing read.
    if (g_IndexError.pending) {
        g_IndexError.pending = false;
        RaiseScriptError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_IndexError.index, g_IndexError.length, target,
                         slot, slot, arrayIndex);
    } else if (g_IndexError.instanceMissing) {
        RaiseScriptError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
    } else {
        RaiseScriptError("Variable Get %d (%d, %d)", ReportedTarget(target), slot, arrayIndex);
    }
}

bool Variable_GetOnTargetChecked(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    // Self and other match no branch below, so ok stays false and they end in the "Variable Get"
    // report.
    g_IndexError.instanceMissing = false;
    bool ok = false;
    if (target >= TARGET_INSTANCE_ID_BASE) {
        CInstance* instance = Variable_InstanceById(target);
        if (instance == nullptr) {
            // No error, as callers rely on; but never leave out unwritten.
            SetUndefined(out);
            return true;
        }
        ok = Variable_GetOnObject(instance, slot, arrayIndex, out, forWrite, grow);
    } else if (target >= 0) {
        ok = Variable_GetOnObjectIndex(target, slot, arrayIndex, out, forWrite, grow);
    } else if (target == TARGET_GLOBAL) {
        // This does not use Variable_GetGlobal: a plain read adds no slot, and an unset name does
        // not turn into a built-in function.
        ok = g_GlobalObject != nullptr && Variable_GetOnObject(g_GlobalObject, slot, arrayIndex, out, forWrite, grow);
    } else if (target == TARGET_NOONE) {
        SetUndefined(out);
        return true;
    } else if (target == TARGET_ALL) {
        // Without a room the read fails with no report. With a room but no active instance it is
        // reported, and as "Variable Get -3", since instanceMissing is not set on this path.
        if (g_RunRoom == nullptr) return false;
        CInstance* instance = FirstActiveOfRoom();
        ok = instance != nullptr && Variable_GetOnObject(instance, slot, arrayIndex, out, forWrite, grow);
    }
    if (!ok) Variable_ReportGetFailure(target, slot, arrayIndex);
    return ok;
}

bool Variable_GetByValueChecked(const RValue* value, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    const uint32_t kind = Value_Kind(value);
    if (kind != VALUE_OBJECT) {
        int32_t target;
        // Integers and references carry the target in the low 32 bits, so it is read without a
        // conversion.
        if (kind == VALUE_INT32 || kind == VALUE_REF) target = value->i32;
        else if (kind == VALUE_REAL) target = Real_TruncInt32(value->real); // a real past int32 names no target
        else target = Value_ToInt32(value);
        return Variable_GetOnTargetChecked(target, slot, arrayIndex, out, forWrite, grow);
    }
    ZBObjectBase* object = value->obj;
    g_IndexError.instanceMissing = false;
    if (Variable_GetOnObject(object, slot, arrayIndex, out, forWrite, grow)) return true;
    const int32_t objectIndex = object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object)->i_objectindex : -1;
    // Called only when one of the two flags is set, so the report takes one of its first two
    // forms. An object that is not an instance shows there as index -1.
    if (g_IndexError.pending || g_IndexError.instanceMissing) Variable_ReportGetFailure(objectIndex, slot, arrayIndex);
    else RaiseScriptError("Unable to get variable %s from object %p\n", Variable_GetName(slot), static_cast<void*>(object));
    return false;
}

bool Variable_GetByValue(const RValue* value, int32_t slot, int32_t arrayIndex, RValue* out, CInstance* self, CInstance* other)
{
    const uint32_t kind = Value_Kind(value);
    // A failure on an object is returned without a report, while the number path below raises one
    // through Variable_GetReport.
    if (kind == VALUE_OBJECT) return Variable_GetOnObject(value->obj, slot, arrayIndex, out, false, false);
    // Strings, undefined and other kinds that name no target fail silently.
    if (!Value_IsNumericKind(kind) && kind != VALUE_REF) return false;
    int32_t target = Value_ToInt32(value);
    // Variable_GetOnTarget does not know -1 and -2, so they are swapped for ids: -1 with self
    // 100005 reads instance 100005. When self is null the -1 stays and is reported as a missing
    // instance.
    if (target == TARGET_SELF && self != nullptr) target = self->i_id;
    else if (target == TARGET_OTHER && other != nullptr) target = other->i_id;
    return Variable_GetReport(target, slot, arrayIndex, out);
}

bool Variable_GetReport(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result)
{
    // Both flags are false, so this read creates no member and asks for no array to grow.
    if (Variable_GetOnTarget(target, slot, arrayIndex, result, false, false)) return true;
    Variable_ReportGetFailure(target, slot, arrayIndex);
    return false;
}

// ---- writes ---------------------------------------------------------------------------------

namespace {

bool IsManagedInstance(ZBObjectBase* object)
{
    // The kind test comes before the cast below. The session flag is tested here too, since
    // Variable_ManagedWriteRefused can be called without the test that Variable_SetOnObject makes.
    if (!g_RollbackSessionRunning || object == nullptr || object->m_kind != OBJECT_KIND_INSTANCE) return false;
    const CObject* definition = static_cast<CInstance*>(object)->m_object;
    return definition != nullptr && (definition->m_flags & OBJECTDEF_MANAGED) != 0;
}

const char* ObjectNameOf(CInstance* instance) { return instance->m_object != nullptr ? instance->m_object->m_name : "(null)"; }

// The rollback rules of managed instances: false when the write must not
// happen (the error is raised).
bool ManagedWriteAllowed(CInstance* instance, int32_t slot, const RValue* value)
{
    // While locked, the value does not matter: every write to a managed instance is refused.
    if (g_ManagedLockDepth > 0) {
        RaiseScriptError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Variable_GetName(slot),
                         ObjectNameOf(instance), g_ManagedLockReason);
        return false;
    }
    // Only reference values are looked into; a plain number that happens to be an instance id
    // passes.
    if (Value_Kind(value) != VALUE_REF) return true;
    CInstance* referred = CInstance::FindById(Value_RefIndex(value));
    // A reference whose index finds no instance is allowed. The referred instance is judged by its
    // own flag, whereas the written one is judged by its object's definition.
    if (referred == nullptr || (referred->m_Instflags & INSTANCE_MANAGED) != 0) return true;
    RaiseScriptError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.", ObjectNameOf(referred),
                     Variable_GetName(slot), ObjectNameOf(instance));
    return false;
}

// The plain member write of the direct forms.
void SetOwnMember(CInstance* instance, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    // Writes straight to the instance's own slot: no built-in setter, no inherited property setter
    // and no managed-object rule. A built-in id therefore becomes an ordinary member here.
    GC_PushRoot(instance);
    Array_SetElement(Object_GetOrAddSlot(instance, slot), value, instance, arrayIndex);
    GC_PopRoot();
}

} // namespace

bool Variable_ManagedWriteRefused(ZBObjectBase* object, int32_t slot, const RValue* value)
{
    // IsManagedInstance has to come first, as it proves the object is an instance before the cast.
    return IsManagedInstance(object) && !ManagedWriteAllowed(static_cast<CInstance*>(object), slot, value);
}

bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    if (target == TARGET_ALL) {
        if (g_RunRoom == nullptr) return false;
        bool result = false;
        bool found = false;
        for (CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext) {
            if (!IsActive(i)) continue;
            found = true;
            // The answer is that of the last instance written, not of all of them together. The
            // next link is read after the write, so a setter that runs here must leave this
            // instance in the room's list.
            result = Variable_SetOnObject(i, slot, arrayIndex, value);
        }
        if (!found) RaiseScriptError("Unable to find any instance for object index '%d'", target);
        return found && result;
    }
    // Self, other, noone and global fail here without a report.
    if (target < 0) return false;
    if (target <= kLastObjectIndex) {
        bool found = false;
        bool result = false;
        ForEachOfObjectIndex(target, [&](CInstance* instance, bool fromDeferred) {
            // A changed or waiting instance counts as found even when inactive, which holds back
            // the error. If object 5 has just one inactive waiting instance, nothing is written,
            // nothing is raised and the answer is false.
            if (fromDeferred) found = true;
            if (IsActive(instance)) {
                found = true;
                result = Variable_SetOnObject(instance, slot, arrayIndex, value);
            }
            // Never stops early, so the write reaches each active instance of the object and its
            // descendants.
            return true;
        });
        if (!found) RaiseScriptError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
        return result;
    }
    // No IsActive test: an instance that is named by id can be written while it is inactive, if it
    // is reachable.
    CInstance* instance = Variable_InstanceById(target);
    if (instance == nullptr) {
        RaiseScriptError("Unable to find any instance for object index '%d'", target);
        return false;
    }
    return Variable_SetOnObject(instance, slot, arrayIndex, value);
}

bool Variable_SetByValue(const RValue* target, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    const uint32_t kind = Value_Kind(target);
    if (kind == VALUE_OBJECT) return Variable_SetOnObject(target->obj, slot, arrayIndex, value);
    // Unlike in Variable_GetByValue, -1 and -2 are not turned into ids here, so a numeric self or
    // other fails in Variable_SetOnTarget without a report.
    if (!Value_IsNumericKind(kind) && kind != VALUE_REF) return false;
    return Variable_SetOnTarget(Value_ToInt32(target), slot, arrayIndex, value);
}

bool Variable_SetOnTargetDirect(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    if (target == TARGET_ALL) {
        if (g_RunRoom == nullptr) return false;
        for (CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext)
            if (IsActive(i)) SetOwnMember(i, slot, arrayIndex, value);
        // Answers true even when no instance was active: the direct forms do not tell whether
        // anything was written.
        return true;
    }
    if (target < 0) return false;
    if (target <= kLastObjectIndex) {
        if (CObject* object = Object_Get(target))
            for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next)
                if (IsActive(node->value)) SetOwnMember(node->value, slot, arrayIndex, value);
        // Only the deferred object changes are added to the object's own list; the pending
        // activations are not visited, unlike in ForEachOfObjectIndex.
        for (int32_t i = 0; i < g_DeferredObjectChanges.count; ++i) {
            CInstance* instance = g_DeferredObjectChanges.items[i];
            if (IsActive(instance) && Instance_IsOfObject(instance, target)) SetOwnMember(instance, slot, arrayIndex, value);
        }
        return true;
    }
    // An id that names no reachable instance is skipped quietly and still answers true.
    if (CInstance* instance = Variable_InstanceById(target)) SetOwnMember(instance, slot, arrayIndex, value);
    return true;
}

bool Variable_SetByValueDirect(const RValue* target, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    // An object value takes the full path, with built-in setters and the managed-object rules;
    // only values read as numbers reach the plain member write.
    if (Value_Kind(target) == VALUE_OBJECT) return Variable_SetOnObject(target->obj, slot, arrayIndex, value);
    return Variable_SetOnTargetDirect(Value_ToInt32(target), slot, arrayIndex, value);
}

// ---- names and instances that values name ----------------------------------------------------

const char* Variable_GetTargetName(CInstance* self, CInstance* other, int32_t target, int32_t slot)
{
    // For these two targets the slot decides. Slot 100004 with flag byte 1 means the global
    // object, and with 0 means self; built-in ids from g_FirstGlobalBuiltin to 9999 mean global
    // too.
    if (target == -6 || target == -8) {
        const bool global = Variable_IsGlobalId(slot) == 1 || (slot >= g_FirstGlobalBuiltin && slot <= 9999);
        target = global ? TARGET_GLOBAL : TARGET_SELF;
    }
    ZBObjectBase* object = nullptr;
    if (target == TARGET_GLOBAL) {
        object = g_GlobalObject;
    } else {
        WithIterator iterator;
        // The iterator resolves self, other, object indexes and ids in one place; its first
        // instance stands for the whole target.
        WithIterator_Init(&iterator, target, self, other, false);
        object = WithIterator_Current(&iterator);
    }
    if (object == nullptr) {
        g_IndexError.instanceMissing = true;
        return "<unknown_object>";
    }
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        const CObject* definition = static_cast<CInstance*>(object)->m_object;
        if (definition != nullptr && definition->m_name != nullptr) return definition->m_name;
        g_IndexError.instanceMissing = true;
        return "<unknown_object>";
    }
    if (object->m_kind == OBJECT_KIND_ACCESSOR) return "accessor";
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) return "function";
    // Objects that are not instances are described by their class text, which may be null.
    const char* name = object->m_class;
    if (name == nullptr) {
        g_IndexError.instanceMissing = true;
        return "<unknown_object>";
    }
    static constexpr char kScriptPrefix[] = "qnl_Script_";
    static constexpr char kStructPrefix[] = "___struct___";
    if (std::strncmp(name, kStructPrefix, sizeof kStructPrefix - 1) == 0) return "struct";
    // sizeof counts the closing zero, hence the -1: the prefix has 11 characters, so
    // "qnl_Script_Enemy" gives "Enemy". The result points into the object's own text and is not a
    // copy.
    if (std::strncmp(name, kScriptPrefix, sizeof kScriptPrefix - 1) == 0) return name + sizeof kScriptPrefix - 1;
    return name;
}

CInstance* Instance_Resolve(int32_t index)
{
    // An object without an active instance in its list does not fail here; the index then falls
    // through to the lookup by id.
    if (index >= 0 && index <= kLastObjectIndex && Object_Get(index) != nullptr) {
        CInstance* found = nullptr;
        if (CObject* object = Object_Get(index))
            for (auto* node = object->m_instancesRecursive.First(); node != nullptr && found == nullptr; node = node->next)
                if (IsActive(node->value)) found = node->value;
        // The deferred arrays are searched only when the list has given an active instance.
        if (found != nullptr) {
            // A changed or pending instance takes precedence over the list.
            for (InstanceArray* deferred : {&g_DeferredObjectChanges, &g_PendingActivations})
                for (int32_t i = 0; i < deferred->count; ++i)
                    if (IsActive(deferred->items[i]) && Instance_IsOfObject(deferred->items[i], index)) {
                        found = deferred->items[i];
                        // Leaves the inner loop only, so the pending activations are still
                        // searched and win over a change. With 100001 in the list, 100005 changed
                        // and 100009 pending, the answer is 100009.
                        break;
                    }
            return found;
        }
    }
    // A plain lookup by id, without the reachability test of Variable_InstanceById, so it can
    // return an instance which that function refuses.
    if (index >= 0)
        if (CInstance* instance = CInstance::FindById(index)) return instance;
    // Reached by every negative index too, so self and other must be resolved before the call.
    RaiseScriptError("Unable to find any instance for object index '%d' name '%s'", index, ObjectNameOrNull(index));
    return nullptr;
}

ZBObjectBase* Value_GetInstance(const RValue* value)
{
    const uint32_t kind = Value_Kind(value);
    if (kind == VALUE_OBJECT) return value->obj;
    if (kind == VALUE_REF) {
        const int32_t type = Value_RefType(value);
        // References to other things give null without an error, while an asset or instance
        // reference that finds nothing raises one in Instance_Resolve.
        if (type != REFTYPE_ASSET && type != REFTYPE_INSTANCE) return nullptr;
        return Instance_Resolve(Value_RefIndex(value));
    }
    if (Value_IsNumericKind(kind)) return Instance_Resolve(int32_t(Value_ToInt64(value)));
    return nullptr;
}
