// The argument readers of script built-ins, and the script warning channel.
//
// Every reader takes the built-in's flat argument array and the 0-based
// argument index n, accepts a fixed set of kinds and converts them; any other
// kind raises a message naming the running built-in (g_CurrentBuiltin), the
// argument and the typeof text of what was passed. Messages of the form
// "%s argument %d" print n + 1; the "%s :: argument %d" messages of
// Arg_GetArray and Arg_GetMethod print n. When the error reporter returns
// (off the main thread), a reader returns its fallback and the built-in goes
// on with it. Texts made from non-strings live in the nursery until the end
// of the frame.
#pragma once

#include <cstdint>

#include "code/Code_Conversions.h"
#include "code/Code_Value.h"

struct BuiltinFunctionEntry;

// Turns every warning into a runtime error (debug_event "ErrorOnWarning").
extern bool g_ErrorOnWarning;

// The entry's name, or "Unknown Function" without one.
const char* Builtin_GetName(const BuiltinFunctionEntry* entry);

// The readers of every kind; the inline forms below read a real in place,
// as nearly every argument is one.
double Arg_ReadReal(const RValue* args, int32_t n);
// The same reader over one value passed as argument n, for the direct forms
// whose arguments are pointers rather than one array.
double Arg_ReadRealValue(const RValue* value, int32_t n);
float Arg_ReadFloat(const RValue* args, int32_t n);
int32_t Arg_ReadInt32(const RValue* args, int32_t n);
inline double Arg_GetReal(const RValue* args, int32_t n) { return Value_Kind(&args[n]) == VALUE_REAL ? args[n].real : Arg_ReadReal(args, n); }
inline float Arg_GetFloat(const RValue* args, int32_t n) { return Value_Kind(&args[n]) == VALUE_REAL ? float(args[n].real) : Arg_ReadFloat(args, n); }
inline int32_t Arg_GetInt32(const RValue* args, int32_t n)
{
    return Value_Kind(&args[n]) == VALUE_REAL ? Real_TruncInt32(args[n].real) : Arg_ReadInt32(args, n);
}
uint32_t Arg_ReadUInt32(const RValue* args, int32_t n);
// A real from 0 up to 2^32 truncates to its word whichever conversion the
// reader would pick; every other value takes the reader.
inline uint32_t Arg_GetUInt32(const RValue* args, int32_t n)
{
    const RValue* v = &args[n];
    if (Value_Kind(v) == VALUE_REAL && v->real >= 0 && v->real < 4294967296.0) return uint32_t(v->real);
    return Arg_ReadUInt32(args, n);
}
int64_t Arg_GetInt64(const RValue* args, int32_t n);
bool Arg_GetBool(const RValue* args, int32_t n);
// The text of a string, else the text form of the value (in the nursery).
const char* Arg_GetString(const RValue* args, int32_t n);
void* Arg_GetPointer(const RValue* args, int32_t n);
// -1 for a refused kind.
int64_t Arg_GetPointerOrNumber(const RValue* args, int32_t n);
// A struct: an object value whose object is not an instance.
bool Value_IsStruct(const RValue* v);
ZBObjectBase* Arg_GetStruct(const RValue* args, int32_t n);
// Raises "%s argument %d incorrect type (%s) expecting a <what>" for
// argument n: the running built-in, n + 1 and the typeof text of the value.
void Arg_RaiseIncorrectType(const RValue* args, int32_t n, const char* expecting);
// With `mutableArray`, an immutable array is refused.
RefArray* Arg_GetArray(const RValue* args, int32_t n, bool mutableArray);
// A method value, or a number or script reference naming a function, made
// into a method value in the nursery. Null when refused.
const RValue* Arg_GetMethod(const RValue* args, int32_t n, CInstance* self, CInstance* other);

// The index an argument names as an engine object of `refType`: a ref of
// that type gives its payload (index in the low 32 bits); a ref of another
// type, undefined and objects give -1 (and an error unless silent); every
// other kind is read as an int32, so a plain number is an index.
int64_t Arg_ReadRefIndex(const RValue* args, int32_t n, int32_t refType, bool silent);
// Inline for a ref of the type asked for, which most calls pass, and for
// a plain real.
inline int64_t Arg_GetRefIndex(const RValue* args, int32_t n, int32_t refType, bool silent)
{
    const RValue* v = &args[n];
    if (Value_Kind(v) == VALUE_REF && Value_RefType(v) == refType) return int64_t(v->payload);
    if (Value_Kind(v) == VALUE_REAL) return Real_TruncInt32(v->real);
    return Arg_ReadRefIndex(args, n, refType, silent);
}
// The index, checked against 0 <= index < max and, with a table, a non-null
// slot unless noCheck.
// Inline, the message out of line: buffer readers call it once a value.
void Arg_RaiseInvalidRef(int32_t n, int32_t refType, int32_t index, int32_t max);
inline int32_t Arg_GetRef(const RValue* args, int32_t n, int32_t refType, int32_t max, void* const* table, bool noCheck, bool silent)
{
    const int32_t index = int32_t(uint32_t(Arg_GetRefIndex(args, n, refType, silent)));
    if (!noCheck && (index < 0 || index >= max || (table != nullptr && table[index] == nullptr))) Arg_RaiseInvalidRef(n, refType, index, max);
    return index;
}
using RefValidityCheck = bool (*)(int32_t index);
// The index, checked by `isValid` unless noCheck or without a check.
int32_t Arg_GetRefChecked(const RValue* args, int32_t n, int32_t refType, RefValidityCheck isValid, bool noCheck, bool silent);

// "%s() must be called in an instance context" unless self is an instance.
void Builtin_CheckInstanceContext(CInstance* self);

// result (released first) = the real.
void Result_SetReal(RValue& result, double value);
// result (released first) = the bool.
void Result_SetBool(RValue& result, bool value);
// result (released first) = the 32-bit integer value.
void Result_SetInt32(RValue& result, int32_t value);
// result (released first) = the pointer value.
void Result_SetPointer(RValue& result, void* pointer);

// A printf-style warning: raised as an error with g_ErrorOnWarning, else
// printed as "Warning! - %s(%d) : %s\n" with the innermost script frame.
void RaiseScriptWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A runtime error whose text is used as it is, never as a format.
void RaiseScriptErrorText(const char* text);
