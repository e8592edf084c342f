/*
 * Creates, copies, assigns and releases script values according to who owns the payload: strings
 * are reference counted, arrays count their shares under copy-on-write, and objects are left to
 * the collector. Copying and assigning go through Value_CopyPayloadRef to take a reference, and
 * Value_FreeOwned gives one back. The Init functions write into raw storage, while the Assign
 * functions release the old payload first. Reference type names and script argument blocks are
 * handled here too.
 */
#include "code/Code_Value.h"

#include <cstring>

#include "code/Code_ValueText.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"

// When false, sharing an array neither counts references nor records an owner.
bool g_ArrayCopyOnWrite = true;
int64_t g_ArrayOwner = 0;

namespace {

struct RefTypeRow {
    int32_t code;
    const char* name;
};

// Searched in this order: names are unique, but codes are looked up by the
// first row that has them.
constexpr RefTypeRow kRefTypes[REFTYPE_COUNT] = {
    {0x4000001, "instance"},
    {0x2000001, "ds_list"},
    {0x2000002, "ds_map"},
    {0x2000004, "ds_grid"},
    {0x2000008, "ds_queue"},
    {0x2000010, "ds_stack"},
    {0x2000020, "ds_priority"},
    {0x1000000, "object"},
    {0x1000001, "sprite"},
    {0x1000002, "sound"},
    {0x1000003, "room"},
    {0x1000004, "path"},
    {0x1000005, "script"},
    {0x1000006, "font"},
    {0x1000007, "timeline"},
    {0x1000008, "shader"},
    {0x1000009, "sequence"},
    {0x100000A, "animcurve"},
    {0x100000B, "particle_system_resource"},
    {0x4000002, "dbgref"},
    {0x4000004, "particle_system_instance"},
    {0x4000008, "particle_emitter"},
    {0x4000010, "particle_type"},
    {0x8000001, "buffer"},
    {0x8000002, "vertex_buffer"},
    {0x8000003, "vertex_format"},
    {0x8000004, "surface"},
    {0x8000005, "time_source"},
    {0x8000006, "layer"},
    {0x8000007, "flexpanel"},
    {0x100000C, "tilemap"},
    {0x100000D, "tileset"},
};

// Asset families of packed handles that are not assets.
constexpr int32_t kFamilyInstance = 14;
constexpr int32_t kFamilyParticleSystemInstance = 15;

// The count starts at 1 for the value that receives the record. "abc" takes 4 bytes and has length
// 3; a null text stays null, which Value_GetStringText answers with the empty text.
RefString* RefString_NewCopy(const char* text)
{
    RefString* record = new RefString;
    record->refCount = 1;
    if (text == nullptr) {
        record->text = nullptr;
        record->length = 0;
        return record;
    }
    const size_t length = std::strlen(text);
    record->text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(record->text, text, length + 1);
    record->length = uint32_t(length);
    return record;
}

// An array without an owner (0) takes the current g_ArrayOwner. The barrier runs with
// copy-on-write off as well, since the collector has to learn of the new reference either way.
void Value_ShareArray(RefArray* record)
{
    if (g_ArrayCopyOnWrite) {
        ++record->refCount;
        if (record->owner == 0) record->owner = g_ArrayOwner;
    }
    GC_WriteBarrier(GC_TopRoot(), record->holder);
}

// Nothing is freed here even when the count reaches 0.
void Value_DropArrayShare(RefArray* record)
{
    if (!g_ArrayCopyOnWrite) return;
    --record->refCount;
    if (record->owner == 0) record->owner = g_ArrayOwner;
}

// The overwritten object of an assignment of undefined: the array's holder or
// the object itself.
ZBObjectBase* Value_OverwrittenObject(uint32_t oldKind, const RValue& old)
{
    if (oldKind == VALUE_ARRAY) return old.arr != nullptr ? old.arr->holder : nullptr;
    if (oldKind == VALUE_OBJECT || oldKind == VALUE_ACCESSOR) return old.obj;
    return nullptr;
}

void Value_ReleaseIfOwning(RValue* v)
{
    if (Value_IsOwningKind(Value_Kind(v))) Value_FreeOwned(v);
}

} // namespace

void Value_InitRealFromInt(RValue* v, int32_t i) { Value_InitReal(v, double(i)); }

void Value_InitBool(RValue* v, bool b)
{
    v->real = b ? 1.0 : 0.0;
    v->kind = VALUE_BOOL;
}

