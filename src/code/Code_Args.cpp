/*
 * Turns the script values handed to a built-in into C++ values, and raises script errors that
 * carry the current built-in's name when a kind does not fit. The number readers share ReadNumber,
 * each giving it a small function that maps the kinds it accepts, while the other readers test the
 * kind themselves. After raising an error, the readers still have a plain fallback to return, such
 * as 0, null or -1. Texts and methods made during a read are placed in the nursery. The Result
 * functions work the other way, releasing what a result slot holds before they fill it.
 */
#include "code/Code_Args.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Nursery.h"
#include "code/Code_Property.h"
#include "code/Code_ValueText.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

// When set, RaiseScriptWarning raises its text as a script error instead of printing it.
bool g_ErrorOnWarning = false;

namespace {

// Room for a warning with its terminator; vsnprintf cuts longer texts to 1023 characters.
constexpr size_t kWarningTextSize = 1024;

const char* CurrentName() { return Builtin_GetName(g_CurrentBuiltin); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A missing string object or text reads as "", so callers can look at the first character without
// a null test.
const char* StringText(const RValue* v) { return v->str != nullptr && v->str->text != nullptr ? v->str->text : ""; }

// A string the number readers accept: its first character is a digit.
bool StartsWithDigit(const RValue* v) { return Value_Kind(v) == VALUE_STRING && IsDigit(StringText(v)[0]); }

// Does not release an old content, so it suits fresh values only.
void InitReal(RValue* v, double d)
{
    v->real = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

// n counts from 0, the message from 1: n = 0 is reported as argument 1.
void RaiseIncorrectTypeOf(const RValue* value, int32_t n, const char* expecting)
{
    RaiseScriptError("%s argument %d incorrect type (%s) expecting a %s", CurrentName(), n + 1, Value_KindName(value), expecting);
}

// Reads the value passed as argument n as a number of type T through
// `read`, which answers false for a refused kind; a digit-leading string is
// converted first and read again. `acceptsString` says which strings the
// reader converts.
template <typename T, typename Read>
T ReadNumber(const RValue* value, int32_t n, bool acceptsString, bool preferInt64, const char* expecting, Read read)
{
    T result{};
    // The value is tried as it stands first, so the conversion costs nothing for kinds the reader
    // already takes. acceptsString must be false for values that are not strings, as it alone
    // decides whether JS_ToNumber is called.
    if (read(value, &result)) return result;
    if (acceptsString) {
        RValue number;
        InitReal(&number, 0);
        JS_ToNumber(&number, value, preferInt64);
        if (read(&number, &result)) return result;
    }
    RaiseIncorrectTypeOf(value, n, expecting);
    return T{};
}

// Lets an instance stand for its id in the float and integer readers; Arg_ReadRealValue does not
// use it and refuses instances.
bool InstanceId(const RValue* v, int32_t* id) { return Value_GetInstanceId(v, id); }

bool IsInstance(const ZBObjectBase* object) { return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE; }

// Copies a text into the nursery.
const char* NurseryCopy(const char* text, int32_t length)
{
    // The text must have its terminator at index length, since length + 1 bytes are copied.
    char* copy = static_cast<char*>(Nursery_Alloc(length + 1));
    std::memcpy(copy, text, size_t(length) + 1);
    return copy;
}

const char* RefTypeNameOf(int32_t refType) { return RefType_GetName(refType); }

} // namespace

// Accepts a null entry, so an error raised outside a built-in can still be worded.
const char* Builtin_GetName(const BuiltinFunctionEntry* entry)
{
    return entry != nullptr && entry->name != nullptr ? entry->name : "Unknown Function";
}

double Arg_ReadReal(const RValue* args, int32_t n) { return Arg_ReadRealValue(&args[n], n); }

// n serves the error message only, which lets a value that is not in an argument array be read
// too.
double Arg_ReadRealValue(const RValue* value, int32_t n)
{
    return ReadNumber<double>(value, n, StartsWithDigit(value), false, "Number (ZBGR)", [](const RValue* v, double* out) {
        switch (Value_Kind(v)) {
        case VALUE_REAL:
        // A bool keeps its value in the real field, so both kinds are read alike.
        case VALUE_BOOL: *out = v->real; return true;
        case VALUE_INT32:
        case VALUE_REF: *out = Value_Low32(v); return true;
        // A double holds integers exactly up to 2 to the power 53; larger ones may be rounded.
        case VALUE_INT64: *out = double(v->i64); return true;
        default: return false;
        }
    });
}

float Arg_ReadFloat(const RValue* args, int32_t n)
{
    const RValue* v = &args[n];
    const char* text = Value_Kind(v) == VALUE_STRING ? StringText(v) : "";
    // Unlike the other number readers, this one also converts a minus sign followed by a digit:
    // "-5" is accepted here and refused by Arg_ReadReal. "-.5" is refused by both, as a digit must
    // follow the sign.
    const bool acceptsString = IsDigit(text[0]) || (text[0] == '-' && IsDigit(text[1]) && std::strlen(text) >= 2);
    return ReadNumber<float>(v, n, acceptsString, false, "Number (DIZI)", [](const RValue* v, float* out) {
        int32_t id;
        switch (Value_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: *out = float(v->real); return true;
        case VALUE_INT32:
        case VALUE_REF: *out = float(Value_Low32(v)); return true;
        case VALUE_INT64: *out = float(v->i64); return true;
        default:
            if (!InstanceId(v, &id)) return false;
            *out = float(id);
            return true;
        }
    });
}

int32_t Arg_ReadInt32(const RValue* args, int32_t n)
{
    return ReadNumber<int32_t>(&args[n], n, StartsWithDigit(&args[n]), false, "Number (ZBGI32)", [](const RValue* v, int32_t* out) {
        switch (Value_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: *out = Real_TruncInt32(v->real); return true;
        case VALUE_INT32:
        case VALUE_INT64:
        // A 64-bit integer is not range-checked, only its low half is kept.
        case VALUE_REF: *out = Value_Low32(v); return true;
        default: return InstanceId(v, out);
        }
    });
}

uint32_t Arg_ReadUInt32(const RValue* args, int32_t n)
{
    return ReadNumber<uint32_t>(&args[n], n, StartsWithDigit(&args[n]), false, "Number (ZBGU32)", [](const RValue* v, uint32_t* out) {
        int32_t id;
        switch (Value_Kind(v)) {
        case VALUE_REAL:
        // Negative reals go through the signed 32-bit form and the others through 64 bits, so that
        // the upper half of the unsigned range survives: -1 gives 4294967295, and 3000000000 stays
        // 3000000000.
        case VALUE_BOOL:
            *out = v->real < 0 ? uint32_t(Real_TruncInt32(v->real)) : uint32_t(Real_TruncInt64(v->real));
            return true;
        case VALUE_INT32:
        case VALUE_INT64:
        // Keeps the low 32 bits of the payload: the 64-bit integer 4294967301 gives 5.
        case VALUE_REF: *out = uint32_t(v->payload); return true;
        default:
            if (!InstanceId(v, &id)) return false;
            *out = uint32_t(id);
            return true;
        }
    });
}

int64_t Arg_GetInt64(const RValue* args, int32_t n)
{
    // The one number reader here that passes preferInt64 to the string conversion.
    return ReadNumber<int64_t>(&args[n], n, StartsWithDigit(&args[n]), true, "Number", [](const RValue* v, int64_t* out) {
        int32_t id;
        switch (Value_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: *out = Real_TruncInt64(v->real); return true;
        case VALUE_INT32:
        case VALUE_REF: *out = Value_Low32(v); return true;
        // Taken directly and not through a double, which would lose the low digits of large
        // values.
        case VALUE_INT64: *out = v->i64; return true;
        default:
            if (!InstanceId(v, &id)) return false;
            *out = id;
            return true;
        }
    });
}

bool Arg_GetBool(const RValue* args, int32_t n)
{
    const RValue* v = &args[n];
    switch (Value_Kind(v)) {
    case VALUE_BOOL: return v->real != 0; // a NaN is true
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_REF:
    case VALUE_INT64:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_UNDEFINED: return Value_ToBool(v);
    // Strings and arrays are among the kinds refused here; they are not tested for being empty.
    default: Arg_RaiseIncorrectType(args, n, "Boolean (ZBGB)"); return false;
    }
}

const char* Arg_GetString(const RValue* args, int32_t n)
{
    const RValue* v = &args[n];
    switch (Value_Kind(v)) {
    // The result points into the string value itself, so it must not be freed or kept longer than
    // that string.
    case VALUE_STRING: return StringText(v);
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        int32_t capacity = 16;
        char* buffer = String_AllocBuffer(capacity);
        char* cursor = buffer;
        *cursor = '\0';
        // Takes the addresses of cursor, buffer and capacity because the text may outgrow the
        // first 16 bytes and move. The length and the block to free are therefore taken from the
        // variables afterwards.
        Value_ToText(&cursor, &buffer, &capacity, v);
        // Copied before the work buffer is freed, so the caller gets a text it does not have to
        // release.
        const char* text = NurseryCopy(buffer, int32_t(cursor - buffer));
        MemoryManager_FreePtr(buffer);
        return text;
    }
    default: Arg_RaiseIncorrectType(args, n, "String (ZBGS)"); return String_GetEmpty();
    }
}

void* Arg_GetPointer(const RValue* args, int32_t n)
{
    if (Value_Kind(&args[n]) == VALUE_PTR) return args[n].ptr;
    Arg_RaiseIncorrectType(args, n, "Pointer");
    return nullptr;
}

int64_t Arg_GetPointerOrNumber(const RValue* args, int32_t n)
{
    const RValue* v = &args[n];
    switch (Value_Kind(v)) {
    case VALUE_REAL: return Real_TruncInt64(v->real);
    case VALUE_PTR:
    // A pointer is returned as its bits in the same 64-bit field. Bools and strings are refused,
    // and the fallback -1 cannot be told from a real -1.
    case VALUE_INT64: return v->i64;
    case VALUE_INT32:
    case VALUE_REF: return Value_Low32(v);
    default: Arg_RaiseIncorrectType(args, n, "Number or Pointer"); return -1;
    }
}

void Arg_RaiseIncorrectType(const RValue* args, int32_t n, const char* expecting) { RaiseIncorrectTypeOf(&args[n], n, expecting); }

// Instances are objects too, so the kind of the value is not enough and the object's own kind must
// be looked at.
bool Value_IsStruct(const RValue* v) { return v->kind == VALUE_OBJECT && v->obj != nullptr && !IsInstance(v->obj); }

ZBObjectBase* Arg_GetStruct(const RValue* args, int32_t n)
{
    const RValue* v = &args[n];
    if (Value_IsStruct(v)) return v->obj;
    // An instance gets its own message, as its kind name alone would not tell the script author
    // why an object was refused.
    if (v->kind == VALUE_OBJECT && v->obj != nullptr) {
        RaiseScriptError("%s argument %d cannot be an instance", CurrentName(), n + 1);
        return nullptr;
    }
    RaiseScriptError("%s argument %d incorrect type (%s) needs to be a struct", CurrentName(), n + 1, Value_KindName(v));
    return nullptr;
}

RefArray* Arg_GetArray(const RValue* args, int32_t n, bool mutableArray)
{
    const RValue* v = &args[n];
    if (Value_Kind(v) != VALUE_ARRAY) {
        RaiseScriptError("%s :: argument %d is not an array", CurrentName(), n);
        return nullptr;
    }
    // Only callers that mean to change the array ask for this test; others can be given an
    // immutable one. An array value with a null array passes and returns null without an error.
    if (mutableArray && v->arr != nullptr && (v->arr->flags & REFARRAY_IMMUTABLE) != 0) {
        RaiseScriptError("%s :: argument %d cannot be an immutable array", CurrentName(), n);
        return nullptr;
    }
    return v->arr;
}

const RValue* Arg_GetMethod(const RValue* args, int32_t n, CInstance* self, CInstance* other)
{
    const RValue* v = &args[n];
    const uint32_t kind = Value_Kind(v);
    // A value that already is a method is returned in place, with its own binding; self and other
    // are not used for it.
    if (kind == VALUE_OBJECT && v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_SCRIPTREF) return v;
    const bool namesFunction = Value_IsNumericKind(kind) || (kind == VALUE_REF && Value_RefType(v) == REFTYPE_SCRIPT);
    if (namesFunction && Value_IsFunction(v)) {
        // A function given by number or script reference has no method value yet, so one is made
        // in the nursery with self and other, and the caller does not free it.
        RValue* method = static_cast<RValue*>(Nursery_AllocAligned(int32_t(sizeof(RValue))));
        Method_MakeFromId(method, Value_ToInt32(v), self, other);
        return method;
    }
    RaiseScriptError("%s :: argument %d is neither a method or a function", CurrentName(), n);
    return nullptr;
}

int64_t Arg_ReadRefIndex(const RValue* args, int32_t n, int32_t refType, bool silent)
{
    const RValue* v = &args[n];
    const uint32_t kind = Value_Kind(v);
    if (kind == VALUE_REF) {
        // The whole payload is returned here, not only the index; Arg_GetRefChecked cuts it to the
        // low 32 bits.
        if (Value_RefType(v) == refType) return int64_t(v->payload);
        if (!silent)
            RaiseScriptError("%s argument %d incorrect type (%s) expecting a %s", CurrentName(), n + 1, RefTypeNameOf(Value_RefType(v)),
                             RefTypeNameOf(refType));
        return -1;
    }
    // Refused before the integer reader is reached, so that the message names the reference type
    // expected. Other kinds go on as plain numbers, so an old-style numeric index still works;
    // silent is not passed on to that reader.
    if (kind == VALUE_UNDEFINED || kind == VALUE_OBJECT) {
        if (!silent) Arg_RaiseIncorrectType(args, n, RefTypeNameOf(refType));
        return -1;
    }
    return Arg_GetInt32(args, n);
}

void Arg_RaiseInvalidRef(int32_t n, int32_t refType, int32_t index, int32_t max)
{
    RaiseScriptError("%s argument %d invalid reference to (%s) - requested %d max is %d", CurrentName(), n + 1, RefTypeNameOf(refType), index, max);
}

int32_t Arg_GetRefChecked(const RValue* args, int32_t n, int32_t refType, RefValidityCheck isValid, bool noCheck, bool silent)
{
    const int32_t index = int32_t(uint32_t(Arg_GetRefIndex(args, n, refType, silent)));
    // silent covers only the reading of the index; a failed check raises regardless. noCheck or a
    // null isValid skips the check.
    if (!noCheck && isValid != nullptr && !isValid(index))
        RaiseScriptError("%s argument %d invalid reference to (%s) - requested %d", CurrentName(), n + 1, RefTypeNameOf(refType), index);
    return index;
}

void Builtin_CheckInstanceContext(CInstance* self)
{
    // A null self fails the test as well, as does a struct used as self.
    if (!IsInstance(reinterpret_cast<const ZBObjectBase*>(self))) RaiseScriptError("%s() must be called in an instance context", CurrentName());
}

void RaiseScriptWarning(const char* format, ...)
{
    char text[kWarningTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_ErrorOnWarning) {
        RaiseScriptErrorText(text);
        return;
    }
    const StackTraceFrame* frame = *g_StackTraceHeadAddress;
    g_OutputConsole.Output("Warning! - %s(%d) : %s\n", frame != nullptr ? frame->functionName : "<unknown>", frame != nullptr ? frame->line + 1 : 0,
                           text);
}

// Passed as an argument and not as the format, so a percent sign in the text is printed as it is.
void RaiseScriptErrorText(const char* text) { RaiseScriptError("%s", text); }

void Result_SetReal(RValue& result, double value)
{
    // The slot is a live value and may hold a string or an array, which must be released before
    // its fields are overwritten. The other Result functions keep the same order.
    Value_Free(&result);
    result.flags = 0;
    Value_InitReal(&result, value);
}

void Result_SetInt32(RValue& result, int32_t value)
{
    Value_Free(&result);
    result.i32 = value;
    result.flags = 0;
    result.kind = VALUE_INT32;
}

void Result_SetBool(RValue& result, bool value)
{
    Value_Free(&result);
    result.flags = 0;
    Value_InitBool(&result, value);
}

void Result_SetPointer(RValue& result, void* pointer)
{
    Value_Free(&result);
    result.flags = 0;
    result.kind = VALUE_PTR;
    // Only the address is stored; nothing is copied here.
    result.ptr = pointer;
}
