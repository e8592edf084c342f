// The clipboard and window-handle built-ins over the platform layer.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// The clipboard built-ins (registered with the miscellaneous group).
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// window_handle and window_device: pointer values.
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WindowDevice(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
