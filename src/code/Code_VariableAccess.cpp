/*
 * Reads and writes one variable, picked by slot id, on an object already in hand or on the global
 * object, and keeps the flag table that marks global user ids. A read tries the built-in getter,
 * the object's own member, then the prototype chain, and adds a member only when the caller wants
 * to store through the result. A write passes the managed-object test first, then goes to a
 * built-in setter, an own member or an inherited property object. The global object has its own
 * pair of functions, which do nothing while it has no members.
 */
#include "code/Code_VariableAccess.h"

#include <cstring>

#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"
#include "variable/Variable_BuiltIn.h"

namespace {

uint8_t* s_globalFlags = nullptr;
int32_t s_globalFlagCount = 0;

constexpr int32_t kInitialGlobalFlags = 10000;

} // namespace

uint8_t Variable_IsGlobalId(int32_t slot)
{
    // Widened to 64 bits so the subtraction cannot overflow for very negative slots. Slot 100003
    // gives index 3; slot 42 gives -99958 and answers 0.
    const int64_t index = int64_t(slot) - kVariableIdBase;
    return index >= 0 && index < s_globalFlagCount ? s_globalFlags[index] : 0;
}

void Variable_ResetGlobalFlags()
{
    Variable_FreeGlobalFlags();
    s_globalFlags = static_cast<uint8_t*>(MEM_ALLOC(kInitialGlobalFlags));
    s_globalFlagCount = kInitialGlobalFlags;
}

void Variable_SetGlobalFlags(const uint8_t* flags, int32_t count)
{
    // The old table goes before the copy is made, so flags must not point into the table that
    // Variable_GetGlobalFlags hands out. A count of 0 or less leaves no table, and each id then
    // answers 0.
    Variable_FreeGlobalFlags();
    if (count <= 0) return;
    s_globalFlags = static_cast<uint8_t*>(MEM_ALLOC(size_t(count)));
    std::memcpy(s_globalFlags, flags, size_t(count));
    s_globalFlagCount = count;
}

const uint8_t* Variable_GetGlobalFlags(int32_t* count)
{
    *count = s_globalFlagCount;
    // Still owned here: the pointer is good until the next reset, set or free, and null when the
    // count is 0.
    return s_globalFlags;
}

void Variable_FreeGlobalFlags()
{
    MEM_FREE(s_globalFlags);
    s_globalFlags = nullptr;
    s_globalFlagCount = 0;
}

// ---- objects and the global object ------------------------------------------------------------

namespace {

// An instance-group built-in variable reached on an instance; every other
// combination is an ordinary member slot.
bool IsInstanceBuiltin(const ZBObjectBase* object, int32_t slot)
{
    // The slot becomes an unchecked index into g_BuiltinVariables, so both ends are tested here;
    // the kind test is what makes the cast to an instance valid.
    return slot >= 0 && slot <= 9999 && slot < g_FirstGlobalBuiltin && object->m_kind == OBJECT_KIND_INSTANCE;
}

// Restores g_CurrentMemberOwner on every way out of an access.
class MemberOwnerGuard {
public:
    // The old owner is saved before it is overwritten, so an access nested in another one gives
    // the outer owner back.
    explicit MemberOwnerGuard(ZBObjectBase* owner) : m_saved(g_CurrentMemberOwner) { g_CurrentMemberOwner = owner; }
    ~MemberOwnerGuard() { g_CurrentMemberOwner = m_saved; }
    MemberOwnerGuard(const MemberOwnerGuard&) = delete;
    MemberOwnerGuard& operator=(const MemberOwnerGuard&) = delete;

private:
    ZBObjectBase* m_saved;
};

// Pops the pushed root on every way out.
class RootGuard {
public:
    explicit RootGuard(ZBObjectBase* object) { GC_PushRoot(object); }
    ~RootGuard() { GC_PopRoot(); }
    RootGuard(const RootGuard&) = delete;
    RootGuard& operator=(const RootGuard&) = delete;
};

// A member that exists but is unset counts as missing, so the lookup moves on to the prototypes.
RValue* FindOwn(ZBObjectBase* object, int32_t slot)
{
    RValue* member = object->m_members != nullptr ? object->FindSlot(slot) : nullptr;
    return member != nullptr && Value_Kind(member) != VALUE_UNSET ? member : nullptr;
}

} // namespace

