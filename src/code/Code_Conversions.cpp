/*
 * Turns a tagged script value into a C++ number, truth value, address or hash key by switching on
 * its kind. Strings go through the number-text parsers, reals through the range-checked
 * truncations, and objects through Value_GetInstanceId. The one piece of shared state is the id
 * reader: until Instance_SetIdReader has run, an instance converted to a number raises the
 * incorrect-type error, like a struct or a method. Because the error reporter can return, a return
 * statement follows the raising cases too.
 */
#include "code/Code_Conversions.h"

#include <cmath>
#include <cstdlib>

#include "base/Checksum.h"
#include "code/Code_Error.h"
#include "code/ObjectKinds.h"

namespace {

InstanceIdReader g_InstanceIdReader = nullptr;

// A string value's text, or null when it has no record or no text.
const char* StringTextOrNull(const RValue* v) { return v->str != nullptr ? v->str->text : nullptr; }

// Hands the parse result back so that callers still learn of a failure when the reporter returns.
// The script's text travels as an argument, not as the format, so a percent sign in it is printed
// as it stands.
bool RaiseUnlessParsed(bool parsed, const char* format, const char* text)
{
    if (!parsed) RaiseScriptError(format, text);
    return parsed;
}

} // namespace

void Instance_SetIdReader(InstanceIdReader reader) { g_InstanceIdReader = reader; }

bool Value_GetInstanceId(const RValue* v, int32_t* id)
{
    // The kind is tested before obj is read, since the payload means an object only under that
    // kind. On false, *id is left unwritten: callers pass an uninitialised variable and may read
    // it only after true.
    if (Value_Kind(v) != VALUE_OBJECT || v->obj == nullptr || v->obj->m_kind != OBJECT_KIND_INSTANCE || g_InstanceIdReader == nullptr)
        return false;
    *id = g_InstanceIdReader(v->obj);
    return true;
}

int64_t Real_TruncInt64(double d)
{
    if (std::isnan(d)) return 0;
    // The bound is 2^63, because INT64_MAX itself has no exact double; casting 2^63 would already
    // overflow. The lower test is strict since -2^63 is exact and fits.
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return int64_t(d);
}

// The parse runs whatever raise says; raise decides only whether a failure is reported. With it
// false, the caller must test the result before trusting *out.
bool String_ToReal(const char* text, double* out, bool raise)
{
    const bool ok = String_ParseNumber(text, out);
    return raise ? RaiseUnlessParsed(ok, "unable to convert string \"%s\" to float", text) : ok;
}

bool String_ToInt64(const char* text, int64_t* out, bool raise)
{
    const bool ok = String_ParseInt64(text, out);
    return raise ? RaiseUnlessParsed(ok, "unable to convert string \"%s\" to int64", text) : ok;
}

bool String_ToBool(const char* text, bool* out, bool raise)
{
    const bool ok = String_ParseBool(text, out);
    return raise ? RaiseUnlessParsed(ok, "unable to convert string \"%s\" to bool", text) : ok;
}

double Value_ToReal(const RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real;
    case VALUE_INT32:
    case VALUE_REF: return double(Value_Low32(v));
    // Doubles hold whole numbers exactly only up to 2^53, so a larger one may round:
    // 9007199254740993 becomes 9007199254740992.
    case VALUE_INT64: return double(v->i64);
    case VALUE_STRING: {
        const char* text = StringTextOrNull(v);
        double d = 0;
        // A string without text skips the parser and gives the initial 0 with no error, whereas an
        // empty text is still parsed.
        if (text != nullptr) RaiseUnlessParsed(String_ParseNumber(text, &d), "unable to convert string \"%s\" to number", text);
        return d;
    }
    case VALUE_UNSET: RaiseScriptError("REAL argument is unset"); return 0;
    case VALUE_OBJECT: {
        int32_t id;
        if (Value_GetInstanceId(v, &id)) return double(id);
        break;
    }
    default: break;
    }
    RaiseScriptError("REAL argument incorrect type %s", Value_KindName(v));
    return 0;
}

int32_t Value_ToInt32(const RValue* v)
{
    const uint32_t kind = Value_Kind(v);
    switch (kind) {
    case VALUE_REAL:
    // A real beyond the range becomes INT32_MIN, so 3000000000.0 gives -2147483648. The integer
    // kinds below go through Value_Low32 with no range check here.
    case VALUE_BOOL: return Real_TruncInt32(v->real);
    case VALUE_INT32:
    case VALUE_REF:
    case VALUE_INT64:
    case VALUE_PTR: return Value_Low32(v);
    case VALUE_STRING: {
        const char* text = StringTextOrNull(v);
        int32_t n = 0;
        if (text != nullptr) RaiseUnlessParsed(String_ParseInt32(text, &n), "unable to convert string \"%s\" to integer", text);
        return n;
    }
    case VALUE_ARRAY: RaiseScriptError("I32 argument is array"); return 0;
    case VALUE_UNDEFINED: RaiseScriptError("I32 argument is undefined"); return 0;
    case VALUE_UNSET: RaiseScriptError("I32 argument is unset"); return 0;
    case VALUE_OBJECT: {
        int32_t id;
        if (Value_GetInstanceId(v, &id)) return id;
        break;
    }
    default: break;
    }
    RaiseScriptError("I32 argument incorrect type %d", int(kind));
    return 0;
}

