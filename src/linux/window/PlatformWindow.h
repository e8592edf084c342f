// The one window of the program over SDL2, and the translation of SDL
// events into window messages (linux/window/WindowMessages.h).
// The only place that calls SDL's video and event API.
//
// Keys arrive as Windows virtual-key codes: both Shift keys as the generic
// Shift (0x10), Control and Alt as the generic code with the extended bit
// set for the right-hand key. Touch contacts are pointer messages with small
// non-zero pointer ids (0 is the system mouse), given out per SDL finger.
#pragma once

#include <cstdint>

#include "linux/window/WindowMessages.h"

struct PlatformMessage {
    WindowHandle window; // null: a thread message
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};
// The most messages one SDL event turns into (a text input of 32 bytes).
constexpr int kPlatformMessageMax = 40;

// Starts SDL's video once, so the screen can be measured before the window
// exists; false (SDL's error on the console) when there is none. The
// window's destruction stops it again.
bool PlatformVideo_Start();
// A hidden window with the client area at (x, y) of the given size; null
// when SDL cannot make one (SDL's error is printed on the console). A
// desktop window (a live wallpaper) lies on the desktop, beneath every
// other window.
PlatformWindow* PlatformWindow_Create(int32_t x, int32_t y, int32_t width, int32_t height, bool borderless, bool resizable, bool desktop);
void PlatformWindow_Destroy(PlatformWindow* window);
void PlatformWindow_Show(PlatformWindow* window);
void PlatformWindow_Raise(PlatformWindow* window);
bool PlatformWindow_IsVisible(PlatformWindow* window);
// Whether other windows cover all of it that lies on a monitor (false when
// that cannot be told, as on a display server without window stacking).
bool PlatformWindow_IsCovered(PlatformWindow* window);
uint64_t PlatformWindow_GetId(PlatformWindow* window);
void PlatformWindow_GetClientSize(PlatformWindow* window, int32_t* width, int32_t* height);
// The size of the desktop display the window opens on (640 x 480 without
// video).
void PlatformWindow_GetScreenSize(int32_t* width, int32_t* height);
bool PlatformWindow_IsMinimised(PlatformWindow* window);
// The display the window is on (-1 when SDL cannot tell).
int32_t PlatformWindow_GetDisplayIndex(PlatformWindow* window);
// The refresh rate of that display's current mode in hertz; 0 when unknown.
float PlatformWindow_GetRefreshRate(PlatformWindow* window);

// An OpenGL 3.3 core context on the window, made current; null (and SDL's
// error on the console) when there is none.
void* PlatformGL_CreateContext(PlatformWindow* window);
void PlatformGL_DeleteContext(void* context);
void PlatformGL_SwapWindow(PlatformWindow* window);
// 1: wait for the vertical blank; 0: present at once. False when refused.
bool PlatformGL_SetSwapInterval(int32_t interval);

// Keeps mouse events coming while a button is held outside the window.
void PlatformWindow_CaptureMouse(bool on);

// Takes the next pending SDL event and writes the messages it stands for
// into out; answers their count (0 for an event that means nothing here),
// or -1 when no event is pending.
int PlatformEvents_Next(PlatformMessage* out, int capacity);

// The input poll's view of the keyboard and cursor (see InputPlatform).
bool PlatformInput_IsKeyPhysicallyDown(int32_t key);
// The program's own keystroke: the key counts as held (or not) from now on.
void PlatformInput_SetKeyHeld(int32_t key, bool down);
bool PlatformInput_GetCursorClientPosition(int32_t* x, int32_t* y);
// Whether the left button is down, and the pointer's client position, as
// the window last heard them: also while no frame takes the input state.
bool PlatformInput_GetLeftButton(int32_t* x, int32_t* y);
void PlatformInput_GetClientSize(int32_t* width, int32_t* height);
void PlatformInput_MoveCursorTo(int32_t x, int32_t y);

// Window services of the window built-ins. Without a window they do
// nothing and the queries answer 0.
void PlatformWindow_SetTitle(const char* title);
// The desktop mouse of a live wallpaper: while on, every pump ends with the
// desktop pointer's moves and buttons as the window's mouse messages.
void Window_SetMouseHook(bool on);
void PlatformWindow_GetClientPosition(int32_t* x, int32_t* y);
// The system cursor of a kind (PlatformCursor), or none for kPlatformCursorNone.
enum PlatformCursor : int32_t {
    kPlatformCursorNone = -1,
    kPlatformCursorArrow,
    kPlatformCursorCross,
    kPlatformCursorIBeam,
    kPlatformCursorSizeNESW,
    kPlatformCursorSizeNS,
    kPlatformCursorSizeNWSE,
    kPlatformCursorSizeWE,
    kPlatformCursorUpArrow,
    kPlatformCursorWait,
    kPlatformCursorHand,
    kPlatformCursorNo,
    kPlatformCursorAppStarting,
    kPlatformCursorSizeAll,
};
void PlatformWindow_SetCursor(PlatformCursor cursor);
// The desktop rectangles of the displays (left, top, right, bottom), at
// most `capacity`; answers their count.
int32_t PlatformDisplay_GetBounds(int32_t (*rects)[4], int32_t capacity);

// Placement of the main window, by its client area (the window manager's
// frame lies outside it, so no frame arithmetic is needed). Without a
// window they do nothing.
void PlatformWindow_SetClientPosition(int32_t x, int32_t y);
void PlatformWindow_SetClientSize(int32_t width, int32_t height);
void PlatformWindow_SetBordered(bool bordered);
// 0 windowed, 1 exclusive full screen, 2 full screen on the desktop.
void PlatformWindow_SetFullScreenMode(int32_t mode);
// The least and largest client size the window manager lets the player
// size the window to; 0 or below: no limit on that side.
void PlatformWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
void PlatformWindow_Minimise();
void PlatformWindow_Restore();
// Gives the window the keyboard focus.
void PlatformWindow_Focus();
// The desktop rectangle (left, top, right, bottom) of the display the
// window is on; false when SDL cannot tell.
bool PlatformWindow_GetMonitorRect(int32_t rect[4]);
// The system cursor in desktop coordinates.
void PlatformDisplay_GetMousePosition(int32_t* x, int32_t* y);
void PlatformDisplay_SetMousePosition(int32_t x, int32_t y);
