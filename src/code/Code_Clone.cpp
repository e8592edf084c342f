#include "code/Code_Clone.h"

#include <algorithm>
#include <unordered_map>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
#include "code/Code_Prototypes.h"
#include "code/Code_ScopedValue.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// What a method copy takes over of its source's object flags: what the
// method is, not the collector's marks.
constexpr int32_t kMethodCopyFlags = OBJECT_FLAG_EXTENSIBLE | OBJECT_FLAG_CONSTRUCTOR | OBJECT_FLAG_CLASS_NAME_SET;

struct RegistryHash {
    size_t operator()(const RValue& value) const { return size_t(Arg_GetHash(&value)); }
};
struct RegistryEqual {
    bool operator()(const RValue& a, const RValue& b) const { return Value_Compare(&a, &b, g_MathEpsilon, false) == 0; }
};

// Source value -> its copy. Neither side holds a share: the sources live in
// the graph being copied and the copies in the values being built, both for
// longer than the registry's entries.
std::unordered_map<RValue, RValue, RegistryHash, RegistryEqual> s_cloneRegistry;

// One top-level copy: the registry reserved for depth entries, the visited
// map and the fixed set, and the registry emptied however the copy ends (a
// runtime error may unwind through it).
class CloneScope {
public:
    explicit CloneScope(int32_t depth) { s_cloneRegistry.reserve(size_t(std::max(depth, 0))); }
    ~CloneScope() { EndCopy(); }
    CloneScope(const CloneScope&) = delete;
    CloneScope& operator=(const CloneScope&) = delete;

    void EndCopy() { s_cloneRegistry.clear(); }

    PtrSet visited;
    PtrSet fixed;
};

// A temporary that a copy goes into: undefined until written, so a kind the
// copy leaves alone reads as undefined, as the built-in's own result does.
struct CopyTemporary : ScopedValue {
    CopyTemporary()
    {
        value.kind = VALUE_UNDEFINED;
        value.flags = 0;
    }
};

// The value shared into a field of container, with the write barrier from it.
void ShareInto(ZBObjectBase* container, RValue* field, const RValue* value)
{
    GCRootGuard root(container);
    Value_CopyConstruct(field, value);
}

void Register(const RValue* source, const RValue* copy, const void* sourceIdentity, void* copyIdentity, PtrSet* visited)
{
    s_cloneRegistry.emplace(*source, *copy);
    visited->Insert(sourceIdentity, copyIdentity);
}

bool CloneArray(RValue* destination, CInstance* self, CInstance* other, const RValue* source, int32_t depth, PtrSet* visited)
{
    RefArray* original = source->arr;
    RefArray* copy = Array_MakeEmptyValue(destination, GC_TopRoot());
    copy->owner = g_ArrayOwner;
    Register(source, destination, original != nullptr ? original->holder : nullptr, copy->holder, visited);
    if (original == nullptr) return true;
    // From the last element down: the first store gives the copy its whole length.
    for (int32_t i = original->length - 1; i >= 0; --i) {
        CopyTemporary element;
        if (!Variable_CloneValue(&element.value, self, other, &original->items[i], depth - 1, visited)) return false;
        Array_StoreElement(destination, &element.value, self, i);
    }
    return true;
}

CScriptRef* NewMethodLike(RValue* destination, const CScriptRef* source)
{
    Value_NewScriptRef(destination);
    auto* copy = static_cast<CScriptRef*>(destination->obj);
    copy->m_script = source->m_script;
    copy->m_nativeHandler = source->m_nativeHandler;
    copy->m_nativeArgc = source->m_nativeArgc;
    copy->m_compiledFunction = source->m_compiledFunction;
    copy->m_instanceTest = source->m_instanceTest;
    copy->m_constructor = source->m_constructor;
    copy->m_name = source->m_name;
    copy->m_extensionIndex = source->m_extensionIndex;
    ShareInto(copy, &copy->m_scope, &source->m_scope);
    ShareInto(copy, &copy->m_boundSelf, &source->m_boundSelf);
    copy->m_staticObject = source->m_staticObject;
    GC_WriteBarrier(copy, copy->m_staticObject);
    copy->m_flags = (copy->m_flags & ~kMethodCopyFlags) | (source->m_flags & kMethodCopyFlags);
    return copy;
}

