/*
 * Makes the objects that structs and methods stand on: the two shared prototypes, new structs,
 * native function objects and property objects. Struct_New takes its prototype from
 * Struct_CreatePrototype, which on first use builds it with Prototype_New, gives it a toString
 * function object and roots it. Later calls reuse the cached pointer until Prototypes_Forget
 * clears it.
 */
#include "code/Code_Prototypes.h"

#include <cstdio>

#include "code/Code_Error.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "code/Code_Method.h"

int32_t g_StructMemberCapacity = 2;

namespace {

// Member flags of the prototypes' toString: writable and configurable, not
// enumerable.
constexpr uint32_t kHiddenMemberFlags = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

// Null means not made yet. Prototype_AddToString puts the object in the root container, which is
// what keeps it alive behind this plain pointer.
ZBObjectBase* g_StructPrototype = nullptr;
ZBObjectBase* g_MethodPrototype = nullptr;

void Prototype_AddToString(ZBObjectBase* prototype, BuiltinHandler routine)
{
    CScriptRef* function = JS_CreateFunctionObject(routine, 0, false);
    prototype->SetMemberObject("toString", function, kHiddenMemberFlags);
    GC_AddToRootContainer(prototype);
}

// The constructor callback of constructible function objects.
void Struct_NewHandler(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Struct_New writes over its output without releasing it, so whatever result held has to go
    // first.
    Value_Free(&result);
    Struct_New(&result);
}

} // namespace

ZBObjectBase* Prototype_New(const char* className)
{
    RValue made;
    Value_NewStruct(&made);
    ZBObjectBase* prototype = made.obj;
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    prototype->m_class = className;
    prototype->m_kind = OBJECT_KIND_PROTOTYPE;
    prototype->m_getOwnProperty = Object_GetOwnPropertyDefault;
    return prototype;
}

void Value_NewStruct(RValue* out)
{
    out->obj = ObjectBase_Allocate(g_StructMemberCapacity, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    out->flags = 0;
    out->kind = VALUE_OBJECT;
}

ZBObjectBase* Struct_CreatePrototype()
{
    if (g_StructPrototype != nullptr) return g_StructPrototype;
    Variable_FindOrAddSlot("toString");
    Variable_FindOrAddSlot("length");
    g_StructPrototype = Prototype_New("struct");
    Prototype_AddToString(g_StructPrototype, Struct_ToStringNative);
    return g_StructPrototype;
}

ZBObjectBase* Method_GetPrototype()
{
    if (g_MethodPrototype != nullptr) return g_MethodPrototype;
    // Kept before its toString is made: that function object's own
    // prototype is this one.
    g_MethodPrototype = Prototype_New("[[Method]]");
    Prototype_AddToString(g_MethodPrototype, Method_ToStringNative);
    return g_MethodPrototype;
}

void Struct_New(RValue* out)
{
    // Fetched before the new struct is allocated, so a first call finishes building the prototype
    // while no half-made struct exists.
    ZBObjectBase* prototype = Struct_CreatePrototype();
    Value_NewStruct(out);
    ZBObjectBase* object = out->obj;
    object->m_class = "struct";
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_getOwnProperty = Object_GetOwnPropertyDefault;
    object->m_prototype = prototype;
    GC_WriteBarrier(object, prototype);
}

ZBObjectBase* Method_NewStaticObject()
{
    RValue made;
    Struct_New(&made);
    made.obj->m_class = "[[Method]]";
    GC_AddToRootContainer(made.obj);
    return made.obj;
}

CScriptRef* JS_CreateFunctionObject(BuiltinHandler function, int32_t length, bool constructible)
{
    CScriptRef* method = new CScriptRef(g_StructMemberCapacity, int32_t(VALUE_UNSET));
    method->m_class = "Function";
    method->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    Object_SetDefaultCallbacks(method);
    method->m_nativeHandler = function;
    method->m_nativeArgc = length;
    method->m_instanceTest = Function_PrototypeChainTest;
    if (constructible) method->m_constructor = Struct_NewHandler;
    method->SetMemberReal("length", double(length), kHiddenMemberFlags);
    return method;
}

// Answers 1 for a match, 0 for none and 2 when the function has no object in slot 0. A value that
// is not an object gives 0 before slot 0 is looked at. The walk starts at the value's prototype,
// so an object does not match merely by being the function's prototype itself.
int32_t Function_PrototypeChainTest(CScriptRef* function, const RValue* value, CInstance*, int32_t)
{
    if (Value_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return 0;
    const RValue* prototype = function->FindSlot(0);
    if (prototype == nullptr || Value_Kind(prototype) != VALUE_OBJECT || prototype->obj == nullptr) return 2;
    for (const ZBObjectBase* o = value->obj->m_prototype; o != nullptr; o = o->m_prototype)
        if (o == prototype->obj) return 1;
    return 0;
}

ZBObjectBase* Property_Create(ZBObjectBase* store, BuiltinHandler getter, BuiltinHandler setter)
{
    ZBObjectBase* property = ObjectBase_Allocate(3, int32_t(VALUE_UNSET), OBJECT_KIND_PROPERTY);
    property->m_class = "Property";
    property->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    property->m_prototype = nullptr;
    Object_SetDefaultCallbacks(property);
    const void* routines[3] = {store, reinterpret_cast<const void*>(getter), reinterpret_cast<const void*>(setter)};
    for (int32_t slot = 0; slot < 3; ++slot) {
        RValue* cell = Object_GetOrAddSlot(property, slot);
        Value_FreeOwned(cell);
        // Clearing the whole payload leaves no stale upper half where pointers are 32 bits wide.
        // The zero flags below mark the pointer as not owned, so Value_FreeOwned will not delete
        // the store.
        cell->payload = 0;
        cell->ptr = const_cast<void*>(routines[slot]);
        cell->flags = 0;
        cell->kind = VALUE_PTR;
    }
    return property;
}

// Answers own members only and leaves out unset when there is none. out is raw storage; the copy
// holds its own reference, which the caller has to free, and carries the member's flags, so the
// attributes travel with the value.
void Object_GetOwnPropertyDefault(ZBObjectBase* object, RValue* out, const char* name)
{
    Value_InitUnset(out);
    out->flags = 0;
    if (object->m_members == nullptr) return;
    if (const RValue* member = object->FindSlot(Variable_FindOrAddSlot(name))) Value_CopyConstruct(out, member);
}

void Object_SetDefaultCallbacks(ZBObjectBase* object)
{
    object->m_getOwnProperty = Object_GetOwnPropertyDefault;
    object->m_deleteProperty = Object_DeletePropertyDefault;
    object->m_defineOwnProperty = Object_DefineOwnPropertyDefault;
}

void Method_ToStringNative(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    const ZBObjectBase* object = AsObject(self);
    const char* name = nullptr;
    if (object != nullptr && object->m_kind == OBJECT_KIND_SCRIPTREF) name = static_cast<const CScriptRef*>(object)->m_name;
    if (name == nullptr) {
        Value_SetStringCopy(&result, "function");
        return;
    }
    char text[256];
    // The nine characters of "function " and the terminator leave room for 246 bytes of name; a
    // longer name is cut.
    std::snprintf(text, sizeof text, "function %s", name);
    Value_SetStringCopy(&result, text);
}

// Drops the cached pointers and frees no prototype itself. Structs already made keep their link to
// the old prototype, while the next Struct_New builds another.
void Prototypes_Forget()
{
    Method_ForgetUnboundCache();
    g_StructPrototype = nullptr;
    g_MethodPrototype = nullptr;
}
