// Native extension code: the libraries of the extension packages, the
// functions bound to their exports, and the calls into them.
//
// Invariants: a native handle is an index into the native function list,
// which only grows, so a handle stays valid for the run; a record whose
// module was cleared (external_free) is never called again. Native code is
// only ever loaded from a file of the game bundle, by its absolute path.
#pragma once

#include <cstdint>
#include <string>

#include "code/Code_Value.h"

// One bound native function.
struct DLL_RFunction {
    char* libraryPath;
    void* module; // null once the library has been freed
    char* exportName;
    void* address;
    int32_t form; // 0 plain name, 1 decorated name, 2 built-in signature
    int32_t argCount;
    int32_t argIsString[16];
    int32_t resultIsString;
};

inline constexpr int32_t EXTENSION_FORM_PLAIN = 0;
inline constexpr int32_t EXTENSION_FORM_DECORATED = 1;
inline constexpr int32_t EXTENSION_FORM_BUILTIN = 2;

// Loads, binds and initialises the packages' native files; right after the
// EXTN chunk is read.
void Extension_InitNative();
// The module of the name (shared with a record of the same path), or null
// with the load-failure line written. `path` gets the path of the module
// that loaded ("" when none did).
void* Extension_LoadDLL(const char* name, char* path, int32_t size);
// The absolute path of the file of that name in the game bundle, or "" when
// the bundle has no such file: no other folder is ever searched.
std::string Extension_ResolvePath(const char* name);
// The native handle, or -1 (with its message where the declaration is wrong
// or, with argument flags given, the export is missing).
int32_t Extension_BindFunction(void* module, const char* libraryPath, const char* exportName, int32_t defaultForm, int32_t argCount,
                               const int32_t* argIsString, bool resultIsString);
// Why the file at the path cannot be a library of this game; "" when its
// header is sound.
std::string Extension_ExplainLoadFailure(const char* path);
int32_t Extension_DefineExternal(const char* library, const char* function, int32_t callType, int32_t argCount, const int32_t* argIsString,
                                 bool resultIsString);
void Extension_FreeExternal(const char* library);
// Run each file's initialisation (finalisation) function; false, after the
// runtime error, when one is missing or fails.
bool Extension_Initialize();
bool Extension_Finalize();
void Extension_LoadPreGraphicsDLL(const char* files, const char* exportName, const char* argument);
// Null when the handle is not below the list's length.
DLL_RFunction* Extension_GetNativeFunction(int32_t handle);
// Forgets every record and table (the libraries stay mapped).
void Extension_FreeNative();

// The calls (id = the extension function's id; callable ids from 500001).
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
bool Extension_CallFunctionById(CInstance* self, CInstance* other, int32_t callableId, int32_t argc, RValue* args, RValue* result);
void Extension_CallDLLFunction(CInstance* self, CInstance* other, int32_t handle, int32_t argc, RValue* args, RValue* result);
// The native handle of an extension function id and its kind (-1 and -1
// outside the table).
int32_t Extension_GetNativeHandle(int32_t id, int32_t* kind);
