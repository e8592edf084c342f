// The file group: files by slot, files and folders of the save area and the
// bundle, INI documents, CSV tables, JSON, HTTP and ZIP archives.
//
// The handlers of the family files and the group's registration.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// The handlers of the family files, registered by File_InitFunctions.
#define FILE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// Binary and text files by slot.
FILE_BUILTIN(F_FileBinOpen);
FILE_BUILTIN(F_FileBinClose);
FILE_BUILTIN(F_FileBinRewrite);
FILE_BUILTIN(F_FileBinPosition);
FILE_BUILTIN(F_FileBinSize);
FILE_BUILTIN(F_FileBinSeek);
FILE_BUILTIN(F_FileBinReadByte);
FILE_BUILTIN(F_FileBinWriteByte);
FILE_BUILTIN(F_FileTextOpenRead);
FILE_BUILTIN(F_FileTextOpenWrite);
FILE_BUILTIN(F_FileTextOpenAppend);
FILE_BUILTIN(F_FileTextOpenFromString);
FILE_BUILTIN(F_FileTextClose);
FILE_BUILTIN(F_FileTextReadString);
FILE_BUILTIN(F_FileTextReadReal);
FILE_BUILTIN(F_FileTextReadln);
FILE_BUILTIN(F_FileTextEof);
FILE_BUILTIN(F_FileTextEoln);
FILE_BUILTIN(F_FileTextWriteString);
FILE_BUILTIN(F_FileTextWriteReal);
FILE_BUILTIN(F_FileTextWriteln);

// Files, folders, searches, file names, parameters and the environment.
FILE_BUILTIN(F_FileExists);
FILE_BUILTIN(F_FileDelete);
FILE_BUILTIN(F_FileRename);
FILE_BUILTIN(F_FileCopy);
FILE_BUILTIN(F_FileAttributes);
FILE_BUILTIN(F_DirectoryExists);
FILE_BUILTIN(F_DirectoryCreate);
FILE_BUILTIN(F_DirectoryDestroy);
FILE_BUILTIN(F_FileFindFirst);
FILE_BUILTIN(F_FileFindNext);
FILE_BUILTIN(F_FileFindClose);
FILE_BUILTIN(F_FilenameName);
FILE_BUILTIN(F_FilenamePath);
FILE_BUILTIN(F_FilenameDir);
FILE_BUILTIN(F_FilenameDrive);
FILE_BUILTIN(F_FilenameExt);
FILE_BUILTIN(F_FilenameChangeExt);
FILE_BUILTIN(F_ParameterCount);
FILE_BUILTIN(F_ParameterString);
FILE_BUILTIN(F_EnvironmentGetVariable);

// The one INI document scripts work on (null when none is open).
class IniFile;
extern IniFile* g_IniFile;
FILE_BUILTIN(F_IniOpen);
FILE_BUILTIN(F_IniOpenFromString);
FILE_BUILTIN(F_IniClose);
FILE_BUILTIN(F_IniReadString);
FILE_BUILTIN(F_IniReadReal);
FILE_BUILTIN(F_IniWriteString);
FILE_BUILTIN(F_IniWriteReal);
FILE_BUILTIN(F_IniKeyExists);
FILE_BUILTIN(F_IniSectionExists);
FILE_BUILTIN(F_IniKeyDelete);
FILE_BUILTIN(F_IniSectionDelete);

// Empties both slot tables (registration), closing what is open.
void File_ResetSlots();
// Game end and restart: every open binary file is closed (written back when
// writable) and the asynchronous request list emptied.
void File_CloseAllBinaryFiles();
// Shutdown: every open text file is closed (written back when writable).
void TextFile_CloseAll();

// Registers the file, INI, JSON, HTTP, ZIP and CSV built-ins in their order.
void File_InitFunctions();
