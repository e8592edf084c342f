// The JSON bridge and the JSON built-ins over json-c.
#include "function/Function_File_Json.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/Code_ValueText.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Math_Types.h"
#include "function/Function_Resource.h"
#include "code/Code_AssetNames.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

bool g_JsonStrict = true;

namespace {

const RValue* g_JsonStringifyFilter = nullptr;
const RValue* g_JsonParseFilter = nullptr;
bool g_JsonParseKeepStrings = false;
// The self that filters run with.
CInstance* s_filterSelf = nullptr;
char g_JsonLastError[256] = "";

constexpr int32_t kTokenerDepth = 128;
constexpr char kExtraCharacters[] = "extra characters at the end of JSON";
constexpr char kRefPrefix[] = "@ref ";
constexpr char kInt64Prefix[] = "@i64@";
constexpr char kInt64Suffix[] = "$i64$";

// Reference type groups by their top byte.
constexpr int32_t kRefGroupAsset = 0x01;
bool IsIndexedRefGroup(int32_t group) { return group == 0x02 || group == 0x04 || group == 0x08; }

// A running built-in's filters and flags, put back on every exit.
class JsonGlobalsScope {
public:
    explicit JsonGlobalsScope(CInstance* self)
        : m_stringify(g_JsonStringifyFilter), m_parse(g_JsonParseFilter), m_keep(g_JsonParseKeepStrings), m_self(s_filterSelf)
    {
        s_filterSelf = self;
    }
    ~JsonGlobalsScope()
    {
        g_JsonStringifyFilter = m_stringify;
        g_JsonParseFilter = m_parse;
        g_JsonParseKeepStrings = m_keep;
        s_filterSelf = m_self;
    }
    JsonGlobalsScope(const JsonGlobalsScope&) = delete;
    JsonGlobalsScope& operator=(const JsonGlobalsScope&) = delete;

private:
    const RValue* m_stringify;
    const RValue* m_parse;
    bool m_keep;
    CInstance* m_self;
};

// An address in the visited set for the life of the scope; Entered() is
// false when it was there already (a container inside itself).
class VisitGuard {
public:
    explicit VisitGuard(const void* address) : m_address(address), m_entered(!VisitedSet_Contains(address))
    {
        if (m_entered) m_position = VisitedSet_Add(address);
    }
    ~VisitGuard()
    {
        if (m_entered) VisitedSet_Remove(m_position, m_address);
    }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
    bool Entered() const { return m_entered; }

private:
    const void* m_address;
    bool m_entered;
    int32_t m_position = -1;
};

// A tree of json-c objects put back however the scope is left: a filter is
// a script, which may raise while the tree is being built or read.
class OwnedJson {
public:
    explicit OwnedJson(json_object* json) : m_json(json) {}
    ~OwnedJson() { json_object_put(m_json); }
    OwnedJson(const OwnedJson&) = delete;
    OwnedJson& operator=(const OwnedJson&) = delete;
    json_object* Get() const { return m_json; }
    json_object* Release() { return std::exchange(m_json, nullptr); }

private:
    json_object* m_json;
};

// The filter's key and value, released however the call ends.
struct FilterArgs {
    RValue values[2];
    FilterArgs(const char* key, const RValue* value)
    {
        Value_InitStringCopy(&values[0], key != nullptr ? key : "");
        Value_CopyConstruct(&values[1], value);
    }
    ~FilterArgs()
    {
        for (RValue& v : values) Value_Free(&v);
    }
    FilterArgs(const FilterArgs&) = delete;
    FilterArgs& operator=(const FilterArgs&) = delete;
};

// value = filter(key, value) when the filter is callable.
void ApplyFilter(const RValue* filter, const char* key, RValue* value)
{
    if (filter == nullptr || !Value_IsFunction(filter)) return;
    FilterArgs args(key, value);
    ScopedValue result;
    result.value.kind = VALUE_UNDEFINED;
    // A callable that could not be called leaves the value as it was.
    if (Method_CallAsCallback(s_filterSelf, result.value, *filter, 2, args.values) != 0) return;
    Value_Free(value);
    *value = result.value;
    Value_InitUnset(&result.value);
}

void IndexKey(char (&key)[16], int32_t i) { std::snprintf(key, sizeof key, "%d", i); }

json_object* RealToJson(double d)
{
    if (std::isnan(d)) return json_object_new_string("@@nan$$");
    if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    return json_object_new_double(d);
}

json_object* Int64ToJson(int64_t i)
{
    if (i >= -2147483647 && i <= 2147483646) return json_object_new_int64(i);
    // The bound first: near the top of the range the double rounds up to 2^63,
    // which no int64 holds.
    if (double(i) < 9223372036854775808.0 && int64_t(double(i)) == i) return json_object_new_double(double(i));
    char text[48];
    std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", uint64_t(i));
    return json_object_new_string(text);
}

json_object* RefToJson(const RValue* v)
{
    const int32_t type = Value_RefType(v);
    const int32_t index = Value_RefIndex(v);
    const int32_t group = int32_t(uint32_t(type) >> 24);
    char text[512];
    int n = std::snprintf(text, sizeof text, "%s%s", kRefPrefix, RefType_GetName(type));
    if (group == kRefGroupAsset) {
        const char* name = Asset_GetName(index, type & 0xFFFFFF);
        std::snprintf(text + n, sizeof text - size_t(n), "(%s)", name != nullptr ? name : "-1");
    } else if (IsIndexedRefGroup(group)) {
        std::snprintf(text + n, sizeof text - size_t(n), "(%d)", index);
    }
    return json_object_new_string(text);
}

json_object* ListToJson(int32_t index)
{
    CDS_List* list = g_DsLists.At(index);
    if (list == nullptr) return json_object_new_array();
    // A list that holds itself through marks would never end.
    VisitGuard guard(list);
    if (!guard.Entered()) return nullptr;
    OwnedJson array(json_object_new_array());
    for (int32_t i = 0; i < list->Size(); ++i) {
        char key[16];
        IndexKey(key, i);
        json_object_array_add(array.Get(), Json_EncodeValue(key, list->ItemAt(i)));
    }
    return array.Release();
}

json_object* ArrayToJson(const RValue* v)
{
    if (v->arr == nullptr) return json_object_new_array();
    VisitGuard guard(v->arr);
    if (!guard.Entered()) return nullptr;
    OwnedJson array(json_object_new_array());
    for (int32_t i = 0; i < v->arr->length; ++i) {
        char key[16];
        IndexKey(key, i);
        json_object_array_add(array.Get(), Json_EncodeValue(key, &v->arr->items[i]));
    }
    return array.Release();
}

json_object* ObjectToJson(const RValue* v)
{
    if (v->obj == nullptr) return nullptr;
    VisitGuard guard(v->obj);
    if (!guard.Entered()) return nullptr;
    return Struct_ToJsonObject(v->obj, &Json_EncodeValue);
}

json_object* PointerToJson(const RValue* v)
{
    if (v->ptr == nullptr) return nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "%p", v->ptr);
    return json_object_new_string(text);
}

