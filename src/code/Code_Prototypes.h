// The shared prototypes, function objects and property objects that the
// object kinds stand on, and the default named-property callbacks.
//
// Each shared prototype is made once, on first use, kept in the root
// container and reused for the rest of the game.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class ZBObjectBase;
class CScriptRef;

// The member capacity of new structs (from the variable chunk's header).
extern int32_t g_StructMemberCapacity;

// out = object value holding a new plain object (kind 0).
void Value_NewStruct(RValue* out);
// out = a new struct: class "struct", the struct prototype, extensible, the
// default own-property getter.
void Struct_New(RValue* out);
// A new static object of a function (class "[[Method]]", the struct
// prototype), kept in the root container.
ZBObjectBase* Method_NewStaticObject();
// A new shared prototype: an extensible struct of kind 29 without prototype
// and with the default own-property getter.
ZBObjectBase* Prototype_New(const char* className);
// A shared prototype that lives for the whole game: held in the root
// container, since the objects that link to it may all go (between a game's
// end and a restart none does), and stored in *cache, which the collector's
// release of its globals empties, so the next game makes its own.
void Prototype_KeepForGame(ZBObjectBase** cache, ZBObjectBase* prototype);
// The struct prototype (class "struct"), made on first use.
ZBObjectBase* Struct_CreatePrototype();
// The method prototype (class "[[Method]]"), made on first use.
ZBObjectBase* Method_GetPrototype();
// A method object over a native routine: class "Function", member "length",
// the prototype-chain instance test, and when constructible a constructor
// callback that makes a new struct.
CScriptRef* JS_CreateFunctionObject(BuiltinHandler function, int32_t length, bool constructible);
// instanceof's default test: is the function's prototype member (slot 0)
// on the value's prototype chain?
int32_t Function_PrototypeChainTest(CScriptRef* function, const RValue* value, CInstance* other, int32_t argc);
// A property object (kind 4): slot 0 the store, 1 the getter, 2 the setter.
ZBObjectBase* Property_Create(ZBObjectBase* store, BuiltinHandler getter, BuiltinHandler setter);

// The default named-property callbacks.
void Object_GetOwnPropertyDefault(ZBObjectBase* object, RValue* out, const char* name);
void Object_DeletePropertyDefault(ZBObjectBase* object, RValue* out, const char* name, bool strict);
// 1 on success; a rejected change answers 2 with throwOnReject, else 0.
int32_t Object_DefineOwnPropertyDefault(ZBObjectBase* object, const char* name, RValue* value, bool throwOnReject);
void Object_SetDefaultCallbacks(ZBObjectBase* object);

// The method prototype's toString: "function", then " " and the name.
void Method_ToStringNative(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The struct prototype's toString.
void Struct_ToStringNative(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Game end and restart: forgets the struct and method prototypes, so the
// next game makes them afresh.
void Prototypes_Forget();
