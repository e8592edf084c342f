/*
 * Binds the script names of the file group to their C++ handlers and hands them to the built-in
 * registry in one table. Each row gives a name, a handler and an argument count. The CSV loader is
 * the one handler defined here; the others are declared in the included headers and defined
 * elsewhere. Registration first resets the file slots and then adds the rows, so the tables are
 * empty before a script can reach a handler by name.
 */
#include "function/Function_File.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/Code_Function.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_File_Http.h"
#include "function/Function_File_Json.h"
#include "function/Function_Math.h"
#include "function/Function_Zip.h"
#include "support/Support_Various.h"

namespace {

// A non-string argument leaves the result the grid reference -1.
void F_LoadCsv(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set before the argument is checked, so the error return below still leaves a grid reference
    // and not whatever the result held.
    Ds_MakeRef(&result, REFTYPE_DS_GRID, -1);
    // The kind is tested directly, so a number is turned down here and never reaches Arg_GetString
    // as a file name.
    if (args[0].kind != VALUE_STRING) {
        RaiseScriptError("load_csv - parameter should be a filename");
        return;
    }
    // Held until the function returns, so it covers both the load, which makes the grid, and the
    // reference built from its index. It is taken after the argument check, so the error path runs
    // without it.
    DsLock lock;
    // Replaces the -1 reference with one to the index Csv_Load returns.
    Ds_MakeRef(&result, REFTYPE_DS_GRID, Csv_Load(Arg_GetString(args, 0)));
}

// The file group also registers the INI, JSON, HTTP, ZIP and CSV built-ins.
const BuiltinRow kFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"file_attributes", F_FileAttributes, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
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
    {"load_csv", F_LoadCsv, 1},
};

} // namespace

// To add a built-in to the group, give it a row in the table above; nothing here needs to change.
void File_InitFunctions()
{
    // Also closes what is open, so calling this function again during play would end every open
    // slot.
    File_ResetSlots();
    // Adds the rows in table order. The array is passed whole, with no separate count to keep in
    // step.
    Function_AddRows(kFileBuiltins);
}
