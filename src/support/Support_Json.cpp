/*
 * Turns the program's values into json-c objects and text, and parses JSON text into json-c
 * objects. Json_EncodeValue is the centre: it runs the stringify filter on a copy, then an
 * encoding is picked by kind, and containers call it again for their elements. Visit guards break
 * cycles between containers. A null json_object stands for JSON null, so it is no sign of an error
 * by itself. The caller owns a returned object and either releases it or adds it to a parent.
 */
#include "support/Support_Json.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "code/Code_AssetNames.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_ScopedValue.h"
#include "code/Code_Value.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

bool g_JsonStrict = true;
const RValue* g_JsonStringifyFilter = nullptr;
const RValue* g_JsonParseFilter = nullptr;
bool g_JsonParseKeepStrings = false;
CInstance* g_JsonFilterSelf = nullptr;

namespace {

// Written on failure only, so the last message stays after later calls succeed.
char g_JsonLastError[256] = "";

constexpr int32_t kTokenerDepth = 128;
constexpr char kExtraCharacters[] = "extra characters at the end of JSON";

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

// JSON has no number for NaN or infinity, so these go out as marked strings.
json_object* RealToJson(double d)
{
    if (std::isnan(d)) return json_object_new_string("@@nan$$");
    if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    return json_object_new_double(d);
}

// Values beyond the bounds below go out as a double when that is exact. 2^53 is, but 2^53 + 1 =
// 9007199254740993 would round down by one, so it becomes the text "@i64@20000000000001$i64$".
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
    // The top 8 bits are the group and the low 24 the type within it: 0x01000005 splits into 1 and
    // 5. The unsigned cast keeps a set top bit from being spread by the shift.
    const int32_t group = int32_t(uint32_t(type) >> 24);
    char text[512];
    int n = std::snprintf(text, sizeof text, "%s%s", kJsonRefPrefix, RefType_GetName(type));
    if (group == kJsonRefGroupAsset) {
        const char* name = Asset_GetName(index, type & 0xFFFFFF);
        std::snprintf(text + n, sizeof text - size_t(n), "(%s)", name != nullptr ? name : "-1");
    } else if (Json_IsIndexedRefGroup(group)) {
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
    // The size is read again on each pass, so the loop follows a list whose length changes while
    // an element's filter runs.
    for (int32_t i = 0; i < list->Size(); ++i) {
        char key[16];
        Json_IndexKey(key, i);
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
        Json_IndexKey(key, i);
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
    // The marks are tested before the kind: a marked value holds the index of a map or list and
    // would otherwise be written as a plain number. An index without a map gives null, one without
    // a list an empty array.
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

} // namespace

void Json_ApplyFilter(const RValue* filter, const char* key, RValue* value)
{
    if (filter == nullptr || !Value_IsFunction(filter)) return;
    FilterArgs args(key, value);
    ScopedValue result;
    // A callback that sets no result therefore yields undefined, which EncodeKind writes as null.
    result.value.kind = VALUE_UNDEFINED;
    // A callable that could not be called leaves the value as it was.
    if (Method_CallAsCallback(g_JsonFilterSelf, result.value, *filter, 2, args.values) != 0) return;
    Value_Free(value);
    *value = result.value;
    // The result now belongs to value; unsetting it here keeps the ScopedValue from freeing it as
    // well.
    Value_InitUnset(&result.value);
}

void Json_IndexKey(char (&key)[16], int32_t i) { std::snprintf(key, sizeof key, "%d", i); }

json_object* Json_EncodeValue(const char* key, const RValue* value)
{
    ScopedValue filtered;
    const RValue* v = value;
    if (g_JsonStringifyFilter != nullptr && Value_IsFunction(g_JsonStringifyFilter)) {
        Value_CopyConstruct(&filtered.value, value);
        Json_ApplyFilter(g_JsonStringifyFilter, key, &filtered.value);
        v = &filtered.value;
    }
    // Taken after this value's filter has run. Nested elements come through here while the outer
    // call still holds the lock, so one thread must be able to take it repeatedly.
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
        // The key may point into the builder's text, so this waits until json-c has copied it. Of
        // two keys that come out as the same text, the later one replaces the earlier.
        TextBuilder_Free(&name);
    });
    return json.Release();
}

json_object* Json_ParseWhole(const char* text, bool* failed)
{
    *failed = false;
    json_tokener* tokener = json_tokener_new_ex(kTokenerDepth);
    const size_t length = std::strlen(text);
    // The terminator is passed as well: without it a bare number such as 12 would leave the
    // tokener waiting for more digits.
    json_object* json = json_tokener_parse_ex(tokener, text, int(length + 1));
    if (json != nullptr) {
        size_t at = json_tokener_get_parse_end(tokener);
        while (at < length && std::strchr(" \t\r\n", text[at]) != nullptr) ++at;
        // For "{} x" the parse ends at 2, the blank moves it to 3, and 3 < 4 fails in strict mode;
        // otherwise the rest is ignored.
        if (g_JsonStrict && at < length) {
            std::snprintf(g_JsonLastError, sizeof g_JsonLastError, "%s", kExtraCharacters);
            json_object_put(json);
            json = nullptr;
            *failed = true;
        }
    } else {
        const json_tokener_error error = json_tokener_get_error(tokener);
        // The text "null" also gives a null object but no error, so failed stays false.
        if (error != json_tokener_success) {
            std::snprintf(g_JsonLastError, sizeof g_JsonLastError, "%s", json_tokener_error_desc(error));
            *failed = true;
        }
    }
    json_tokener_free(tokener);
    return json;
}

const char* Json_LastError() { return g_JsonLastError; }

void DsMap_ToJsonText(int32_t index, char** out)
{
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(index);
    // An index without a map leaves the caller's text as it was.
    if (map == nullptr) return;
    json_object* json = map->ToJson();
    // The old text is released and replaced by a copy that the caller owns. The copy is needed
    // because json-c's text goes away with the object below.
    MEM_FREE(*out);
    *out = MemoryManager_StrDup(json_object_to_json_string(json));
    json_object_put(json);
}
