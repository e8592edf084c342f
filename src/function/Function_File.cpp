#include "function/Function_File.h"

#include <json-c/json.h>

#include <string_view>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/Code_Function.h"
#include "function/Function_Math.h"
#include "function/Function_Zip.h"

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

namespace {

// The file group also registers the INI, JSON, HTTP, ZIP and CSV built-ins;
// families not built yet raise "<name>: not implemented".
constexpr BuiltinHandler kTodo = F_NotImplemented;
const BuiltinRow kFileBuiltins[] = {
    {"file_bin_open", kTodo, 2},
    {"file_bin_close", kTodo, 1},
    {"file_bin_rewrite", kTodo, 1},
    {"file_bin_position", kTodo, 1},
    {"file_bin_size", kTodo, 1},
    {"file_bin_seek", kTodo, 2},
    {"file_bin_read_byte", kTodo, 1},
    {"file_bin_write_byte", kTodo, 2},
    {"file_text_open_read", kTodo, 1},
    {"file_text_open_write", kTodo, 1},
    {"file_text_open_append", kTodo, 1},
    {"file_text_open_from_string", kTodo, 1},
    {"file_text_close", kTodo, 1},
    {"file_text_read_string", kTodo, 1},
    {"file_text_read_real", kTodo, 1},
    {"file_text_readln", kTodo, 1},
    {"file_text_eof", kTodo, 1},
    {"file_text_eoln", kTodo, 1},
    {"file_text_write_string", kTodo, 2},
    {"file_text_write_real", kTodo, 2},
    {"file_text_writeln", kTodo, 1},
    {"file_exists", kTodo, 1},
    {"file_delete", kTodo, 1},
    {"file_rename", kTodo, 2},
    {"file_copy", kTodo, 2},
    {"file_attributes", kTodo, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", kTodo, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", kTodo, 1},
    {"filename_dir", kTodo, 1},
    {"filename_drive", kTodo, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", kTodo, 2},
    {"parameter_count", kTodo, 0},
    {"parameter_string", kTodo, 1},
    {"environment_get_variable", kTodo, 1},
    {"ini_open", kTodo, 1},
    {"ini_open_from_string", kTodo, 1},
    {"ini_close", kTodo, 0},
    {"ini_read_string", kTodo, 3},
    {"ini_read_real", kTodo, 3},
    {"ini_write_string", kTodo, 3},
    {"ini_write_real", kTodo, 3},
    {"ini_key_exists", kTodo, 2},
    {"ini_section_exists", kTodo, 1},
    {"ini_key_delete", kTodo, 2},
    {"ini_section_delete", kTodo, 1},
    {"json_encode", kTodo, -1},
    {"json_decode", kTodo, 1},
    {"json_stringify", kTodo, -1},
    {"json_parse", kTodo, 1},
    {"http_get", kTodo, 1},
    {"http_get_file", kTodo, 2},
    {"http_post_string", kTodo, 2},
    {"http_request", kTodo, 4},
    {"http_get_connect_timeout", kTodo, 0},
    {"http_set_connect_timeout", kTodo, 1},
    {"http_get_request_crossorigin", kTodo, 0},
    {"http_set_request_crossorigin", kTodo, 1},
    {"zip_create", F_ZipCreate, -1},
    {"zip_add_file", F_ZipAddFile, 3},
    {"zip_save", F_ZipSave, 2},
    {"zip_unzip", F_ZipUnzip, 2},
    {"zip_unzip_async", F_ZipUnzipAsync, 2},
    {"load_csv", kTodo, 1},
};

} // namespace

void File_InitFunctions() { Function_AddRows(kFileBuiltins); }
