// Whole-file reads from the save area and the game bundle, at once or on a
// job worker.
//
// Invariant: a name never leads out of its area ("..", absolute paths and
// empty names are refused); data is handed over in a new zero-terminated
// block of the memory manager that the receiver frees.
#pragma once

#include <cstdint>
#include <string>

// The full path of a name in the save area or the bundle; empty when
// refused.
std::string LoadSave_SavePath(const char* name);
std::string LoadSave_BundlePath(const char* name);
bool LoadSave_SaveFileExists(const char* name);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
// The completion gets the data or null, its length and the user value.
using LoadSaveReadCompletion = void (*)(uint8_t* data, int32_t length, int32_t user);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCompletion completion, int32_t user);
