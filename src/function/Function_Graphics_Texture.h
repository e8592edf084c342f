// The texture built-ins of the graphics table.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Declares script handlers in the common built-in signature. The width, height and UV queries
// answer through the result value, while the global scale, preload and priority calls act on
// texture pages and leave the result untouched.
class CInstance;

void F_TextureGetWidth(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureGetHeight(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureGetUVs(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureGlobalScale(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TexturePreload(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TextureSetPriority(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
