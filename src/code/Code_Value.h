// Script values.
//
// An RValue is 16 bytes: an 8-byte payload, a 32-bit flags word and a 32-bit
// kind word whose upper 8 bits are always zero. Ownership follows the kind:
//   - string, array and object (mask 0x46) are the only owning kinds; every
//     other kind is copied and dropped as plain bits;
//   - a string value shares its RefString; the record's count is the number
//     of values holding it, and a record whose length has bit 31 set is a
//     static text that is never freed;
//   - an array value shares its RefArray, which its collector-owned holder
//     (GCArrayThing) frees; an object value never releases its object: the
//     collector owns every ZBObjectBase;
//   - every share of an array or object is followed by the collector's write
//     barrier against the current container (GC_TopRoot).
// A string value with a null record reads as "" everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ZBObjectBase;
class GCArrayThing;
class CInstance;
struct RValue;

// Value kinds (the low 24 bits of the kind word).
enum : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_MATRIX = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0xFFFFFF,
};

inline constexpr uint32_t VALUE_KIND_MASK = 0xFFFFFF;

// Kind classes, tested on 1 << (kind & 31); the unset kind (low bits 31)
// falls in none of them.
inline constexpr uint32_t KIND_MASK_OWNING = 0x46;     // string, array, object
inline constexpr uint32_t KIND_MASK_COLLECTED = 0x844; // array, object, accessor
inline constexpr uint32_t KIND_MASK_NUMERIC = 0x2481;  // real, int32, int64, bool

// Flags word: member attributes, and the owned-pointee bit of pointer values.
inline constexpr uint32_t VALUE_FLAG_ENUMERABLE = 0x1;
inline constexpr uint32_t VALUE_FLAG_CONFIGURABLE = 0x2;
inline constexpr uint32_t VALUE_FLAG_WRITABLE = 0x4;
inline constexpr uint32_t VALUE_FLAGS_ALL = 0x7;
inline constexpr uint32_t VALUE_FLAG_OWNED_POINTER = 0x8;

// The array-index argument of an access written without brackets.
inline constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

struct RefString {
    char* text;       // zero-terminated, or null for a string made from null
    int32_t refCount; // values sharing the record
    uint32_t length;  // byte length; bit 31 marks a static text
};
inline constexpr uint32_t REFSTRING_STATIC = 0x80000000u;
inline constexpr uint32_t REFSTRING_LENGTH_MASK = 0x7FFFFFFFu;

// The array record. The element operations live with the arrays; values only
// share the record and keep its copy-on-write count.
struct RefArray {
    GCArrayThing* holder; // the collector object that owns the record
    RValue* items;        // capacity elements, or null
    int64_t owner;        // copy-on-write owner token, 0 until first stamped
    int32_t refCount;     // kept only while copy-on-write is on
    int32_t flags;        // REFARRAY_IMMUTABLE, REFARRAY_GROWABLE
    int32_t length;
    int32_t capacity;
};
inline constexpr int32_t REFARRAY_IMMUTABLE = 0x1;
inline constexpr int32_t REFARRAY_GROWABLE = 0x2;

// Copy-on-write of arrays (set at load from the options chunk) and the
// current owner token stamped into records that have none.
extern bool g_ArrayCopyOnWrite;
extern int64_t g_ArrayOwner;

struct RValue {
    union {
        double real; // real, bool
        int32_t i32;
        int64_t i64;
        RefString* str;
        RefArray* arr;
        ZBObjectBase* obj; // object, accessor
        void* ptr;
        uint64_t payload; // the raw bits (ref values, plain copies)
    };
    uint32_t flags;
    uint32_t kind;
};

static_assert(sizeof(RValue) == 16);
static_assert(offsetof(RValue, payload) == 0);
static_assert(offsetof(RValue, flags) == 8);
static_assert(offsetof(RValue, kind) == 12);