void Value_InitObject(RValue* v, ZBObjectBase* object)
{
    v->obj = object;
    v->kind = VALUE_OBJECT;
}

// Splits a packed handle into family (top byte) and index (low 24 bits), then puts the type in the
// upper half of the payload. 0x01000005 becomes type REFTYPE_ASSET | 1 with index 5; 0x0E000003
// has family 14 and becomes REFTYPE_INSTANCE with index 3.
void Value_InitAssetRef(RValue* v, int32_t handle)
{
    const int32_t family = (handle >> 24) & 0xFF;
    uint32_t type;
    if (family == kFamilyInstance)
        type = uint32_t(REFTYPE_INSTANCE);
    else if (family == kFamilyParticleSystemInstance)
        type = uint32_t(REFTYPE_PARTICLE_SYSTEM_INSTANCE);
    else
        type = uint32_t(REFTYPE_ASSET) | uint32_t(family);
    v->payload = (uint64_t(type) << 32) | uint32_t(handle & 0xFFFFFF);
    v->kind = VALUE_REF;
}

RValue* Value_CopyConstruct(RValue* dst, const RValue* src)
{
    dst->kind = src->kind;
    dst->flags = src->flags;
    if (Value_IsOwningKind(Value_Kind(src)))
        Value_CopyPayloadRef(dst, src);
    else
        dst->payload = src->payload;
    return dst;
}

// The text is not copied and must outlive every value sharing the record. The static bit in length
// keeps RefString_Release from freeing it. Nothing is released first, so v must not own anything
// on entry.
void Value_SetStaticString(RValue* v, const char* text)
{
    RefString* record = new RefString;
    record->text = const_cast<char*>(text);
    record->refCount = 1;
    record->length = text != nullptr ? uint32_t(std::strlen(text)) | REFSTRING_STATIC : 0;
    v->str = record;
    v->kind = VALUE_STRING;
}

// The old value goes before the copy is made, so text must not point into a string that only v
// keeps alive.
void Value_SetStringCopy(RValue* v, const char* text)
{
    Value_Free(v);
    v->payload = 0;
    v->kind = VALUE_UNDEFINED;
    Value_InitStringCopy(v, text);
}

void Value_InitStringCopy(RValue* v, const char* text)
{
    v->str = RefString_NewCopy(text);
    v->flags = 0;
    v->kind = VALUE_STRING;
}

// Takes over the buffer, which must come from MemoryManager because the last release hands it back
// there. length must not carry the static bit.
void Value_SetStringOwned(RValue* v, char* text, uint32_t length)
{
    Value_Free(v);
    v->str = new RefString{text, 1, length};
    v->flags = 0;
    v->kind = VALUE_STRING;
}

RValue* Value_AssignGeneral(RValue* dst, const RValue* src)
{
    // Without this, a string held by one value alone would be released before its reference was
    // taken again.
    if (dst == src) return dst;
    // Snapshots come first because releasing and rewriting dst may change what src points at. With
    // two values sharing one string, the count goes 2, 1, 2 and the record survives.
    const RValue copy = *src;
    const RValue old = *dst;
    const uint32_t oldKind = Value_Kind(&old);
    if (Value_IsOwningKind(oldKind)) Value_FreeOwned(dst);
    dst->kind = copy.kind;
    dst->flags = copy.flags;
    const uint32_t newKind = Value_Kind(&copy);
    if (Value_IsOwningKind(newKind)) {
        Value_CopyPayloadRef(dst, &copy);
        return dst;
    }
    // Among the plain kinds only undefined reports the array or object it replaces; a real written
    // over the same object does not.
    if (newKind == VALUE_UNDEFINED) {
        if (ZBObjectBase* overwritten = Value_OverwrittenObject(oldKind, old)) GC_NoteOverwrite(overwritten);
    }
    dst->payload = copy.payload;
    return dst;
}

void Value_AssignReal(RValue* v, double d)
{
    Value_ReleaseIfOwning(v);
    Value_InitReal(v, d);
}

void Value_AssignIntAsReal(RValue* v, int32_t i) { Value_AssignReal(v, double(i)); }

void Value_AssignFloat(RValue* v, float f) { Value_AssignReal(v, double(f)); }

void Value_AssignBool(RValue* v, bool b)
{
    Value_ReleaseIfOwning(v);
    Value_InitBool(v, b);
}


