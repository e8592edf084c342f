// The named-property protocol of script objects and the JS-style
// conversions (ToPrimitive, ToNumber, ToString).
//
// A member's flags word holds its attributes (enumerable 1, configurable 2,
// writable 4); an unset member (kind 0xFFFFFF) is an absent property. A
// lookup on an object uses the first get-own-property callback found from
// that object up its prototype chain. Conversions answer a status: 0 done,
// 1 failed, 2 a script exception is pending and the caller stops at once.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class ZBObjectBase;
struct json_object;

enum : int32_t {
    JS_STATUS_DONE = 0,
    JS_STATUS_FAILED = 1,
    JS_STATUS_EXCEPTION = 2,
};

// ToPrimitive hints: 1 is string; 0, 7 and 10 are numeric; any other hint
// is numeric except for "Date" objects, which take the string order.
enum : int32_t {
    JS_HINT_NUMBER = 0,
    JS_HINT_STRING = 1,
};

// Members under this slot are skipped by text and JSON output.
inline constexpr int32_t SLOT_RESERVED_HIDDEN = 99999;

// out = the property found on the object or its prototypes (unset: none).
void JS_GetProperty(ZBObjectBase* object, RValue* out, const char* name);
// As JS_GetProperty, with an accessor read through its getter (undefined
// for an accessor without one).
void JS_GetValue(ZBObjectBase* object, RValue* out, const char* name);
// Element of an array-class object, else the member named by the key's text.
bool JS_GetIndexed(const RValue* object, const RValue* key, RValue* out);
bool Object_HasProperty(ZBObjectBase* object, const char* name);
bool Object_CanPut(ZBObjectBase* object, const char* name);
// Runtime error "NoMessage" when the property cannot be put and throwOnReject.
void Object_Put(ZBObjectBase* object, const RValue* value, const char* name, bool throwOnReject);

void JS_CallGetter(ZBObjectBase* object, RValue* out, const RValue* accessor);
void JS_CallSetter(ZBObjectBase* object, const RValue* value, const RValue* accessor);

// out = a struct of class "Arguments" over the arguments; "callee" unless strict.
void JS_CreateArgumentsObject(RValue* out, ZBObjectBase* callee, int32_t argc, const RValue* args, bool strict);

int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint);
int32_t JS_OrdinaryToPrimitive(RValue* out, ZBObjectBase* object, int32_t hint);
// out is written only for the kinds the conversion knows (see the source).
int32_t JS_ToNumber(RValue* out, const RValue* value, bool preferInt64);
int32_t JS_ToString(RValue* out, const RValue* value);
bool JS_IsCallable(const RValue* value);
// The shortest text that reads back as the same double, in the layout of
// script numbers: "NaN", "Infinity", "-Infinity", "0" for either zero,
// plain decimals, and "1e21" / "1.5e-07" style exponents (at least two
// exponent digits) when the point would sit more than five places beyond
// the digits or four or more places before them. Answers the length.
int32_t JS_NumberToText(double value, char* out, int32_t size);

// The walk behind struct JSON: a json-c object of the set members, each
// value turned into JSON by `encode` with the member's name.
using JsonMemberEncoder = json_object* (*)(const char* name, const RValue* value);
json_object* Struct_ToJsonObject(ZBObjectBase* object, JsonMemberEncoder encode);

// Array-class objects and arguments objects keep their elements in the
// element object at member slot 1.
bool Object_IsArrayClass(const ZBObjectBase* object);