inline uint32_t Value_Kind(const RValue* v) { return v->kind & VALUE_KIND_MASK; }
inline uint32_t Value_KindBit(uint32_t kind) { return 1u << (kind & 31); }
// The class tests shift the mask rather than a bit, which is one bit-test
// instruction: they run on every value copied, assigned and freed.
inline bool Value_IsInKindClass(uint32_t kind, uint32_t mask) { return ((mask >> (kind & 31)) & 1u) != 0; }
inline bool Value_IsOwningKind(uint32_t kind) { return Value_IsInKindClass(kind, KIND_MASK_OWNING); }
inline bool Value_IsCollectedKind(uint32_t kind) { return Value_IsInKindClass(kind, KIND_MASK_COLLECTED); }
inline bool Value_IsNumericKind(uint32_t kind) { return Value_IsInKindClass(kind, KIND_MASK_NUMERIC); }
// The payload's low word: an int32 value, a handle.
inline int32_t Value_Low32(const RValue* v) { return int32_t(uint32_t(v->payload)); }

// Construction into raw storage: nothing is released. The unset and real
// forms are inline: event posters and the interpreter make several a call.
inline void Value_InitUnset(RValue* v)
{
    v->payload = 0;
    v->kind = VALUE_UNSET;
}
// Kind undefined, payload and flags 0, as one 16-byte copy of a constant:
// compiled code starts every call result it takes so.
inline void Value_InitUndefined(RValue* v)
{
    static constexpr RValue kUndefined = {{.payload = 0}, 0, VALUE_UNDEFINED};
    std::memcpy(v, &kUndefined, sizeof *v);
}
inline void Value_InitReal(RValue* v, double d)
{
    v->real = d;
    v->kind = VALUE_REAL;
}
void Value_InitRealFromInt(RValue* v, int32_t i);
void Value_InitBool(RValue* v, bool b);
// No write barrier; flags untouched.
void Value_InitObject(RValue* v, ZBObjectBase* object);
// A packed asset handle (family in the top byte, index in the low 24 bits).
void Value_InitAssetRef(RValue* v, int32_t handle);
RValue* Value_CopyConstruct(RValue* dst, const RValue* src);

// Over a string constant of the compiled program: the previous contents are
// not released and the flags are kept.
void Value_SetStaticString(RValue* v, const char* text);
// Releases v first; a fresh copy of the text (null gives a null text).
void Value_SetStringCopy(RValue* v, const char* text);
// The same into raw storage (nothing released, flags 0).
void Value_InitStringCopy(RValue* v, const char* text);
// Releases v first; the string takes over `text`, a zero-terminated block of
// the memory manager holding `length` bytes before the terminator.
void Value_SetStringOwned(RValue* v, char* text, uint32_t length);

// Assignment over a live value.
RValue* Value_AssignGeneral(RValue* dst, const RValue* src);
// A number over a value that owns nothing is its 16 bytes alone, inline.
// They move as the payload word and the flags-and-kind word: values are most
// often just written that way (a computed real and its kind), and one 16-byte
// read of two fresh 8-byte writes cannot take them from the store buffer, so
// it would wait for both to reach the cache.
inline RValue* Value_Assign(RValue* dst, const RValue* src)
{
    // A real first: compiled code has most often just tested the source for
    // one, and then the compiler drops this test too.
    const bool number = Value_Kind(src) == VALUE_REAL || Value_IsNumericKind(Value_Kind(src));
    if (!number || Value_IsOwningKind(Value_Kind(dst))) return Value_AssignGeneral(dst, src);
    dst->payload = src->payload;
    std::memcpy(&dst->flags, &src->flags, sizeof(uint64_t));
    return dst;
}
void Value_AssignReal(RValue* v, double d);
void Value_AssignIntAsReal(RValue* v, int32_t i);
void Value_AssignFloat(RValue* v, float f);
void Value_AssignBool(RValue* v, bool b);