int64_t Value_ToInt64(const RValue* v)
{
    const uint32_t kind = Value_Kind(v);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_TruncInt64(v->real);
    case VALUE_INT32:
    case VALUE_REF: return int64_t(Value_Low32(v));
    case VALUE_INT64:
    case VALUE_PTR: return v->i64;
    case VALUE_STRING: {
        const char* text = StringTextOrNull(v);
        int64_t n = 0;
        if (text != nullptr) RaiseUnlessParsed(String_ParseInt64(text, &n), "unable to convert string \"%s\" to int64", text);
        return n;
    }
    case VALUE_ARRAY: RaiseScriptError("INT64 argument is array"); return 0;
    case VALUE_UNDEFINED: RaiseScriptError("I64 argument is undefined"); return 0;
    case VALUE_UNSET: RaiseScriptError("I64 argument is unset"); return 0;
    case VALUE_OBJECT: {
        int32_t id;
        if (Value_GetInstanceId(v, &id)) return id;
        break;
    }
    default: break;
    }
    RaiseScriptError("I64 argument incorrect type %d", int(kind));
    return 0;
}

// Undefined is simply false here, where the numeric conversions raise an error for it.
bool Value_ToBool(const RValue* v)
{
    const uint32_t kind = Value_Kind(v);
    switch (kind) {
    case VALUE_REAL:
    // The threshold is one half, not zero: 0.5 is false and 0.51 true. Negative reals and NaN are
    // false as well, and so are negative integers below.
    case VALUE_BOOL: return v->real > 0.5;
    case VALUE_INT32:
    case VALUE_REF: return Value_Low32(v) > 0;
    case VALUE_INT64: return v->i64 > 0;
    case VALUE_PTR:
    // Only the pointer counts, so any non-null object is true and no instance id is read.
    case VALUE_OBJECT: return v->ptr != nullptr;
    case VALUE_UNDEFINED: return false;
    case VALUE_STRING: {
        const char* text = StringTextOrNull(v);
        bool b = false;
        if (text != nullptr) RaiseUnlessParsed(String_ParseBool(text, &b), "unable to convert string \"%s\" to bool", text);
        return b;
    }
    case VALUE_ARRAY: RaiseScriptError("bool argument is array"); return false;
    case VALUE_UNSET: RaiseScriptError("bool argument is unset"); return false;
    default: break;
    }
    RaiseScriptError("bool argument incorrect type %d", int(kind));
    return false;
}

intptr_t Value_ToPointer(const RValue* v)
{
    const uint32_t kind = Value_Kind(v);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: return intptr_t(Real_TruncInt64(v->real));
    case VALUE_STRING: {
        const char* text = StringTextOrNull(v);
        // Text is read as hexadecimal, so "10" gives 16. strtoll stops at the first character that
        // is no hex digit and reports nothing: "12xy" gives 18 and "xyz" gives 0.
        return text != nullptr ? intptr_t(std::strtoll(text, nullptr, 16)) : 0;
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64: return intptr_t(v->i64);
    case VALUE_INT32:
    case VALUE_REF: return intptr_t(Value_Low32(v));
    case VALUE_UNDEFINED: RaiseScriptError("PTR argument is undefined"); return 0;
    case VALUE_UNSET: RaiseScriptError("PTR argument is unset"); return 0;
    default: break;
    }
    RaiseScriptError("PTR argument incorrect type %d", int(kind));
    return 0;
}

// Equal keys do not prove equal values: undefined and the int32 1 both give 1. Kinds without their
// own case use their raw payload bits, so the real 1.0 and the int32 1 get different keys.
int64_t Arg_GetHash(const RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_STRING: return v->str != nullptr ? int64_t(CRC32_String(v->str->text)) : 0;
    case VALUE_UNDEFINED: return 1;
    case VALUE_INT32: return v->i32;
    case VALUE_UNSET: RaiseScriptError("HASH argument is unset"); break;
    default: break;
    }
    return int64_t(v->payload);
}

uint32_t Value_Hash32(const RValue* v)
{
    switch (Value_Kind(v)) {
    // The fraction is dropped and the low 32 bits kept: 3.2 and 3.7 both give 3, and -1.0 gives
    // 4294967295.
    case VALUE_REAL: return uint32_t(Real_TruncInt64(v->real));
    case VALUE_STRING: return v->str != nullptr ? CRC32_String(v->str->text) : 0;
    // Keyed by the address of the element storage, not by the contents: two arrays with equal
    // elements normally differ, and an array's key changes if its storage moves.
    case VALUE_ARRAY: return v->arr != nullptr ? uint32_t(reinterpret_cast<uintptr_t>(v->arr->items)) : 0;
    case VALUE_UNDEFINED: return 1;
    case VALUE_UNSET: RaiseScriptError("HASH argument is unset"); break;
    default: break;
    }
    return uint32_t(v->payload);
}