// The object's copy in destination, without its members; null when the
// object is only shared or cannot be copied (false then on an error).
ZBObjectBase* NewObjectLike(RValue* destination, const RValue* source, bool* ok)
{
    ZBObjectBase* object = source->obj;
    switch (object->m_kind) {
    case OBJECT_KIND_STRUCT:
        Value_NewStruct(destination);
        Struct_MakePlain(destination);
        return destination->obj;
    case OBJECT_KIND_SCRIPTREF: return NewMethodLike(destination, static_cast<const CScriptRef*>(object));
    case OBJECT_KIND_PROTOTYPE:
        RaiseScriptError("variable_clone(): Unable to clone a static structure");
        *ok = false;
        return nullptr;
    default:
        g_DebugConsole.Output("variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        Value_CopyConstruct(destination, source);
        return nullptr;
    }
}

bool CloneObject(RValue* destination, CInstance* self, CInstance* other, const RValue* source, int32_t depth, PtrSet* visited)
{
    ZBObjectBase* object = source->obj;
    if (object == nullptr) {
        RaiseScriptError("variable_clone(): Trying to clone variable of object type but object pointer is null");
        return false;
    }
    bool ok = true;
    ZBObjectBase* copy = NewObjectLike(destination, source, &ok);
    if (copy == nullptr) return ok;
    // A constructed struct keeps its class and, through the prototype, its
    // static struct.
    copy->m_class = object->m_class;
    copy->m_prototype = object->m_prototype;
    GC_WriteBarrier(copy, copy->m_prototype);
    Register(source, destination, object, copy, visited);
    SlotMap* members = object->m_members;
    if (members == nullptr) return true;
    for (int32_t i = 0; i < members->Capacity(); ++i) {
        const SlotMap::Element& entry = members->Entries()[i];
        if (!entry.IsUsed() || Value_Kind(entry.value) == VALUE_UNSET) continue;
        CopyTemporary member;
        if (!Variable_CloneValue(&member.value, self, other, entry.value, depth - 1, visited)) return false;
        Variable_SetOnObject(copy, entry.key, ARRAY_INDEX_NONE, &member.value);
    }
    return true;
}

void RebindMethod(CScriptRef* method, PtrSet* visited)
{
    const RValue& bound = method->m_boundSelf;
    if (Value_Kind(&bound) == VALUE_OBJECT && bound.obj != nullptr) {
        if (auto* copy = static_cast<ZBObjectBase*>(PtrSet_Find(visited, bound.obj))) method->m_boundSelf.obj = copy;
    }
    GC_WriteBarrier(method, Method_GetBoundSelf(method));
}

// One element or member of a walked container: a method is rebound, a struct
// walked further. Only arrays, structs and methods are ever copied; any other
// object inside the copy is the source's own, shared, and is left as it is.
bool FixupChild(RValue* child, int32_t depth, PtrSet* visited, PtrSet* fixed)
{
    if (CScriptRef* method = Method_FromValue(*child)) {
        fixed->Insert(method, method);
        RebindMethod(method, visited);
        return true;
    }
    if (Value_Kind(child) == VALUE_OBJECT && child->obj != nullptr && child->obj->m_kind != OBJECT_KIND_STRUCT) return true;
    return Fixup_Scriptrefs(child, depth - 1, visited, fixed);
}

// True when the container was walked before; it is entered otherwise.
bool AlreadyFixed(PtrSet* fixed, const void* container)
{
    if (PtrSet_Find(fixed, container) != nullptr) return true;
    fixed->Insert(container, const_cast<void*>(container));
    return false;
}

bool FixupArray(RefArray* array, int32_t depth, PtrSet* visited, PtrSet* fixed)
{
    if (array == nullptr) {
        RaiseScriptError("Fixup_Scriptrefs: NULL array pointer");
        return false;
    }
    if (AlreadyFixed(fixed, array->holder)) return true;
    for (int32_t i = array->length - 1; i >= 0; --i) {
        if (!FixupChild(&array->items[i], depth, visited, fixed)) return false;
    }
    return true;
}

bool FixupObject(ZBObjectBase* object, int32_t depth, PtrSet* visited, PtrSet* fixed)
{
    if (object == nullptr) {
        RaiseScriptError("Fixup_Scriptrefs: NULL object pointer");
        return false;
    }
    if (AlreadyFixed(fixed, object)) return true;
    SlotMap* members = object->m_members;
    if (members == nullptr) return true;
    for (int32_t i = 0; i < members->Capacity(); ++i) {
        SlotMap::Element& entry = members->Entries()[i];
        if (entry.IsUsed() && !FixupChild(entry.value, depth, visited, fixed)) return false;
    }
    return true;
}

// The destination's own cell for the slot. An existing cell is reused, so its
// address stays valid (compiled code may hold it); a new one comes from the
// allocator and joins the member map.
RValue* OwnMemberCell(ZBObjectBase* destination, int32_t slot, ValueCellAllocator allocate)
{
    if (destination->m_members == nullptr) destination->m_members = new SlotMap;
    if (SlotMap::Element* own = destination->m_members->Find(slot)) return own->value;
    RValue* cell = allocate();
    cell->payload = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNDEFINED;
    destination->m_members->Insert(slot, cell);
    return cell;
}

} // namespace