json_object* EncodeKind(const RValue* v)
{
    if ((v->kind & DS_MARK_MAP) != 0) {
        CDS_Map* map = g_DsMaps.At(Value_ToInt32(v));
        if (map == nullptr) return nullptr;
        VisitGuard guard(map);
        return guard.Entered() ? map->ToJson() : nullptr;
    }
    if ((v->kind & DS_MARK_LIST) != 0) return ListToJson(Value_ToInt32(v));
    switch (Value_Kind(v)) {
    case VALUE_REAL: return RealToJson(v->real);
    case VALUE_STRING: {
        const char* text = Value_GetStringText(v);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case VALUE_ARRAY: return ArrayToJson(v);
    case VALUE_PTR: return PointerToJson(v);
    case VALUE_OBJECT: return ObjectToJson(v);
    case VALUE_INT32: return json_object_new_int(v->i32);
    case VALUE_INT64: return Int64ToJson(v->i64);
    case VALUE_BOOL: return json_object_new_boolean(v->real != 0);
    case VALUE_REF: return RefToJson(v);
    default: return nullptr;
    }
}

// ---- decoding --------------------------------------------------------------

void InitUndefined(RValue* out)
{
    Value_InitUnset(out);
    out->kind = VALUE_UNDEFINED;
}

void InitRef(RValue* out, int32_t type, int32_t index)
{
    Value_InitUnset(out);
    Value_AssignRef(out, type, index);
}

void DecodeRef(RValue* out, const char* text)
{
    InitUndefined(out);
    const char* open = std::strchr(text, '(');
    if (open == nullptr) return;
    const char* close = std::strchr(open, ')');
    const size_t nameLength = close != nullptr ? size_t(close - open - 1) : std::strlen(open + 1);
    char typeName[64];
    char name[256];
    if (size_t(open - text) >= sizeof typeName || nameLength >= sizeof name) return;
    std::memcpy(typeName, text, size_t(open - text));
    typeName[open - text] = '\0';
    std::memcpy(name, open + 1, nameLength);
    name[nameLength] = '\0';
    const int32_t type = RefType_FromName(typeName);
    if (type < 0) return;
    const int32_t group = int32_t(uint32_t(type) >> 24);
    if (group == kRefGroupAsset) {
        int32_t found = -1;
        const int32_t index = Asset_FindByName(name, &found);
        const bool sound = index >= 0 && found == (type & 0xFFFFFF) && Ref_IsValid(type, index);
        InitRef(out, type, sound ? index : -1);
    } else if (IsIndexedRefGroup(group)) {
        const int32_t index = int32_t(std::strtol(name, nullptr, 10));
        InitRef(out, type, Ref_IsValid(type, index) ? index : (type == REFTYPE_INSTANCE ? -4 : -1));
    }
}

// The marker rules of strings; false for a plain string.
bool DecodeMarker(RValue* out, const char* text)
{
    if (text[0] != '@') return false;
    if (std::strncmp(text, kRefPrefix, sizeof kRefPrefix - 1) == 0) {
        DecodeRef(out, text + sizeof kRefPrefix - 1);
        return true;
    }
    const size_t length = std::strlen(text);
    if (std::strncmp(text, kInt64Prefix, sizeof kInt64Prefix - 1) == 0 && length > 10 &&
        std::strcmp(text + length - (sizeof kInt64Suffix - 1), kInt64Suffix) == 0) {
        unsigned long long bits = 0;
        std::sscanf(text, "@i64@%llx", &bits);
        Value_InitUnset(out);
        out->i64 = int64_t(bits);
        out->flags = 0;
        out->kind = VALUE_INT64;
        return true;
    }
    const struct {
        const char* text;
        double value;
    } reals[] = {{"@@nan$$", std::nan("")}, {"@@infinity$$", INFINITY}, {"@@-infinity$$", -INFINITY}};
    for (const auto& real : reals) {
        if (std::strcmp(text, real.text) == 0) {
            Value_InitReal(out, real.value);
            return true;
        }
    }
    return false;
}

void DecodeString(RValue* out, const char* text, bool keepStrings)
{
    if (keepStrings || !DecodeMarker(out, text)) Value_InitStringCopy(out, text);
}

void DecodeInteger(RValue* out, int64_t i)
{
    if (i >= -2147483647 && i <= 2147483647) {
        Value_InitReal(out, double(i));
        return;
    }
    Value_InitUnset(out);
    out->i64 = i;
    out->flags = 0;
    out->kind = VALUE_INT64;
}

void DecodeArray(RValue* out, json_object* json)
{
    Value_InitUnset(out);
    Array_MakeEmptyValue(out, GC_TopRoot());
    // Last element first, so the array is sized once.
    for (int32_t i = int32_t(json_object_array_length(json)) - 1; i >= 0; --i) {
        char key[16];
        IndexKey(key, i);
        ScopedValue element;
        Json_DecodeObject(&element.value, key, json_object_array_get_idx(json, size_t(i)));
        Array_SetElement(out, &element.value, nullptr, i);
    }
}

void DecodeStruct(RValue* out, json_object* json)
{
    Value_InitUnset(out);
    Value_NewStruct(out);
    Struct_MakePlain(out);
    out->obj->m_class = "___struct___";
    GCRootGuard root(out->obj);
    json_object_object_foreach(json, key, member)
    {
        ScopedValue value;
        Json_DecodeObject(&value.value, key, member);
        out->obj->SetMemberValue(key, &value.value, VALUE_FLAGS_ALL);
    }
}

// Parses the whole text. A value, or null with *failed false for the text
// "null"; *failed with the reason in g_JsonLastError otherwise.
json_object* ParseWhole(const char* text, bool* failed)
{
    *failed = false;
    json_tokener* tokener = json_tokener_new_ex(kTokenerDepth);
    const size_t length = std::strlen(text);
    json_object* json = json_tokener_parse_ex(tokener, text, int(length + 1));
    if (json != nullptr) {
        size_t at = json_tokener_get_parse_end(tokener);
        while (at < length && std::strchr(" \t\r\n", text[at]) != nullptr) ++at;
        if (g_JsonStrict && at < length) {
            std::snprintf(g_JsonLastError, sizeof g_JsonLastError, "%s", kExtraCharacters);
            json_object_put(json);
            json = nullptr;
            *failed = true;
        }
    } else {
        const json_tokener_error error = json_tokener_get_error(tokener);
        if (error != json_tokener_success) {
            std::snprintf(g_JsonLastError, sizeof g_JsonLastError, "%s", json_tokener_error_desc(error));
            *failed = true;
        }
    }
    json_tokener_free(tokener);
    return json;
}

// ---- ds_map and ds_list conversion ------------------------------------------

void ValueFromJson(RValue* out, json_object* json);

int32_t DsList_FromJson(json_object* json)
{
    DsLock lock;
    auto* list = new CDS_List();
    const int32_t index = DsList_AllocIndex();
    g_DsLists.Put(index, list);
    const size_t length = json_object_array_length(json);
    for (size_t i = 0; i < length; ++i) {
        RValue element;
        ValueFromJson(&element, json_object_array_get_idx(json, i));
        list->Add(&element);
        Value_Free(&element);
    }
    return index;
}

void FillMapFromJson(CDS_Map* map, json_object* json)
{
    json_object_object_foreach(json, key, member)
    {
        RValue k;
        Value_InitStringCopy(&k, key);
        RValue value;
        ValueFromJson(&value, member);
        map->Add(&k, &value);
        Value_Free(&value);
        Value_Free(&k);
    }
}

// Json_ValueToRValue: nested objects and arrays become marked nested maps
// and lists; true and false the reals 1 and 0.
void ValueFromJson(RValue* out, json_object* json)
{
    switch (json_object_get_type(json)) {
    case json_type_null: InitUndefined(out); return;
    case json_type_boolean: Value_InitReal(out, json_object_get_boolean(json) ? 1.0 : 0.0); return;
    case json_type_double: Value_InitReal(out, json_object_get_double(json)); return;
    case json_type_int: DecodeInteger(out, json_object_get_int64(json)); return;
    case json_type_string: DecodeString(out, json_object_get_string(json), false); return;
    case json_type_object:
        Value_InitReal(out, double(DsMap_FromJson(json)));
        out->kind |= DS_MARK_MAP;
        return;
    case json_type_array:
        Value_InitReal(out, double(DsList_FromJson(json)));
        out->kind |= DS_MARK_LIST;
        return;
    }
    InitUndefined(out);
}

void SetJsonText(RValue& result, json_object* json, int flags)
{
    Value_SetStringCopy(&result, json_object_to_json_string_ext(json, flags));
}

} // namespace

