// The file and JSON built-ins' engine side.
//
// The JSON text parser that the engine uses to turn a text into a script
// value, and the file group's registration.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// Parses the whole text as JSON into out (raw storage): numbers as reals,
// texts as strings, true and false as bools, null as undefined, arrays as
// arrays and objects as structs. False, with out undefined, when the text is
// not JSON.
bool Json_ParseText(RValue* out, const char* text);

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