// Releases what the payload owns, by kind; also deletes the pointee of a
// pointer value whose flags carry VALUE_FLAG_OWNED_POINTER.
void Value_FreeOwned(RValue* v);
// The value destructor: releases owning kinds only. Kind, flags and (except
// for strings) the payload are left as they were. Inline: most values own
// nothing, and compiled code frees every temporary.
inline void Value_Free(RValue* v)
{
    if (Value_IsOwningKind(Value_Kind(v))) Value_FreeOwned(v);
}
// Frees values held aside when the scope ends, however it ends: a script
// error thrown before the holder is done with them lets them go too. The
// holder frees them no other way (a value is freed once).
class CValueRelease {
public:
    CValueRelease(RValue* values, int32_t count) : m_values(values), m_count(count) {}
    ~CValueRelease()
    {
        for (int32_t i = 0; i < m_count; ++i) Value_Free(&m_values[i]);
    }
    CValueRelease(const CValueRelease&) = delete;
    CValueRelease& operator=(const CValueRelease&) = delete;

private:
    RValue* m_values;
    int32_t m_count;
};
// The share step of owning kinds: src's payload into dst, with a new reference.
void Value_CopyPayloadRef(RValue* dst, const RValue* src);
// Drops one share of a string record, freeing it with its last holder.
void RefString_Release(RefString* record);

// Reading.
double Value_GetReal(const RValue* v);
const char* Value_GetStringText(const RValue* v);
const char* Value_KindName(const RValue* v);

// The value conversions (defined with the conversion rules).
double Value_ToReal(const RValue* v);
int32_t Value_ToInt32(const RValue* v);

// Reference types of ref values: (type << 32) | index.
inline constexpr int32_t REFTYPE_INSTANCE = 0x4000001;
inline constexpr int32_t REFTYPE_SCRIPT = 0x1000005;
inline constexpr int32_t REFTYPE_PARTICLE_SYSTEM_INSTANCE = 0x4000004;
inline constexpr int32_t REFTYPE_PARTICLE_EMITTER = 0x4000008;
inline constexpr int32_t REFTYPE_PARTICLE_TYPE = 0x4000010;
inline constexpr int32_t REFTYPE_ASSET = 0x1000000;
// Asset types are REFTYPE_ASSET | the asset type.
inline constexpr int32_t REFTYPE_OBJECT = 0x1000000;
inline constexpr int32_t REFTYPE_SPRITE = 0x1000001;
inline constexpr int32_t REFTYPE_SOUND = 0x1000002;
inline constexpr int32_t REFTYPE_ROOM = 0x1000003;
inline constexpr int32_t REFTYPE_PATH = 0x1000004;
inline constexpr int32_t REFTYPE_TILEMAP = 0x100000C;
inline constexpr int32_t REFTYPE_TIMELINE = 0x1000007;
inline constexpr int32_t REFTYPE_DS_MAP = 0x2000002;
inline constexpr int32_t REFTYPE_VERTEX_BUFFER = 0x8000002;
inline constexpr int32_t REFTYPE_VERTEX_FORMAT = 0x8000003;
inline constexpr int32_t REFTYPE_SURFACE = 0x8000004;
inline constexpr int32_t REFTYPE_LAYER = 0x8000006;
inline constexpr int REFTYPE_COUNT = 32;
// "unknown" when no row has the code.
const char* RefType_GetName(int32_t code);
// Exact comparison; -1 when no row has the name.
int32_t RefType_FromName(const char* name);
inline int32_t Value_RefType(const RValue* v) { return int32_t(v->payload >> 32); }
inline int32_t Value_RefIndex(const RValue* v) { return int32_t(uint32_t(v->payload)); }
// Releases v, then makes it the ref value (type, index).
inline void Value_AssignRef(RValue* v, int32_t type, int32_t index)
{
    Value_Free(v);
    v->payload = (uint64_t(uint32_t(type)) << 32) | uint32_t(index);
    v->flags = 0;
    v->kind = VALUE_REF;
}
// Releases v, then makes it hold the object with no flags.
inline void Value_AssignObject(RValue* v, ZBObjectBase* object)
{
    Value_Free(v);
    Value_InitObject(v, object);
    v->flags = 0;
}

// The argument array of a compiled script that reads its arguments as an
// array: one block of count pointers followed by count values.
struct ScriptArgArray {
    int32_t count;
    RValue** argv;
};
ScriptArgArray* ScriptArgs_Build(ScriptArgArray* args, int32_t argc, int32_t declared, RValue** argv);
void ScriptArgs_Free(ScriptArgArray* args);

// Calling forms of the runtime: a built-in handler receives its arguments as
// a flat, borrowed array; a compiled script, method or constructor receives
// an array of pointers and returns its result.
using BuiltinHandler = void (*)(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
using CompiledScriptFunction = RValue* (*)(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv);
