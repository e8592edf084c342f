#include "function/Function_Window.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Graphics_WindowServices.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "option/Option_Main.h"
#include "run/Run_Main.h"
#include "io/IO_Main.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

using Reading = double (*)();

template <Reading kRead> void F_Read(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, kRead()); }

double ClientWidth()
{
    int32_t w, h;
    PlatformInput_GetClientSize(&w, &h);
    return w;
}
double ClientHeight()
{
    int32_t w, h;
    PlatformInput_GetClientSize(&w, &h);
    return h;
}
double ClientX()
{
    int32_t x, y;
    PlatformWindow_GetClientPosition(&x, &y);
    return x;
}
double ClientY()
{
    int32_t x, y;
    PlatformWindow_GetClientPosition(&x, &y);
    return y;
}
double Colour() { return Window_GetColour(); }
double Cursor() { return Window_GetCursor(); }
double FullScreen() { return g_SharedRunnerBlock->fullScreen; }
double BorderlessFullScreen() { return g_SharedRunnerBlock->borderlessFullScreen; }
double MouseX() { return IO_GetDeviceRawX(0); }
double MouseY() { return IO_GetDeviceRawY(0); }
double MouseDeltaX() { return g_InputState.mouseDeltaX; }
double MouseDeltaY() { return g_InputState.mouseDeltaY; }
double ViewsMouseX() { return IO_GetMouseRoomX(0); }
double ViewsMouseY() { return IO_GetMouseRoomY(0); }

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetCaption(Arg_GetString(args, 0)); }
void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, Window_GetCaption()); }
void F_WindowSetColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetColour(Arg_GetUInt32(args, 0)); }
void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetCursor(Arg_GetInt32(args, 0)); }
void F_WindowMouseSetLocked(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetMouseLocked(Arg_GetBool(args, 0)); }
void F_WindowMouseGetLocked(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, g_InputState.mouseLocked); }
void F_WindowEnableBorderless(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_SharedRunnerBlock->borderlessFullScreen = Arg_GetBool(args, 0) ? 1 : 0;
}

// Values of 0 or below mean no limit; the window procedure enforces them.
template <int32_t SharedRunnerBlock::*kLimit> void F_WindowSetLimit(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_SharedRunnerBlock->*kLimit = Arg_GetInt32(args, 0);
}

// Device 0 through one view; 0 when its port is not active.
template <bool kX> void F_WindowViewMouse(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t x = 0, y = 0;
    View_WindowToRoom(Arg_GetInt32(args, 0), IO_GetDeviceRawX(0), IO_GetDeviceRawY(0), true, &x, &y);
    Result_SetReal(result, kX ? x : y);
}

void F_WindowGetVisibleRects(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t count = 0;
    double* values = Display_EnumerateMonitors(Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &count);
    Value_Free(&result);
    Array_CreateFromReals(&result, values, 8 * count);
    MEM_FREE(values);
}

double DisplayWidth() { return GR_D3D_GetDisplayWidth(); }
double DisplayHeight() { return GR_D3D_GetDisplayHeight(); }
double DisplayFrequency()
{
    WindowHandle window = Window_GetMain();
    return window != nullptr ? PlatformWindow_GetRefreshRate(window) : 0;
}
double DisplayMouseX() { return GR_D3D_GetMouseScreenX(); }
double DisplayMouseY() { return GR_D3D_GetMouseScreenY(); }
double TimingMethod() { return g_TimingMethod; }
double SleepMargin() { return g_SleepMargin; }
double ShowBorder() { return Window_GetShowBorder() ? 1 : 0; }

// The level counts only when every bit of it is a level the device has.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t level = Arg_GetInt32(args, 0) & 0xFF;
    g_MultisampleLevel = level != 0 && (level & ~g_SupportedSampleMask) == 0 ? level : 0;
    GR_D3D_SetVSync(Arg_GetBool(args, 1));
    g_DisplayResetCountdown = 1;
}

void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { GR_D3D_SetMouseScreenPos(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t method = Arg_GetInt32(args, 0);
    if (method < 0 || method > 3) return;
    g_TimingMethod = method;
    g_FrameRateLimited = method != 2;
}

void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_SleepMargin = Arg_GetInt32(args, 0); }