json_object* Json_EncodeValue(const char* key, const RValue* value)
{
    ScopedValue filtered;
    const RValue* v = value;
    if (g_JsonStringifyFilter != nullptr && Value_IsFunction(g_JsonStringifyFilter)) {
        Value_CopyConstruct(&filtered.value, value);
        ApplyFilter(g_JsonStringifyFilter, key, &filtered.value);
        v = &filtered.value;
    }
    DsLock lock;
    return EncodeKind(v);
}

json_object* CDS_Map::ToJson() const
{
    OwnedJson json(json_object_new_object());
    ForEach([&](const CDS_MapEntry* entry) {
        TextBuilder name = {nullptr, 0, 0};
        const char* key = Value_Kind(&entry->key) == VALUE_STRING ? Value_GetStringText(&entry->key) : nullptr;
        if (key == nullptr) {
            TextBuilder_AppendValue(&name, &entry->key);
            key = TextBuilder_Text(&name);
        }
        json_object_object_add(json.Get(), key, Json_EncodeValue(key, &entry->value));
        TextBuilder_Free(&name);
    });
    return json.Release();
}

void Json_DecodeObject(RValue* out, const char* key, json_object* json)
{
    switch (json_object_get_type(json)) {
    case json_type_null: InitUndefined(out); break;
    case json_type_boolean: Value_InitBool(out, json_object_get_boolean(json) != 0); break;
    case json_type_double: Value_InitReal(out, json_object_get_double(json)); break;
    case json_type_int: DecodeInteger(out, json_object_get_int64(json)); break;
    case json_type_string: DecodeString(out, json_object_get_string(json), g_JsonParseKeepStrings); break;
    case json_type_array: DecodeArray(out, json); break;
    case json_type_object: DecodeStruct(out, json); break;
    }
    ApplyFilter(g_JsonParseFilter, key, out);
}

