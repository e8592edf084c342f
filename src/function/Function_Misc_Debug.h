// Debug output, the debug_event command word and the debug overlay's
// switches (registered by Misc_InitFunctions).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Switches of debug_event that the error dialog and the present path read.
struct DebugSwitches {
    bool outputDebug = false;
    bool breakOnError = false;
    bool allowTearing = false;
    bool swapChainRebuild = false;
    bool presentRestart = false;
    bool presentDoNotWait = false;
};
extern DebugSwitches g_DebugSwitches;

// Prints a value's text on the output console with one line break; texts
// longer than 1024 characters go out in pieces of 1023.
void Debug_PrintValue(const RValue* value);

#define DEBUG_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
DEBUG_BUILTIN(F_ShowDebugMessage);
DEBUG_BUILTIN(F_ShowDebugMessageExt);
DEBUG_BUILTIN(F_ShowDebugOverlay);
DEBUG_BUILTIN(F_IsDebugOverlayOpen);
DEBUG_BUILTIN(F_ShowDebugLog);
DEBUG_BUILTIN(F_DebugEvent);
#undef DEBUG_BUILTIN
