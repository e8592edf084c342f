/*
 * Implements the script-facing window, mouse and display functions as thin layers over the window,
 * input and graphics modules. Plain readings are parameterless functions returning double, which
 * the F_Read template wraps into the built-in signature; setters convert their arguments and pass
 * them on or store them in shared globals. The handler constants at the end bind public names to
 * template instances, so a new reading needs a small function and one such line. Settings without
 * an effect here are bound to shared no-op or fixed-value handlers.
 */
#include "function/Function_Window.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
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

// The reading is a template argument, not a runtime value, so each instance is a separate plain
// function whose address fits BuiltinHandler. Integer and flag readings become doubles on their
// way out of the wrapped function.
template <Reading kRead> void F_Read(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, kRead()); }

double ClientWidth()
{
    // The platform call fills both sizes at once, so each of the two readings asks for the pair
    // and drops one half.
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
    // As with the size, position comes as a pair; x and y are two separate calls and may straddle
    // a window move.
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
// Raw readings are in window coordinates, which is why F_WindowViewMouse can feed them to
// View_WindowToRoom; the ViewsMouse pair below is already in room coordinates.
double MouseX() { return IO_GetDeviceRawX(0); }
double MouseY() { return IO_GetDeviceRawY(0); }
double MouseDeltaX() { return g_InputState.mouseDeltaX; }
double MouseDeltaY() { return g_InputState.mouseDeltaY; }
double ViewsMouseX() { return IO_GetMouseRoomX(0); }
double ViewsMouseY() { return IO_GetMouseRoomY(0); }

// Values of 0 or below mean no limit; the window keeps to them from now on.
template <int32_t SharedRunnerBlock::*kLimit> void F_WindowSetLimit(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The limit to write is chosen at compile time by a member pointer. F_WindowSetMinWidth called
    // with 640 stores 640 in minWidth and leaves the other three limits alone; the call after it
    // then applies the stored limits, so the store must come first.
    g_SharedRunnerBlock->*kLimit = Arg_GetInt32(args, 0);
    Window_ApplySizeLimits();
}

// Device 0 through one view; 0 when its port is not active.
template <bool kX> void F_WindowViewMouse(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The zeros are the answer for an inactive port, so they must be set before the call. Both
    // coordinates are converted each time and kX picks the one returned.
    int32_t x = 0, y = 0;
    View_WindowToRoom(Arg_GetInt32(args, 0), IO_GetDeviceRawX(0), IO_GetDeviceRawY(0), true, &x, &y);
    Result_SetReal(result, kX ? x : y);
}

// Leaves the result as the caller set it, unlike F_Read<Zero>, which writes a real 0.
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
double Zero() { return 0; }
double One() { return 1; }

double DisplayWidth() { return GR_D3D_GetDisplayWidth(); }
double DisplayHeight() { return GR_D3D_GetDisplayHeight(); }
// 0 when there is no window to ask or its display's mode is unknown.
double DisplayFrequency()
{
    // The main window is looked up on each call and not kept, so the rate is asked of the window
    // that exists now.
    WindowHandle window = Window_GetMain();
    return window != nullptr ? PlatformWindow_GetRefreshRate(window) : 0;
}
double DisplayMouseX() { return GR_D3D_GetMouseScreenX(); }
double DisplayMouseY() { return GR_D3D_GetMouseScreenY(); }
double TimingMethod() { return g_TimingMethod; }
double SleepMargin() { return g_SleepMargin; }
double ShowBorder() { return Window_GetShowBorder() ? 1 : 0; }

} // namespace

// The level counts only when every bit of it is a level the device has.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Only the low byte counts, so 260 is read as 4. With a supported mask of 14 (bits 2, 4 and
    // 8), 4 passes; 3 has bit 1 outside the mask and gives 0. The mask test alone would also pass
    // 6, since both its bits are supported.
    const int32_t level = Arg_GetInt32(args, 0) & 0xFF;
    g_MultisampleLevel = level != 0 && (level & ~g_SupportedSampleMask) == 0 ? level : 0;
    GR_D3D_SetVSync(Arg_GetBool(args, 1));
    // This call only arms the countdown; the reset itself is not done here, so a script's
    // remaining code runs before it.
    g_DisplayResetCountdown = 1;
}

void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { GR_D3D_SetMouseScreenPos(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

// Any other number leaves the method and the rate limit as they are.
void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t method = Arg_GetInt32(args, 0);
    if (method < 0 || method > 3) return;
    g_TimingMethod = method;
    // Method 2 is the one that turns the frame rate limit off; 0, 1 and 3 turn it on again. The
    // two globals must change together.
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

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetCaption(Arg_GetString(args, 0)); }

void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetStringCopy(&result, Window_GetCaption()); }

void F_WindowSetColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetColour(Arg_GetUInt32(args, 0)); }

void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetCursor(Arg_GetInt32(args, 0)); }

void F_WindowMouseSetLocked(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetMouseLocked(Arg_GetBool(args, 0)); }

// Reports the flag held in the shared input state, without asking the window system.
void F_WindowMouseGetLocked(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, g_InputState.mouseLocked); }