void* PtrSet_Find(PtrSet* map, const void* key)
{
    PtrSet::Element* entry = map->Find(key);
    return entry != nullptr ? entry->value : nullptr;
}

bool Variable_CloneValue(RValue* destination, CInstance* self, CInstance* other, const RValue* source, int32_t depth, PtrSet* visited)
{
    if (source == nullptr) return true;
    const uint32_t kind = Value_Kind(source);
    if (kind == VALUE_UNSET) {
        RaiseScriptError("variable_clone :: argument is unset");
        return false;
    }
    // Only arrays and objects are ever registered.
    if (kind == VALUE_ARRAY || kind == VALUE_OBJECT) {
        const auto registered = s_cloneRegistry.find(*source);
        if (registered != s_cloneRegistry.end()) {
            Value_CopyConstruct(destination, &registered->second);
            return true;
        }
    }
    if (depth < 0) {
        Value_CopyConstruct(destination, source);
        return true;
    }
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: Value_CopyConstruct(destination, source); return true;
    case VALUE_ARRAY: return CloneArray(destination, self, other, source, depth, visited);
    case VALUE_OBJECT: return CloneObject(destination, self, other, source, depth, visited);
    default: return true; // vectors, matrices, accessors, null and iterators are not copied
    }
}

bool Fixup_Scriptrefs(RValue* value, int32_t depth, PtrSet* visited, PtrSet* fixed)
{
    if (depth <= 0) return true;
    switch (Value_Kind(value)) {
    case VALUE_ARRAY: return FixupArray(value->arr, depth, visited, fixed);
    case VALUE_OBJECT: return FixupObject(value->obj, depth, visited, fixed);
    default: return true;
    }
}

bool Variable_CloneTopLevel(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth)
{
    CloneScope scope(depth);
    Value_Free(result);
    result->kind = VALUE_UNDEFINED;
    result->flags = 0;
    if (!Variable_CloneValue(result, self, other, source, depth, &scope.visited)) return false;
    scope.EndCopy();
    return Fixup_Scriptrefs(result, depth, &scope.visited, &scope.fixed);
}

void Instance_CloneVariables(CInstance* destination, const CInstance* source, int32_t depth, ValueCellAllocator allocate)
{
    CloneScope scope(depth);
    scope.visited.Insert(source, destination);
    SlotMap* members = source->m_members;
    const bool builtinsReachable = destination->m_kind == OBJECT_KIND_INSTANCE;
    for (int32_t i = 0; members != nullptr && i < members->Capacity(); ++i) {
        const SlotMap::Element& entry = members->Entries()[i];
        // A deleted member is no variable to copy, as in the struct copy.
        if (!entry.IsUsed() || Value_Kind(entry.value) == VALUE_UNSET) continue;
        CopyTemporary copy;
        if (!Variable_CloneValue(&copy.value, destination, destination, entry.value, depth, &scope.visited)) return;
        if (builtinsReachable && entry.key > 0 && entry.key < g_FirstGlobalBuiltin) {
            Variable_SetOnObject(destination, entry.key, ARRAY_INDEX_NONE, &copy.value);
            continue;
        }
        RValue* cell = OwnMemberCell(destination, entry.key, allocate);
        GCRootGuard root(destination);
        Value_Free(cell);
        Value_CopyConstruct(cell, &copy.value);
    }
    scope.EndCopy();
    RValue instance;
    Value_InitObject(&instance, destination);
    Fixup_Scriptrefs(&instance, depth, &scope.visited, &scope.fixed);
}

