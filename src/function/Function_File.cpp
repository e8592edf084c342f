#include "function/Function_File.h"

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/Code_Function.h"
#include "function/Function_File_Http.h"
#include "function/Function_File_Json.h"
#include "function/Function_Math.h"
#include "function/Function_Zip.h"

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
    {"json_encode", F_JsonEncode, -1},
    {"json_decode", F_JsonDecode, 1},
    {"json_stringify", F_JsonStringify, -1},
    {"json_parse", F_JsonParse, 1},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_connect_timeout", F_HttpGetConnectTimeout, 0},
    {"http_set_connect_timeout", F_HttpSetConnectTimeout, 1},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1},
    {"zip_create", F_ZipCreate, -1},
    {"zip_add_file", F_ZipAddFile, 3},
    {"zip_save", F_ZipSave, 2},
    {"zip_unzip", F_ZipUnzip, 2},
    {"zip_unzip_async", F_ZipUnzipAsync, 2},
    {"load_csv", kTodo, 1},
};

} // namespace

void File_InitFunctions() { Function_AddRows(kFileBuiltins); }