void F_WindowCenter(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Window_Center(); }
void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetFullscreen(Arg_GetBool(args, 0)); }
void F_WindowSetShowBorder(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetShowBorder(Arg_GetBool(args, 0)); }
void F_WindowMinimise(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Window_Minimise(); }
void F_WindowRestore(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Window_Restore(); }
void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetPosition(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
void F_WindowSetSize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetSize(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Window_SetRectangle(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}
void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetMousePosition(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
double Zero() { return 0; }
double One() { return 1; }

const BuiltinRow kWindowBuiltins[] = {
    {"window_get_fullscreen", F_Read<FullScreen>, 0},
    {"window_enable_borderless_fullscreen", F_WindowEnableBorderless, 1},
    {"window_get_borderless_fullscreen", F_Read<BorderlessFullScreen>, 0},
    {"window_get_width", F_Read<ClientWidth>, 0},
    {"window_get_height", F_Read<ClientHeight>, 0},
    {"window_get_x", F_Read<ClientX>, 0},
    {"window_get_y", F_Read<ClientY>, 0},
    {"window_set_min_width", F_WindowSetLimit<&SharedRunnerBlock::minWidth>, 1},
    {"window_set_max_width", F_WindowSetLimit<&SharedRunnerBlock::maxWidth>, 1},
    {"window_set_min_height", F_WindowSetLimit<&SharedRunnerBlock::minHeight>, 1},
    {"window_set_max_height", F_WindowSetLimit<&SharedRunnerBlock::maxHeight>, 1},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_get_colour", F_Read<Colour>, 0},
    {"window_get_color", F_Read<Colour>, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_Read<Cursor>, 0},
    {"window_mouse_set_locked", F_WindowMouseSetLocked, 1},
    {"window_mouse_get_locked", F_WindowMouseGetLocked, 0},
    {"window_mouse_get_delta_x", F_Read<MouseDeltaX>, 0},
    {"window_mouse_get_delta_y", F_Read<MouseDeltaY>, 0},
    {"window_mouse_get_x", F_Read<MouseX>, 0},
    {"window_mouse_get_y", F_Read<MouseY>, 0},
    {"window_view_mouse_get_x", F_WindowViewMouse<true>, 1},
    {"window_view_mouse_get_y", F_WindowViewMouse<false>, 1},
    {"window_views_mouse_get_x", F_Read<ViewsMouseX>, 0},
    {"window_views_mouse_get_y", F_Read<ViewsMouseY>, 0},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_set", F_Nothing, 2},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_default", F_Nothing, 0},
    {"window_get_showicons", F_Read<Zero>, 0},
    {"window_get_sizeable", F_Read<Zero>, 0},
    {"window_get_stayontop", F_Read<Zero>, 0},
    {"window_set_showicons", F_Nothing, 1},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_set_visible", F_Nothing, 1},
    {"window_get_visible", F_Read<One>, 0},
    {"window_center", F_WindowCenter, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_showborder", F_Read<ShowBorder>, 0},
    {"window_set_showborder", F_WindowSetShowBorder, 1},
    {"window_minimise", F_WindowMinimise, 0},
    {"window_minimize", F_WindowMinimise, 0},
    {"window_restore", F_WindowRestore, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"display_get_width", F_Read<DisplayWidth>, 0},
    {"display_get_height", F_Read<DisplayHeight>, 0},
    {"display_get_frequency", F_Read<DisplayFrequency>, 0},
    {"display_get_orientation", F_Read<Zero>, 0},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_Read<DisplayMouseX>, 0},
    {"display_mouse_get_y", F_Read<DisplayMouseY>, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_Read<TimingMethod>, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_Read<SleepMargin>, 0},
    {"display_set_ui_visibility", F_Read<Zero>, 1},
    {"display_set_windows_alternate_sync", F_Read<Zero>, 1},
};

} // namespace

void Window_InitFunctions() { Function_AddRows(kWindowBuiltins); }
