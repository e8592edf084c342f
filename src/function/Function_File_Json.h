// JSON to script values: json-c trees (from the reader of
// support/Support_Json.h) to values, ds_maps and ds_lists, recognising the
// marker strings the writer produces; and the JSON built-ins.
#pragma once

#include <cstdint>

#include "support/Support_Json.h"

struct RValue;
struct json_object;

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

// The JSON built-ins, registered by the file group.
class CInstance;
void F_JsonEncode(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonDecode(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonStringify(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_JsonParse(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
