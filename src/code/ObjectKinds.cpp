/*
 * Creates, marks and deletes the collector's object kinds and sets up plain structs around one
 * shared prototype. Constructors register the object under its kind; the Mark overrides then hand
 * its references to the collector, stopping when the base Mark answers false. Free works without a
 * batch and ThreadFree passes one on, but both release members through ThreadFreeMembers before
 * the object goes. A CWeakRef and its target point at each other, so the reference must leave the
 * target's list before it is deleted.
 */
#include "code/ObjectKinds.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/GC_Internal.h"
#include "extension/Extension_Main.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

namespace {

constexpr int32_t kContainerCapacity = 8;

ZBObjectBase* g_PlainStructPrototype = nullptr;

} // namespace

ZBObjectBase* Struct_GetPlainPrototype()
{
    // The global is set last, after the prototype has its toString and is in the root container,
    // so a non-null pointer means a finished, rooted object.
    if (g_PlainStructPrototype != nullptr) return g_PlainStructPrototype;
    const int32_t toStringSlot = Variable_FindOrAddSlot("toString");
    ZBObjectBase* prototype = Prototype_New("___struct___");
    prototype->SetSlotObject(toStringSlot, JS_CreateFunctionObject(Struct_ToStringNative, 0, false),
                             VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
    GC_AddToRootContainer(prototype);
    g_PlainStructPrototype = prototype;
    return prototype;
}

namespace {

} // namespace

void Object_DeleteAfterMembers(ZBObjectBase* object, bool keepMap, GCReleaseBatch* batch)
{
    // Reads the object, so it has to precede the delete. Callers pass `this` and must not touch a
    // member afterwards.
    object->ThreadFreeMembers(keepMap, batch);
    delete object;
}

void Object_FreeAndDelete(ZBObjectBase* object, bool keepMap)
{
    // Virtual: a CWeakRef also leaves its own target's list here. The ThreadFree overrides skip
    // this step, so weak links must already be released on the main thread by then.
    object->ReleaseWeakRefs();
    Object_DeleteAfterMembers(object, keepMap, nullptr);
}

// ---- CScriptRef ---------------------------------------------------------------

CScriptRef::CScriptRef(int32_t slotCount, int32_t defaultKind) : ZBObjectBase(slotCount, defaultKind)
{
    // The class gives m_scope and m_boundSelf no initializer, yet Mark reads both, so they are set
    // before the object is registered.
    Value_InitUnset(&m_scope);
    m_scope.flags = 0;
    Value_InitUnset(&m_boundSelf);
    m_boundSelf.flags = 0;
    m_prototype = Method_GetPrototype();
    RegisterAs(OBJECT_KIND_SCRIPTREF);
}

bool CScriptRef::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    GC_MarkValue(&m_scope, this);
    GC_MarkValue(&m_boundSelf, this);
    if (m_staticObject != nullptr) GC_PushGrey(m_staticObject, false, this);
    return true;
}

void CScriptRef::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void CScriptRef::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// ---- GCArrayThing ---------------------------------------------------------------

GCArrayThing::GCArrayThing() : ZBObjectBase(0, int32_t(VALUE_UNSET))
{
    m_array = static_cast<RefArray*>(MemoryManager_Alloc(sizeof(RefArray), __FILE__, __LINE__, true));
    RegisterAs(OBJECT_KIND_ARRAY);
}

// ReleaseElements reads the items buffer, so the buffer is freed after it and the record last.
// After a batched ThreadFree the length is already 0 and just the two allocations remain to be
// freed.
GCArrayThing::~GCArrayThing()
{
    if (m_array == nullptr) return;
    ReleaseElements();
    MemoryManager_Free(m_array->items);
    m_array->items = nullptr;
    MemoryManager_Free(m_array);
    m_array = nullptr;
}

bool GCArrayThing::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < RefArray_GetLength(m_array); ++i) GC_MarkValue(RefArray_GetItem(m_array, i), this);
    return true;
}

void GCArrayThing::ReleaseElements()
{
    for (int32_t i = 0; i < m_array->length; ++i) {
        RValue* element = &m_array->items[i];
        // Kinds that own nothing are simply overwritten. Resetting each slot leaves no released
        // pointer behind in the buffer, which is kept for reuse.
        if (Value_IsOwningKind(Value_Kind(element))) Value_FreeOwned(element);
        element->payload = 0;
        element->kind = VALUE_UNDEFINED;
    }
    m_array->length = 0;
}

// The elements are released by the destructor, which the delete in Object_DeleteAfterMembers runs.
void GCArrayThing::Free(bool keepMap) { Object_DeleteAfterMembers(this, keepMap, nullptr); }

// With a batch, strings and arrays are queued and other elements are handled at once. For ["a", 5,
// [1]], slots 0 and 2 are pushed, slot 1 becomes undefined, and the holder itself joins
// batch->arrays instead of being deleted.
void GCArrayThing::ThreadFree(bool keepMap, GCReleaseBatch* batch)
{
    ThreadFreeMembers(keepMap, batch);
    for (int32_t i = 0; i < m_array->length; ++i) {
        RValue* element = &m_array->items[i];
        const uint32_t kind = Value_Kind(element);
        // The element lives in the buffer, which stays until the main thread
        // has released what is queued: the holder is deleted a batch later.
        if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
            DecrefList_Push(batch, element, 0);
            // Skips the reset below, which would wipe the payload before the queued release has
            // read it.
            continue;
        }
        if (Value_IsOwningKind(kind)) Value_FreeOwned(element);
        element->payload = 0;
        element->kind = VALUE_UNDEFINED;
    }
    // Keeps the destructor's ReleaseElements from releasing the queued elements a second time.
    m_array->length = 0;
    if (batch == nullptr) {
        delete this;
        return;
    }
    Array_GrowByDoubling(batch->arrays, batch->arrayCount, batch->arrayCapacity);
    batch->arrays[batch->arrayCount++] = this;
}