bool Json_ParseText(RValue* out, const char* text)
{
    InitUndefined(out);
    if (text == nullptr) return true;
    bool failed;
    json_object* json = ParseWhole(text, &failed);
    if (failed) return false;
    if (json != nullptr) {
        Json_DecodeObject(out, "", json);
        json_object_put(json);
    }
    return true;
}

int32_t DsMap_FromJson(json_object* json)
{
    DsLock lock;
    auto* map = new CDS_Map();
    const int32_t index = DsMap_AllocIndex();
    g_DsMaps.Put(index, map);
    FillMapFromJson(map, json);
    return index;
}

int32_t DsMap_FromJsonText(const char* text, int32_t index)
{
    if (text == nullptr) return -1;
    DsLock lock;
    json_object* json = json_tokener_parse(text);
    if (json == nullptr || json_object_get_type(json) != json_type_object) {
        json_object_put(json);
        return -1;
    }
    int32_t result = -1;
    if (index < 0) {
        result = DsMap_FromJson(json);
    } else if (CDS_Map* map = g_DsMaps.At(index)) {
        FillMapFromJson(map, json);
    }
    json_object_put(json);
    return result;
}

void DsMap_ToJsonText(int32_t index, char** out)
{
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(index);
    if (map == nullptr) return;
    json_object* json = map->ToJson();
    MEM_FREE(*out);
    *out = MemoryManager_StrDup(json_object_to_json_string(json));
    json_object_put(json);
}

