// The script table: scripts by index in SCPT chunk order, script id = index
// + 100000, and the script-file bodies of the GLOB chunk.
//
// Invariant: the names vector has one entry per table slot ("Missing Func"
// for an empty one), and the lookups by function and by code index cache
// their answers, misses included, so repeated queries never rescan.
#pragma once

#include <cstdint>
#include <vector>

#include "script/Script_Class.h"

using CompiledCode = void (*)();

extern CScript** g_ScriptTable;
extern int32_t g_ScriptCount;

void Script_Init();
// The SCPT chunk (offsets count from the start of the data file of fileSize
// bytes). False, with the load error reported, when the count does not fit
// the chunk, a record or its name lies outside the file, or a record names a
// code index outside the code table (Code_CheckRecordIndex).
bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
// Keeps the GLOB chunk's script-file bodies for Script_Prepare.
void Script_SetGlobalScripts(const int32_t* codeIndices, int32_t count);
// Binds every script to its compiled function and runs the script-file
// bodies once, stopping when one ends the game.
bool Script_Prepare();
void Script_Free();

CScript* Script_GetByIndex(int32_t index);
// A call of a script that has no code to run (neither a compiled function
// nor bytecode: its record named none) raises the error of a call to an
// unknown function, with the script's id. True when it was raised.
bool Script_RaiseIfNoCode(const CScript* script);
bool Script_Exists(int32_t indexOrId);
int32_t Script_Count();
int32_t Script_FindByName(const char* name);
int32_t Script_FindIndexByName(const char* name);
const char* Script_GetName(int32_t indexOrId);
CScript* Script_FindByFunction(CompiledCode fn);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
void Script_ListIds(std::vector<int32_t>& ids);
