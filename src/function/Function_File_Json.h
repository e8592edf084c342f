// The JSON bridge: script values, ds_maps and ds_lists to json-c values and
// back, with the marker strings that carry what JSON cannot hold.
//
// Markers, written and recognised exactly: "@@nan$$", "@@infinity$$",
// "@@-infinity$$"; "@i64@<hex>$i64$" for an int64 that neither the int32
// range nor a double holds; "@ref <type>(<name or index>)" for references.
//
// The filter and flag globals belong to the running json_stringify or
// json_parse; both save them on entry and restore them on exit, so a filter
// may call them again. Every conversion that reads data structures holds
// DsMutex.
#pragma once

#include <cstdint>

struct RValue;
struct json_object;

// Cleared by option bit 30: text after the parsed value is then allowed.
extern bool g_JsonStrict;

// The json-c value of a script value (null for JSON null), through the
// running json_stringify's filter.
json_object* Json_EncodeValue(const char* key, const RValue* value);
// Converts one JSON value into raw storage, through the running
// json_parse's filter.
void Json_DecodeObject(RValue* out, const char* key, json_object* json);
// Parses the whole text into raw storage. A null text gives true and
// undefined; a text that is not JSON gives false with out undefined and the
// reason kept as the last parse error. Raises nothing.
bool Json_ParseText(RValue* out, const char* text);

// A new ds_map filled from a JSON object; its index.
int32_t DsMap_FromJson(json_object* json);
// Parses text under DsMutex. With index < 0 a new map and its index; else
// the text's keys are added to the map at index and the result is -1. Text
// that is no JSON object changes nothing and gives -1.
int32_t DsMap_FromJsonText(const char* text, int32_t index);
// Replaces *out (freed first) with a new copy of the map's spaced JSON
// text; nothing when no map has the index.
void DsMap_ToJsonText(int32_t index, char** out);

// The JSON built-ins, registered by the file group.
class CInstance;
void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonStringify(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonParse(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