// ---- CWeakRef -----------------------------------------------------------------------

CWeakRef::CWeakRef() : ZBObjectBase(0, int32_t(VALUE_UNSET))
{
    RegisterAs(OBJECT_KIND_WEAKREF);
    RValue self;
    Value_InitObject(&self, this);
    Struct_MakePlain(&self);
    // Must follow Struct_MakePlain, which sets the class to "Object".
    m_class = "WeakRef";
    // A getter rather than a stored value, so each read of "ref" sees the current m_target.
    ZBObjectBase* property = Property_Create(this, WeakRef_RefGetter, nullptr);
    SetMemberObject("ref", property, 0);
}

void CWeakRef::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void CWeakRef::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// Handles just the leaving side: the entry in the new target's list is not made here. Null
// detaches the reference, and setting the same target again keeps its existing entry.
void CWeakRef::SetTarget(ZBObjectBase* target)
{
    if (m_target != nullptr && m_target != target) m_target->RemoveWeakRef(this);
    m_target = target;
}

void CWeakRef::ReleaseWeakRefs()
{
    // First this object as a reference, then, in the base call, as a possible target of others.
    // Without the removal the target would keep a pointer to a deleted CWeakRef.
    if (m_target != nullptr) {
        m_target->RemoveWeakRef(this);
        m_target = nullptr;
    }
    ZBObjectBase::ReleaseWeakRefs();
}

// ---- GCObjectContainer -----------------------------------------------------------------

GCObjectContainer::GCObjectContainer() : ZBObjectBase(0, int32_t(VALUE_UNSET))
{
    m_objects = new PointerSet(kContainerCapacity);
    RegisterAs(OBJECT_KIND_CONTAINER);
}

GCObjectContainer::~GCObjectContainer()
{
    // Frees the set alone; the objects in it belong to the collector.
    delete m_objects;
    m_objects = nullptr;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    PointerSet::Element* entries = m_objects->Entries();
    // Used entries can sit in any slot of the hash table, so the walk covers its capacity, not its
    // element count.
    for (int32_t i = 0; i < m_objects->Capacity(); ++i)
        if (entries[i].IsUsed()) GC_PushGrey(entries[i].value, false, this);
    return true;
}

void GCObjectContainer::Free(bool keepMap) { Object_DeleteAfterMembers(this, keepMap, nullptr); }

void GCObjectContainer::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// ---- plain structs and weak references ----------------------------------------------------

void Struct_MakePlain(RValue* value)
{
    ZBObjectBase* object = value->obj;
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_class = "Object";
    Object_SetDefaultCallbacks(object);
    object->m_prototype = Struct_GetPlainPrototype();
    // The object now holds a new reference, which the collector has to be told about after the
    // store.
    GC_WriteBarrier(object, object->m_prototype);
}

void WeakRef_RefGetter(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    // argc is tested first, so args is not read when there are none. With a real index the error
    // is raised and result stays as it was.
    const bool wholeValue = argc < 1 || int32_t(args[0].i64) == ARRAY_INDEX_NONE;
    if (!wholeValue) {
        RaiseScriptError("trying to index a property which is not an array");
        return;
    }
    const ZBObjectBase* store = reinterpret_cast<const ZBObjectBase*>(self);
    // The kind is checked before the cast; a null self or another kind of object reads as
    // undefined.
    ZBObjectBase* target =
        store != nullptr && store->m_kind == OBJECT_KIND_WEAKREF ? static_cast<const CWeakRef*>(store)->m_target : nullptr;
    Value_Free(&result);
    result.flags = 0;
    if (target != nullptr) {
        result.obj = target;
        result.kind = VALUE_OBJECT;
    } else {
        result.payload = 0;
        result.kind = VALUE_UNDEFINED;
    }
}

// ---- callable test ----------------------------------------------------------------------------

bool Value_IsFunction(const RValue* value)
{
    // An object is decided here and never reaches the numeric test below.
    if (value->kind == VALUE_OBJECT) return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SCRIPTREF;
    const uint32_t kind = Value_Kind(value);
    if (kind == VALUE_REF) {
        if (Value_RefType(value) != REFTYPE_SCRIPT) return false;
    } else if (!Value_IsNumericKind(kind)) {
        return false;
    }
    const int32_t id = Value_ToInt32(value);
    // Each range subtracts its own base: kScriptIdBase + 3 looks up script 3. Extension numbers
    // start at 1, so kExtensionIdBase itself fails the last test.
    return (id >= 0 && id < g_BuiltinFunctionCount) ||
           (id >= kScriptIdBase && Script_GetByIndex(id - kScriptIdBase) != nullptr) ||
           (id >= kExtensionIdBase + 1 && Extension_GetFunctionName(id - kExtensionIdBase) != nullptr);
}

// Frees nothing: existing structs keep their m_prototype, and the next Struct_GetPlainPrototype
// call builds and roots a new one.
void Struct_ForgetPrototype() { g_PlainStructPrototype = nullptr; }