bool Variable_GetOnObject(ZBObjectBase* object, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    // No object (self in a global script): the access fails, as on one
    // without the variable.
    if (object == nullptr) return false;
    if (IsInstanceBuiltin(object, slot)) return g_BuiltinVariables[slot].getter(AsInstance(object), arrayIndex, out);
    MemberOwnerGuard owner(object);
    RValue* member = FindOwn(object, slot);
    if (member == nullptr) {
        for (ZBObjectBase* p = object->m_prototype; p != nullptr; p = p->m_prototype) {
            if (RValue* inherited = FindOwn(p, slot)) {
                // The owner becomes the prototype that holds the member, while the object itself
                // is still passed as the instance. With forWrite the inherited value is used in
                // place, not copied to the object first.
                g_CurrentMemberOwner = p;
                return Array_GetElement(out, inherited, AsInstance(object), arrayIndex, forWrite, grow);
            }
        }
        if (!forWrite) {
            out->kind = VALUE_UNSET;
            return false;
        }
        member = Object_GetOrAddSlot(object, slot);
        Array_MakeEmptyValue(member, object);
    }
    return Array_GetElement(out, member, AsInstance(object), arrayIndex, forWrite, grow);
}

bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow)
{
    ZBObjectBase* global = g_GlobalObject;
    if (global == nullptr || global->m_numMembers == 0) return false;
    // Unlike Variable_GetOnObject, even a plain read adds the missing slot.
    RValue* member = Object_GetOrAddSlot(global, slot);
    if (forWrite && Value_Kind(member) != VALUE_ARRAY) Array_MakeEmptyValue(member, global);
    bool result;
    {
        MemberOwnerGuard owner(global);
        result = Array_GetElement(out, member, nullptr, arrayIndex, forWrite, grow);
    }
    g_CurrentMemberOwner = nullptr;
    if (Value_Kind(out) != VALUE_UNSET) return result;
    // An unset global named like a built-in function reads as that function.
    int32_t id = -1;
    // The function goes to out only; the member stays unset, so the next read looks the name up
    // again. Ids at or above g_BuiltinFunctionCount are not built-in functions and fall through.
    if (Script_FindIdByName(Variable_GetName(slot), &id) && id >= 0 && id < g_BuiltinFunctionCount) {
        Value_InitObject(out, JS_CreateFunctionObject(g_BuiltinFunctions[id].handler, g_BuiltinFunctions[id].argc, false));
        out->flags = 0;
        return true;
    }
    return result;
}

bool Variable_SetInstanceBuiltin(CInstance* instance, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    // The slot is not checked here; callers pass a valid index of the built-in table.
    const BuiltinVariableEntry& entry = g_BuiltinVariables[slot];
    if (!entry.canSet) {
        Variable_BuiltIn_ReportReadOnly(slot);
        return false;
    }
    return entry.setter(instance, arrayIndex, const_cast<RValue*>(value));
}

bool Variable_SetOnObject(ZBObjectBase* object, int32_t slot, int32_t arrayIndex, const RValue* value)
{
    if (object == nullptr) return false;
    // A refused write is reported and counts as done. Outside a rollback
    // session the test stays here, one flag, not a call per write.
    if (g_RollbackSessionRunning && Variable_ManagedWriteRefused(object, slot, value)) return true;
    if (IsInstanceBuiltin(object, slot)) return Variable_SetInstanceBuiltin(AsInstance(object), slot, arrayIndex, value);
    RootGuard root(object);
    RValue* member = FindOwn(object, slot);
    if (member == nullptr && object->m_prototype != nullptr) {
        // A property object one level up runs its setter instead.
        RValue* inherited = FindOwn(object->m_prototype, slot);
        if (inherited != nullptr && Value_Kind(inherited) == VALUE_OBJECT && inherited->obj != nullptr &&
            inherited->obj->m_kind == OBJECT_KIND_PROPERTY)
            member = inherited;
    }
    if (member == nullptr) member = Object_GetOrAddSlot(object, slot);
    Array_SetElement(member, value, AsInstance(object), arrayIndex);
    return true;
}

void Variable_CopyMembers(ZBObjectBase* target, const ZBObjectBase* source)
{
    if (source == nullptr || source->m_members == nullptr) return;
    for (int32_t i = 0; i < source->m_members->Capacity(); ++i) {
        const SlotMap::Element& entry = source->m_members->Entries()[i];
        // Going through Variable_SetOnObject means that a key with an instance built-in id runs
        // that variable's setter on an instance target.
        if (entry.IsUsed()) Variable_SetOnObject(target, entry.key, ARRAY_INDEX_NONE, entry.value);
    }
}

void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value)
{
    ZBObjectBase* global = g_GlobalObject;
    if (global == nullptr) return;
    RootGuard root(global);
    if (global->m_numMembers == 0) return;
    RValue* member = Object_GetOrAddSlot(global, slot);
    const bool wasUnset = Value_Kind(member) == VALUE_UNSET;
    // Taken before the store so that it can be put back: an existing global keeps its flags
    // whatever the new value carries, and one that was unset gets VALUE_FLAGS_ALL.
    const uint32_t flags = member->flags;
    Array_SetElement(member, value, nullptr, arrayIndex);
    member->flags = wasUnset ? VALUE_FLAGS_ALL : flags;
}