// ---- built-ins ----------------------------------------------------------------

void F_JsonEncode(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    JsonGlobalsScope scope(self);
    g_JsonStringifyFilter = nullptr;
    const bool pretty = argc > 1 && Arg_GetBool(args, 1);
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(Ds_ArgIndex(args, 0, REFTYPE_DS_MAP));
    if (map == nullptr) {
        Value_SetStringCopy(&result, "");
        return;
    }
    json_object* json;
    {
        VisitGuard guard(map);
        json = map->ToJson();
    }
    SetJsonText(result, json, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    DsLock lock;
    const uint32_t kind = Value_Kind(&args[0]);
    if (kind != VALUE_STRING) {
        RValue number;
        Value_InitReal(&number, Value_ToReal(&args[0]));
        const int32_t index = CreateDsMap(0);
        DsMap_AddValue(index, "default", &number);
        Ds_MakeRef(&result, REFTYPE_DS_MAP, index);
        return;
    }
    const char* text = Value_GetStringText(&args[0]);
    json_object* json = text != nullptr ? json_tokener_parse(text) : nullptr;
    int32_t index;
    if (json != nullptr && json_object_get_type(json) == json_type_object) {
        index = DsMap_FromJson(json);
    } else {
        index = CreateDsMap(0);
        RValue value;
        if (json != nullptr) {
            ValueFromJson(&value, json);
        } else {
            Value_InitStringCopy(&value, text != nullptr ? text : "");
        }
        DsMap_AddValue(index, "default", &value);
        Value_Free(&value);
    }
    json_object_put(json);
    Ds_MakeRef(&result, REFTYPE_DS_MAP, index);
}

void F_JsonStringify(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RaiseScriptError("json_stringify expects a parameter");
        return;
    }
    JsonGlobalsScope scope(self);
    const bool pretty = argc > 1 && Arg_GetBool(args, 1);
    g_JsonStringifyFilter = argc > 2 ? &args[2] : nullptr;
    json_object* json = Json_EncodeValue(nullptr, &args[0]);
    SetJsonText(result, json, pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
}

void F_JsonParse(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || Value_Kind(&args[0]) != VALUE_STRING) {
        RaiseScriptError("json_parse : expects a string argument");
        return;
    }
    JsonGlobalsScope scope(self);
    g_JsonParseFilter = argc > 1 && Value_Kind(&args[1]) != VALUE_UNDEFINED ? &args[1] : nullptr;
    g_JsonParseKeepStrings = argc > 2 && Arg_GetBool(args, 2);
    bool failed;
    json_object* json = ParseWhole(Value_GetStringText(&args[0]) != nullptr ? Value_GetStringText(&args[0]) : "", &failed);
    if (failed) {
        RaiseScriptError("JSON parse error : %s", g_JsonLastError);
        return;
    }
    if (json == nullptr) return;
    OwnedJson tree(json);
    ScopedValue value;
    Json_DecodeObject(&value.value, "", tree.Get());
    Value_Free(&result);
    result = value.value;
    Value_InitUnset(&value.value);
}
