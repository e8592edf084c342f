// The window built-ins: caption, colour, cursor, the mouse in the window and
// through the views, and the displays. The drawing family's table
// (Graphics_InitFunctions) registers them at their places among its rows.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

#define WINDOW_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
WINDOW_BUILTIN(F_WindowSetCaption);
WINDOW_BUILTIN(F_WindowGetCaption);
WINDOW_BUILTIN(F_WindowSetColour);
WINDOW_BUILTIN(F_WindowSetCursor);
WINDOW_BUILTIN(F_WindowMouseSetLocked);
WINDOW_BUILTIN(F_WindowMouseGetLocked);
WINDOW_BUILTIN(F_WindowEnableBorderless);
WINDOW_BUILTIN(F_WindowGetVisibleRects);
#undef WINDOW_BUILTIN

// Readings and no-ops, each an instance of one shared template.
extern const BuiltinHandler F_WindowGetFullscreen;
extern const BuiltinHandler F_WindowGetBorderlessFullscreen;
extern const BuiltinHandler F_WindowGetWidth;
extern const BuiltinHandler F_WindowGetHeight;
extern const BuiltinHandler F_WindowGetX;
extern const BuiltinHandler F_WindowGetY;
extern const BuiltinHandler F_WindowSetMinWidth;
extern const BuiltinHandler F_WindowSetMaxWidth;
extern const BuiltinHandler F_WindowSetMinHeight;
extern const BuiltinHandler F_WindowSetMaxHeight;
extern const BuiltinHandler F_WindowGetColour;
extern const BuiltinHandler F_WindowGetCursor;
extern const BuiltinHandler F_WindowMouseGetDeltaX;
extern const BuiltinHandler F_WindowMouseGetDeltaY;
extern const BuiltinHandler F_WindowMouseGetX;
extern const BuiltinHandler F_WindowMouseGetY;
extern const BuiltinHandler F_WindowViewMouseGetX;
extern const BuiltinHandler F_WindowViewMouseGetY;
extern const BuiltinHandler F_WindowViewsMouseGetX;
extern const BuiltinHandler F_WindowViewsMouseGetY;
extern const BuiltinHandler F_WindowViewMouseSet;
extern const BuiltinHandler F_WindowViewsMouseSet;
extern const BuiltinHandler F_WindowDefault;
extern const BuiltinHandler F_WindowGetShowicons;
extern const BuiltinHandler F_WindowGetSizeable;
extern const BuiltinHandler F_WindowGetStayontop;
extern const BuiltinHandler F_WindowSetShowicons;
extern const BuiltinHandler F_WindowSetSizeable;
extern const BuiltinHandler F_WindowSetStayontop;
extern const BuiltinHandler F_WindowSetVisible;
extern const BuiltinHandler F_WindowGetVisible;
