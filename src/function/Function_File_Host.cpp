// The file group's search, folder and file-name built-ins over the save
// area and the bundle.
#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "function/Function_File.h"
#include "io/LoadSave.h"
#include "support/Support_FileM.h"

namespace {

void SetText(RValue& result, const char* text) { Value_SetStringCopy(&result, text != nullptr ? text : ""); }

} // namespace

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* pattern = Arg_GetString(args, 0);
    const uint32_t mask = Arg_GetUInt32(args, 1);
    File_FindFirst(LoadSave_SavePath(pattern).c_str(), LoadSave_BundlePath(pattern).c_str(), mask);
    SetText(result, File_FindNext());
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetText(result, File_FindNext()); }

void F_FileFindClose(RValue&, CInstance*, CInstance*, int32_t, RValue*) { File_FindClose(); }

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetText(result, File_GetExtension(Arg_GetString(args, 0))); }

void F_FilenameName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetText(result, File_GetName(Arg_GetString(args, 0))); }

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string path = LoadSave_SavePath(Arg_GetString(args, 0));
    Result_SetBool(result, !path.empty() && File_CreateDirectory(path.c_str()));
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    Result_SetBool(result, File_DirectoryExists(LoadSave_SavePath(name).c_str()) || File_DirectoryExists(LoadSave_BundlePath(name).c_str()));
}

