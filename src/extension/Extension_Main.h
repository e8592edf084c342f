// The extension package table read from the data file's EXTN chunk, and the
// queries the engine and the script built-ins ask of it. Slots may be empty
// (a record offset of 0); every search skips them.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CExtensionPackage;

// Reads the chunk body: every offset, count and text is checked against
// the data file first; one outside it fails the load ("Error on load" and
// a line naming EXTN) and false comes back with no table.
bool Extension_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize);
void Extension_FreePackages();
int32_t Extension_GetPackageCount();
// Null for an empty slot or an index outside the table.
CExtensionPackage* Extension_GetPackage(int32_t index);

// The first package whose `name` equals the text exactly; -1 for none.
int32_t Extension_FindPackage(const char* name);
// Each releases out first, and gives undefined for an index outside the table.
void Extension_GetVersion(int32_t package, RValue* out);
void Extension_GetOptionCount(int32_t package, RValue* out);
void Extension_GetOptionNames(int32_t package, RValue* out);
// Also undefined when no option has the name.
void Extension_GetOptionValue(int32_t package, const char* option, RValue* out);
void Extension_GetOptionStruct(int32_t package, RValue* out);

// The id of the first function, by packages, files and functions in order,
// whose external name or name equals the text; -1 for none.
int32_t Extension_FindFunctionId(const char* name);
// The package's first function whose external name or name equals the
// text; null for none.
class CExtensionFunction;
CExtensionFunction* Extension_FindPackageFunction(const CExtensionPackage* package, const char* name);
// The name of the first function with the id in the first package where
// that name is not empty; null for none.
const char* Extension_GetFunctionName(int32_t id);
