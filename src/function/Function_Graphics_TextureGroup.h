// Texture groups added at run time from image files or buffers, with the
// sprites a definition (a struct, or JSON text) places on their textures.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CInstance;

void F_TextureGroupAdd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureGroupDelete(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