// Gives up the reference but leaves the kind, and for arrays and pointers the payload too. Call it
// once, then overwrite v: a second call would drop the array share again.
void Value_FreeOwned(RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_STRING:
        if (v->str != nullptr) RefString_Release(v->str);
        v->payload = 0;
        break;
    case VALUE_ARRAY:
        if (v->arr != nullptr) Value_DropArrayShare(v->arr);
        break;
    case VALUE_PTR:
        if ((v->flags & VALUE_FLAG_OWNED_POINTER) != 0 && v->ptr != nullptr) delete static_cast<CInstanceBase*>(v->ptr);
        break;
    default:
        break; // objects belong to the collector
    }
}

void Value_CopyPayloadRef(RValue* dst, const RValue* src)
{
    dst->payload = src->payload;
    switch (Value_Kind(src)) {
    case VALUE_STRING:
        if (src->str != nullptr) ++src->str->refCount;
        break;
    case VALUE_ARRAY:
        if (src->arr != nullptr) Value_ShareArray(src->arr);
        break;
    case VALUE_OBJECT:
        if (src->obj != nullptr) GC_CopyBarrier(src->obj);
        break;
    default:
        break;
    }
}

void RefString_Release(RefString* record)
{
    MemoryManager_Lock();
    // The record goes with its last reference in both cases; the static bit spares only the text.
    if (--record->refCount == 0) {
        if ((record->length & REFSTRING_STATIC) == 0) MemoryManager_Free(record->text);
        record->text = nullptr;
        record->length = 0;
        delete record;
    }
    MemoryManager_Unlock();
}

double Value_GetReal(const RValue* v) { return Value_Kind(v) == VALUE_REAL ? v->real : Value_ToReal(v); }

// Converts nothing: a real 5 gives the empty text, not "5". The pointer lasts only as long as the
// string record.
const char* Value_GetStringText(const RValue* v)
{
    if (Value_Kind(v) == VALUE_STRING && v->str != nullptr && v->str->text != nullptr) return v->str->text;
    return String_GetEmpty();
}

const char* Value_KindName(const RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    // A null object also reads as "struct".
    case VALUE_OBJECT: return v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_SCRIPTREF ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_MATRIX: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    case VALUE_REF: return "ref";
    default: return "unknown";
    }
}

const char* RefType_GetName(int32_t code)
{
    for (const RefTypeRow& row : kRefTypes)
        if (row.code == code) return row.name;
    return "unknown";
}

int32_t RefType_FromName(const char* name)
{
    if (name == nullptr) return -1;
    for (const RefTypeRow& row : kRefTypes)
        if (std::strcmp(row.name, name) == 0) return row.code;
    return -1;
}

// Makes room for the larger of the passed and declared counts. With 1 passed and 3 declared, slots
// 1 and 2 are undefined; with 4 passed and 2 declared, all 4 are kept. Each copy holds its own
// reference until ScriptArgs_Free.
ScriptArgArray* ScriptArgs_Build(ScriptArgArray* args, int32_t argc, int32_t declared, RValue** argv)
{
    const int32_t count = argc > declared ? argc : declared;
    args->count = count;
    // One block: count pointers, then the count values they point at.
    void* block = MemoryManager_Alloc(uint64_t(count) * (sizeof(RValue*) + sizeof(RValue)), __FILE__, __LINE__, false);
    args->argv = static_cast<RValue**>(block);
    RValue* values = reinterpret_cast<RValue*>(args->argv + count);
    for (int32_t i = 0; i < count; ++i) {
        if (i < argc) {
            Value_CopyConstruct(&values[i], argv[i]);
        } else {
            values[i].payload = 0;
            values[i].flags = 0;
            values[i].kind = VALUE_UNDEFINED;
        }
        args->argv[i] = &values[i];
    }
    return args;
}

void ScriptArgs_Free(ScriptArgArray* args)
{
    for (int32_t i = 0; i < args->count; ++i) {
        RValue* v = args->argv[i];
        Value_ReleaseIfOwning(v);
        v->payload = 0;
        v->flags = 0;
        v->kind = VALUE_UNDEFINED;
    }
    // The values live in this same block, so they are released above and one free covers both
    // parts. count stays as it was, so free each build only once.
    MemoryManager_Free(args->argv);
    args->argv = nullptr;
}
