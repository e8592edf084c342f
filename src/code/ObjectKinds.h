// The object kinds of the runtime foundation: method values, array holders,
// weak references and object containers; plain structs; the callable test.
//
// Invariants:
//   - a weak reference never keeps its target alive: the target pointer is
//     not traced, and it is cleared (on the main thread) before the target's
//     members are released;
//   - every target lists in its weak-reference array exactly the CWeakRef
//     objects whose target it is;
//   - an array holder owns exactly one RefArray, freed with the holder.
#pragma once

#include <cstdint>

#include "code/GC.h"
#include "code/ObjectBase.h"

class CScript;

// The Free and ThreadFree of kinds that the collector deletes once their
// members are released (on the main thread the weak references go first).
void Object_DeleteAfterMembers(ZBObjectBase* object, bool keepMap, GCReleaseBatch* batch);
void Object_FreeAndDelete(ZBObjectBase* object, bool keepMap);

class CScriptRef;

// instanceof's test of a function object: 0 no, 1 yes, 2 the function's
// prototype member is not an object.
using InstanceTestCallback = int32_t (*)(CScriptRef* function, const RValue* value, CInstance* other, int32_t argc);

// A method value. The call fields are filled by the method and function
// object code; the collector traces the scope and bound-self values and the
// static object. At most one of script, native handler and compiled function
// is set; a method with none of them and an extension index >= 0 names an
// extension function. The object flag OBJECT_FLAG_CONSTRUCTOR marks a
// constructor.
class CScriptRef : public ZBObjectBase {
public:
    CScriptRef(int32_t slotCount, int32_t defaultKind);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    CScript* m_script = nullptr;
    BuiltinHandler m_nativeHandler = nullptr;
    int32_t m_nativeArgc = -1; // the arguments the native handler takes, -1 for any
    CompiledScriptFunction m_compiledFunction = nullptr;
    RValue m_scope;
    RValue m_boundSelf;
    ZBObjectBase* m_staticObject = nullptr;
    InstanceTestCallback m_instanceTest = nullptr;
    // "@@new@@" calls it in the built-in form with self = the function object.
    BuiltinHandler m_constructor = nullptr;
    const char* m_name = nullptr;
    int32_t m_extensionIndex = -1;
};

// The holder of one array record.
class GCArrayThing : public ZBObjectBase {
public:
    GCArrayThing();
    ~GCArrayThing() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;
    // Releases every element and leaves the array empty, the record kept.
    void ReleaseElements();

    RefArray* m_array;
};

class CWeakRef : public ZBObjectBase {
public:
    CWeakRef();
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;
    void ReleaseWeakRefs() override;
    // Leaves the old target's weak-reference array when the target changes.
    void SetTarget(ZBObjectBase* target);

    ZBObjectBase* m_target = nullptr; // not traced
};

// Keeps every object of its set alive.
class GCObjectContainer : public ZBObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    PointerSet* m_objects;
};

// Makes a new object a plain struct: class "Object", the default property
// callbacks, the shared plain-struct prototype.
void Struct_MakePlain(RValue* value);

// The "ref" property's getter: the target, or undefined once it is gone.
void WeakRef_RefGetter(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The collector's view of an array record.
inline RValue* RefArray_GetItem(RefArray* record, int32_t i) { return &record->items[i]; }
inline int32_t RefArray_GetLength(const RefArray* record) { return record->length; }

// True for a method value and for a number or script reference naming an
// existing built-in, script or extension function.
bool Value_IsFunction(const RValue* value);

// The shared plain-struct prototype (class "___struct___"), made on first use.
ZBObjectBase* Struct_GetPlainPrototype();
// Game end: the plain-struct prototype is forgotten with the other globals
// (the collection that follows frees it).
void Struct_ForgetPrototype();
