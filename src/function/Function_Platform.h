// The engine and platform built-ins registered with the "Zebbo.." group:
// the per-device mouse calls and the input recorder's calls.
#pragma once

void Platform_InitFunctions();

#include <cstdint>

struct RValue;
class CInstance;

// The clipboard built-ins (registered with the miscellaneous group).
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
