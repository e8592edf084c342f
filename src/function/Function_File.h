// The file built-ins' engine side.
//
// The file group's search, folder and file-name built-ins and its
// registration.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// The file search, folder and file-name built-ins.
void F_FileFindFirst(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindNext(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindClose(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FilenameName(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DirectoryCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DirectoryExists(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Registers the file, INI, JSON, HTTP, ZIP and CSV built-ins in their order.
void File_InitFunctions();
