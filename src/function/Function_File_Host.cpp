// The file group's existence, copy, rename, attribute, search, folder,
// file-name, parameter and environment built-ins over the save area and the
// bundle.
#include <cstring>
#include <string>

#include "base/Text_UTF8.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "function/Function_File.h"
#include "io/LoadSave.h"
#include "io/Paths.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runner/Quarnel.h"
#include "support/Support_FileM.h"

namespace {

// Turns a null into an empty string, so scripts get a string whether or not the helper found
// something.
void SetTextOrEmpty(RValue& result, const char* text) { Value_SetStringCopy(&result, text != nullptr ? text : ""); }

// Takes over a block of the memory manager. The copy has to come before the free, and the caller
// must not touch the text afterwards.
void SetOwnedText(RValue& result, char* text)
{
    SetTextOrEmpty(result, text);
    MemoryManager_Free(text);
}

// A name without a folder part takes the folder of where it is found: the
// save area, else the bundle; found nowhere, it has none.
std::string PathWithFolder(const char* path)
{
    // Either slash counts as a folder part, and such a path is returned unchanged without looking
    // at the disk.
    if (UTF8_FindLastOf(path, '/', '\\') != nullptr) return path;
    if (LoadSave_SaveFileExists(path)) return LoadSave_SavePath(path);
    if (LoadSave_BundleFileExists(path)) return LoadSave_BundlePath(path);
    return "";
}

} // namespace

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* pattern = Arg_GetString(args, 0);
    const uint32_t mask = Arg_GetUInt32(args, 1);
    // Both areas are searched with the same pattern. The search state is kept behind
    // File_FindFirst, which returns nothing here, so the first match is fetched by the
    // File_FindNext call below.
    File_FindFirst(LoadSave_SavePath(pattern).c_str(), LoadSave_BundlePath(pattern).c_str(), mask);
    // With no match left the script gets an empty string, which is how a search loop knows to
    // stop.
    SetTextOrEmpty(result, File_FindNext());
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetTextOrEmpty(result, File_FindNext()); }

void F_FileFindClose(RValue&, CInstance*, CInstance*, int32_t, RValue*) { File_FindClose(); }

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetTextOrEmpty(result, File_GetExtension(Arg_GetString(args, 0))); }

void F_FilenameName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetTextOrEmpty(result, File_GetName(Arg_GetString(args, 0))); }

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string path = LoadSave_SavePath(Arg_GetString(args, 0));
    // An empty save path counts as failure, and && keeps it from reaching File_CreateDirectory.
    Result_SetBool(result, !path.empty() && File_CreateDirectory(path.c_str()));
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    // A folder in either area is enough.
    Result_SetReal(result, File_DirectoryExists(LoadSave_SavePath(name).c_str()) || File_DirectoryExists(LoadSave_BundlePath(name).c_str()) ? 1 : 0);
}


void F_FileExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    Result_SetReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1 : 0);
}

// Bundle files are never deleted: only the save area is looked at.
void F_FileDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    Result_SetBool(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name));
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* from = Arg_GetString(args, 0);
    const std::string to = LoadSave_SavePath(Arg_GetString(args, 1));
    // Source and destination both lie in the save area, so a file found only in the bundle cannot
    // be renamed. File_Rename reports success as 0.
    Result_SetBool(result, LoadSave_SaveFileExists(from) && !to.empty() && File_Rename(LoadSave_SavePath(from).c_str(), to.c_str()) == 0);
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* source = Arg_GetString(args, 0);
    const char* destination = Arg_GetString(args, 1);
    // Set up front, so both early returns below report -1; only a finished copy changes it to 0.
    Result_SetReal(result, -1);
    int32_t size = 0;
    uint8_t* data = nullptr;
    // A save file hides a bundle file of the same name.
    if (LoadSave_SaveFileExists(source)) {
        data = LoadSave_ReadSaveFile(source, &size);
    } else if (LoadSave_BundleFileExists(source)) {
        data = LoadSave_ReadBundleFile(source, &size);
    }
    // Covers a source found in neither area as well as one that could not be read.
    if (data == nullptr) {
        g_OutputConsole.Output("Unable to open source file %s\n", source);
        return;
    }
    // Through the save area's one writer: a copy cut short leaves the old
    // destination whole.
    const bool written = LoadSave_WriteSaveFile(destination, data, size);
    // Freed before the outcome is tested, so the failure path releases the data too.
    MemoryManager_Free(data);
    if (!written) {
        g_OutputConsole.Output("Unable to open destination file %s\n", destination);
        return;
    }
    Result_SetReal(result, 0);
}

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const uint32_t mask = Arg_GetUInt32(args, 1);
    // Keeps only the attribute bits asked for: mask 3 against attributes 5 gives 1.
    Result_SetReal(result, mask & File_GetAttributes(LoadSave_SavePath(name).c_str(), LoadSave_BundlePath(name).c_str()));
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string path = LoadSave_SavePath(Arg_GetString(args, 0));
    // The script gets no result, so a refused or failed removal is silent.
    if (!path.empty()) File_DeleteDirectory(path.c_str());
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* path = Arg_GetString(args, 0);
    // Checked before PathWithFolder, which would build a std::string from the null.
    if (path == nullptr) {
        RaiseScriptError("null string passed to filename_path");
        return;
    }
    // The empty text is duplicated because SetOwnedText frees what it is given, and a literal must
    // not be freed.
    SetOwnedText(result, path[0] == '\0' ? MemoryManager_StrDup("") : Support_DirectoryOf(PathWithFolder(path).c_str(), true));
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* path = Arg_GetString(args, 0);
    if (path == nullptr) {
        RaiseScriptError("null string passed to filename_dir");
        return;
    }
    char* directory = Support_DirectoryOf(PathWithFolder(path).c_str(), true);
    const size_t length = std::strlen(directory);
    // Drops the closing separator in place, so "saves/" becomes "saves". The length test keeps a
    // root of just "/" whole.
    if (length > 1 && (directory[length - 1] == '/' || directory[length - 1] == '\\')) directory[length - 1] = '\0';
    SetOwnedText(result, directory);
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetOwnedText(result, File_GetDrive(Arg_GetString(args, 0))); }

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string path = Arg_GetString(args, 0);
    const std::string extension = Arg_GetString(args, 1);
    // Only the last dot counts, and it goes with the old extension: "a.b.txt" with ".dat" gives
    // "a.b.dat".
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        Value_SetStringCopy(&result, (path.substr(0, dot) + extension).c_str());
        return;
    }
    // A path without a dot gets one unless the extension brings its own: "save" gives "save.dat"
    // for both "dat" and ".dat". An empty extension adds nothing.
    const bool addDot = !extension.empty() && extension[0] != '.';
    Value_SetStringCopy(&result, (path + (addDot ? "." : "") + extension).c_str());
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Param_GetCount()); }

void F_ParameterString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetTextOrEmpty(result, Param_GetString(Arg_GetInt32(args, 0))); }

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    char* value = Platform_GetEnv(Arg_GetString(args, 0));
    // An unset variable reads as an empty string, duplicated so that SetOwnedText has a block of
    // its own to free.
    SetOwnedText(result, value != nullptr ? value : MemoryManager_StrDup(""));
}