void F_WindowEnableBorderless(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Only the preference is stored, as 1 or 0; unlike F_WindowSetFullscreen, nothing is asked of
    // the window in this call.
    g_SharedRunnerBlock->borderlessFullScreen = Arg_GetBool(args, 0) ? 1 : 0;
}

void F_WindowGetVisibleRects(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t count = 0;
    // The block returned is owned here and freed below, after the array has been made from it.
    // Each monitor contributes eight reals, so two monitors give an array of 16.
    double* values = Display_EnumerateMonitors(Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &count);
    // The result's old value is released before the array replaces it, and after the arguments
    // have been read.
    Value_Free(&result);
    Array_CreateFromReals(&result, values, 8 * count);
    MEM_FREE(values);
}

// These are constant-initialised with function addresses, so they are filled in before any dynamic
// initialiser runs and a static table may use them. A const at namespace scope is local to its
// file unless declared extern, so the header's declarations are what let other files link to them.
const BuiltinHandler F_WindowGetFullscreen = F_Read<FullScreen>;
const BuiltinHandler F_WindowGetBorderlessFullscreen = F_Read<BorderlessFullScreen>;
const BuiltinHandler F_WindowGetWidth = F_Read<ClientWidth>;
const BuiltinHandler F_WindowGetHeight = F_Read<ClientHeight>;
const BuiltinHandler F_WindowGetX = F_Read<ClientX>;
const BuiltinHandler F_WindowGetY = F_Read<ClientY>;
const BuiltinHandler F_WindowSetMinWidth = F_WindowSetLimit<&SharedRunnerBlock::minWidth>;
const BuiltinHandler F_WindowSetMaxWidth = F_WindowSetLimit<&SharedRunnerBlock::maxWidth>;
const BuiltinHandler F_WindowSetMinHeight = F_WindowSetLimit<&SharedRunnerBlock::minHeight>;
const BuiltinHandler F_WindowSetMaxHeight = F_WindowSetLimit<&SharedRunnerBlock::maxHeight>;
const BuiltinHandler F_WindowGetColour = F_Read<Colour>;
const BuiltinHandler F_WindowGetCursor = F_Read<Cursor>;
const BuiltinHandler F_WindowMouseGetDeltaX = F_Read<MouseDeltaX>;
const BuiltinHandler F_WindowMouseGetDeltaY = F_Read<MouseDeltaY>;
const BuiltinHandler F_WindowMouseGetX = F_Read<MouseX>;
const BuiltinHandler F_WindowMouseGetY = F_Read<MouseY>;
const BuiltinHandler F_WindowViewMouseGetX = F_WindowViewMouse<true>;
const BuiltinHandler F_WindowViewMouseGetY = F_WindowViewMouse<false>;
const BuiltinHandler F_WindowViewsMouseGetX = F_Read<ViewsMouseX>;
const BuiltinHandler F_WindowViewsMouseGetY = F_Read<ViewsMouseY>;
// The mouse can be read through views but not placed through them; these calls are accepted and do
// nothing.
const BuiltinHandler F_WindowViewMouseSet = F_Nothing;
const BuiltinHandler F_WindowViewsMouseSet = F_Nothing;
const BuiltinHandler F_WindowDefault = F_Nothing;
const BuiltinHandler F_WindowGetShowicons = F_Read<Zero>;
const BuiltinHandler F_WindowGetSizeable = F_Read<Zero>;
const BuiltinHandler F_WindowGetStayontop = F_Read<Zero>;
const BuiltinHandler F_WindowSetShowicons = F_Nothing;
const BuiltinHandler F_WindowSetSizeable = F_Nothing;
const BuiltinHandler F_WindowSetStayontop = F_Nothing;
const BuiltinHandler F_WindowSetVisible = F_Nothing;
// Fixed at 1, in step with F_WindowSetVisible, which cannot hide the window.
const BuiltinHandler F_WindowGetVisible = F_Read<One>;
const BuiltinHandler F_WindowGetShowBorder = F_Read<ShowBorder>;
const BuiltinHandler F_DisplayGetWidth = F_Read<DisplayWidth>;
const BuiltinHandler F_DisplayGetHeight = F_Read<DisplayHeight>;
const BuiltinHandler F_DisplayGetFrequency = F_Read<DisplayFrequency>;
const BuiltinHandler F_DisplayGetOrientation = F_Read<Zero>;
const BuiltinHandler F_DisplayMouseGetX = F_Read<DisplayMouseX>;
const BuiltinHandler F_DisplayMouseGetY = F_Read<DisplayMouseY>;
const BuiltinHandler F_DisplayGetTimingMethod = F_Read<TimingMethod>;
const BuiltinHandler F_DisplayGetSleepMargin = F_Read<SleepMargin>;
// These two are setters by name but are bound to a reading: they ignore their arguments and answer
// 0.
const BuiltinHandler F_DisplaySetUiVisibility = F_Read<Zero>;
const BuiltinHandler F_DisplaySetWindowsAlternateSync = F_Read<Zero>;
