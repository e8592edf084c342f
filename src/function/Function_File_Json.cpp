// The JSON reader's second step (json-c trees to script values, ds_maps and
// ds_lists) and the JSON built-ins.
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
#include "support/Support_Json.h"

namespace {

// ---- decoding --------------------------------------------------------------

void InitUndefined(RValue* out)
{
    // The target is raw storage that is initialised here, so it must not hold a live value.
    Value_InitUnset(out);
    out->kind = VALUE_UNDEFINED;
}

void InitRef(RValue* out, int32_t type, int32_t index)
{
    Value_InitUnset(out);
    Value_AssignRef(out, type, index);
}

// Splits text of the form type(name) and looks up both halves. The result starts as undefined, so
// each early return leaves it that way, as does a type whose group is neither assets nor an
// indexed one.
void DecodeRef(RValue* out, const char* text)
{
    InitUndefined(out);
    const char* open = std::strchr(text, '(');
    if (open == nullptr) return;
    const char* close = std::strchr(open, ')');
    // For "sprite(hero)" the parentheses are at 6 and 11, so the name length is 11 - 6 - 1 = 4.
    // Without a closing parenthesis the rest of the text is the name.
    const size_t nameLength = close != nullptr ? size_t(close - open - 1) : std::strlen(open + 1);
    char typeName[64];
    char name[256];
    // Checked before the copies; the strict limits leave room for the terminating zero, so at most
    // 63 and 255 characters fit.
    if (size_t(open - text) >= sizeof typeName || nameLength >= sizeof name) return;
    std::memcpy(typeName, text, size_t(open - text));
    typeName[open - text] = '\0';
    std::memcpy(name, open + 1, nameLength);
    name[nameLength] = '\0';
    const int32_t type = RefType_FromName(typeName);
    if (type < 0) return;
    // The top byte of a type is its group; the low 24 bits, masked out below, are the kind within
    // the group.
    const int32_t group = int32_t(uint32_t(type) >> 24);
    if (group == kJsonRefGroupAsset) {
        int32_t found = -1;
        const int32_t index = Asset_FindByName(name, &found);
        // The name must exist, belong to the kind the text claims and pass the validity check.
        // Otherwise the reference keeps its type but gets index -1.
        const bool sound = index >= 0 && found == (type & 0xFFFFFF) && Ref_IsValid(type, index);
        InitRef(out, type, sound ? index : -1);
    } else if (Json_IsIndexedRefGroup(group)) {
        const int32_t index = int32_t(std::strtol(name, nullptr, 10));
        // A stale index still gives a typed reference: -4 for an instance, -1 for the other
        // indexed types. Text that is no number reads as index 0 and is checked like any other.
        InitRef(out, type, Ref_IsValid(type, index) ? index : (type == REFTYPE_INSTANCE ? -4 : -1));
    }
}

// The marker rules of strings; false for a plain string.
bool DecodeMarker(RValue* out, const char* text)
{
    if (text[0] != '@') return false;
    // Once this prefix matches, the string counts as a marker even if DecodeRef can only produce
    // undefined; it never falls back to plain text.
    if (std::strncmp(text, kJsonRefPrefix, sizeof kJsonRefPrefix - 1) == 0) {
        DecodeRef(out, text + sizeof kJsonRefPrefix - 1);
        return true;
    }
    const size_t length = std::strlen(text);
    if (std::strncmp(text, kJsonInt64Prefix, sizeof kJsonInt64Prefix - 1) == 0 && length > 10 &&
        std::strcmp(text + length - (sizeof kJsonInt64Suffix - 1), kJsonInt64Suffix) == 0) {
        unsigned long long bits = 0;
        // The digits are the hexadecimal bit pattern, read unsigned and then cast, so
        // ffffffffffffffff becomes -1. If no digits follow the prefix, bits stays 0.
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
    // JSON has no notation for these numbers, so they travel as strings. The whole string has to
    // match, not just its start.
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
    // With keepStrings set the marker test is skipped, so "@@nan$$" stays text.
    if (keepStrings || !DecodeMarker(out, text)) Value_InitStringCopy(out, text);
}

void DecodeInteger(RValue* out, int64_t i)
{
    // Integers of 32-bit size become reals, larger ones keep all 64 bits, which a double could not
    // hold exactly. 2147483647 becomes a real, 2147483648 an int64; the lower limit is symmetric,
    // so -2147483648 is an int64 too.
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
        Json_IndexKey(key, i);
        ScopedValue element;
        // Goes back through the filtering decoder, so elements are filtered before the array that
        // contains them, here from the last index to the first.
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
    // Decoding the members can allocate and run the filter while nothing else refers to the new
    // struct, so it is rooted until this function returns.
    GCRootGuard root(out->obj);
    json_object_object_foreach(json, key, member)
    {
        ScopedValue value;
        Json_DecodeObject(&value.value, key, member);
        out->obj->SetMemberValue(key, &value.value, VALUE_FLAGS_ALL);
    }
}

// ---- ds_map and ds_list conversion ------------------------------------------

void ValueFromJson(RValue* out, json_object* json);

int32_t DsList_FromJson(json_object* json)
{
    // Nested lists and maps take the lock again while it is held, so it must be one that the same
    // thread can enter repeatedly.
    DsLock lock;
    auto* list = new CDS_List();
    const int32_t index = DsList_AllocIndex();
    // The list enters the table before its elements are converted, so a nested list allocates its
    // index from a table that already holds this one.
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
        // Keys are taken literally: one that looks like a marker stays text, while its value is
        // decoded.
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
    // Unlike Json_DecodeObject, this path runs no filter and decodes marker strings whatever
    // g_JsonParseKeepStrings says.
    switch (json_object_get_type(json)) {
    case json_type_null: InitUndefined(out); return;
    case json_type_boolean: Value_InitReal(out, json_object_get_boolean(json) ? 1.0 : 0.0); return;
    case json_type_double: Value_InitReal(out, json_object_get_double(json)); return;
    case json_type_int: DecodeInteger(out, json_object_get_int64(json)); return;
    case json_type_string: DecodeString(out, json_object_get_string(json), false); return;
    case json_type_object:
        Value_InitReal(out, double(DsMap_FromJson(json)));
        // The value is just the index as a real, so map 3 is 3.0; the mark is what tells it from a
        // plain number. It is added after Value_InitReal, which sets the kind.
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
    // The text belongs to the json-c object, so it has to be copied before the caller releases the
    // tree.
    Value_SetStringCopy(&result, json_object_to_json_string_ext(json, flags));
}

} // namespace

void Json_DecodeObject(RValue* out, const char* key, json_object* json)
{
    // json-c represents JSON null as a null pointer and reports json_type_null for it, so no
    // separate null test is needed.
    switch (json_object_get_type(json)) {
    case json_type_null: InitUndefined(out); break;
    case json_type_boolean: Value_InitBool(out, json_object_get_boolean(json) != 0); break;
    case json_type_double: Value_InitReal(out, json_object_get_double(json)); break;
    case json_type_int: DecodeInteger(out, json_object_get_int64(json)); break;
    case json_type_string: DecodeString(out, json_object_get_string(json), g_JsonParseKeepStrings); break;
    case json_type_array: DecodeArray(out, json); break;
    case json_type_object: DecodeStruct(out, json); break;
    }
    // Runs once the value is complete, so the filter sees children before their parent; the
    // outermost value comes last, with the key its caller passed.
    Json_ApplyFilter(g_JsonParseFilter, key, out);
}

bool Json_ParseText(RValue* out, const char* text)
{
    InitUndefined(out);
    if (text == nullptr) return true;
    bool failed;
    json_object* json = Json_ParseWhole(text, &failed);
    if (failed) return false;
    // No tree without a failure is JSON null: out remains undefined and the parse counts as
    // successful.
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
        // Also reached with a null tree, which json_object_put accepts.
        json_object_put(json);
        return -1;
    }
    int32_t result = -1;
    // With an index of 0 or more, the result stays -1 even when keys were added. If no map has
    // that index, the text is parsed and dropped.
    if (index < 0) {
        result = DsMap_FromJson(json);
    } else if (CDS_Map* map = g_DsMaps.At(index)) {
        FillMapFromJson(map, json);
    }
    json_object_put(json);
    return result;
}

// ---- built-ins ----------------------------------------------------------------

void F_JsonEncode(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    JsonGlobalsScope scope(self);
    // The filter is a global shared with json_stringify; json_encode takes none, so it is cleared.
    g_JsonStringifyFilter = nullptr;
    const bool pretty = argc > 1 && Arg_GetBool(args, 1);
    // Held from the lookup until the text is built, so the map cannot go away in between.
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
    // A value that is not a string is never parsed: 5 gives a map whose "default" entry is 5.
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
    // Only an object becomes the map itself. Other JSON is wrapped, so "[1,2]" gives a map whose
    // "default" entry is a list, and text that does not parse is stored there unchanged.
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
    // Points into the argument array, so it is valid only while this call runs.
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
    // Undefined counts as no filter, so a script can set the third argument without supplying one.
    g_JsonParseFilter = argc > 1 && Value_Kind(&args[1]) != VALUE_UNDEFINED ? &args[1] : nullptr;
    g_JsonParseKeepStrings = argc > 2 && Arg_GetBool(args, 2);
    bool failed;
    json_object* json = Json_ParseWhole(Value_GetStringText(&args[0]) != nullptr ? Value_GetStringText(&args[0]) : "", &failed);
    if (failed) {
        RaiseScriptError("JSON parse error : %s", Json_LastError());
        return;
    }
    // JSON null leaves the result as the caller set it, and the filter is not run.
    if (json == nullptr) return;
    OwnedJson tree(json);
    ScopedValue value;
    Json_DecodeObject(&value.value, "", tree.Get());
    Value_Free(&result);
    // Ownership moves by plain copy: the old result is freed first, and the local is then reset so
    // that its destructor does not release what the result now holds.
    result = value.value;
    Value_InitUnset(&value.value);
}
