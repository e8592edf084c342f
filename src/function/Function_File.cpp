#include "function/Function_File.h"

#include <json-c/json.h>

#include <string_view>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/GC.h"
#include "code/ObjectBase.h"

namespace {

void InitUndefined(RValue* out)
{
    Value_InitUnset(out);
    out->kind = VALUE_UNDEFINED;
}

void FromJson(RValue* out, json_object* json);

void ArrayFromJson(RValue* out, json_object* json)
{
    Value_InitUnset(out);
    Array_MakeEmptyValue(out, GC_TopRoot());
    const size_t length = json_object_array_length(json);
    for (size_t i = 0; i < length; ++i) {
        RValue element;
        FromJson(&element, json_object_array_get_idx(json, i));
        Array_SetElement(out, &element, nullptr, int32_t(i));
        Value_Free(&element);
    }
}

void StructFromJson(RValue* out, json_object* json)
{
    Value_NewStruct(out);
    // Members copied in are stored into this struct.
    GC_PushRoot(out->obj);
    json_object_object_foreach(json, key, member)
    {
        RValue value;
        FromJson(&value, member);
        out->obj->SetMemberValue(key, &value, VALUE_FLAGS_ALL);
        Value_Free(&value);
    }
    GC_PopRoot();
}

void FromJson(RValue* out, json_object* json)
{
    switch (json_object_get_type(json)) {
    case json_type_boolean: Value_InitBool(out, json_object_get_boolean(json) != 0); return;
    case json_type_double:
    case json_type_int: Value_InitReal(out, json_object_get_double(json)); return;
    case json_type_string: Value_InitStringCopy(out, json_object_get_string(json)); return;
    case json_type_array: ArrayFromJson(out, json); return;
    case json_type_object: StructFromJson(out, json); return;
    case json_type_null: break;
    }
    InitUndefined(out);
}

} // namespace

bool Json_ParseText(RValue* out, const char* text)
{
    json_object* json = json_tokener_parse(text);
    if (json == nullptr && (text == nullptr || std::string_view(text) != "null")) {
        InitUndefined(out);
        return false;
    }
    FromJson(out, json);
    json_object_put(json);
    return true;
}
