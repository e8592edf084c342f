// The drawing built-ins. Least form: screen capture.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CInstance;

void Graphics_InitFunctions();

void F_ScreenSave(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ScreenSavePart(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
