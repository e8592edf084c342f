// The machine-bound ds_map save and load built-ins.
#pragma once

#include "function/Function_Data_Structures.h"

// A new 81-byte block of the memory manager: the 80 lower-case hex digits
// of this machine's token and a zero byte. The caller frees it.
char* DsSecure_BuildToken();
// True when the zero-terminated text is exactly this machine's token.
bool DsSecure_CheckToken(const char* text);

DS_BUILTIN(F_DsMapSecureSave);
DS_BUILTIN(F_DsMapSecureSaveBuffer);
DS_BUILTIN(F_DsMapSecureLoad);
DS_BUILTIN(F_DsMapSecureLoadBuffer);
