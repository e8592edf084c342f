// The main window: its shared runner block, its creation, the window
// procedure and the window event handler, and the message queue that the
// message loop pumps.
//
// Window messages carry the numbers of the messages they stand for, in our
// own constants (WindowMessage); the platform layer (src/linux/window) turns
// SDL events into them, so everything from Window_Proc on is the same
// whether a message came from SDL, from the queue or from a test.
//
// Invariants:
//   - Only Window_Proc, Window_HandleEvent and the input recorders they call
//     write input; they touch the pending input and the pointer slots, never
//     the visible input state (IO_Poll publishes it once per frame).
//   - A quit leaves the queue exactly once: the pump that takes it clears
//     g_Running, sets g_QuitRequested and returns at once, leaving later
//     messages for the next pump.
// Everything but Window_PostMessage and Window_PostQuit runs on the main
// thread.
#pragma once

#include <cstdint>

#include "linux/window/WindowMessages.h"

// The 136-byte block a runner shares with the runner that game_change starts,
// so the next window opens where and how this one was. An inter-process
// format: the offsets are fixed.
struct SharedRunnerBlock {
    int32_t clientWidth, clientHeight;
    int32_t windowWidth, windowHeight;
    int32_t windowX, windowY;
    int32_t savedWidth, savedHeight;
    uint32_t creationStyle, windowedStyle, borderlessStyle, framedStyle;
    int32_t minWidth, maxWidth, minHeight, maxHeight;
    uint8_t hasFocus;
    uint8_t fullScreen;
    uint8_t displayFullScreen;
    uint8_t borderlessFullScreen;
    int32_t reserved0;
    uint64_t windowHandle;
    int32_t childThreadId;
    int32_t reserved1;
    int32_t presentedFrames;
    uint8_t placement[44];
};
static_assert(sizeof(SharedRunnerBlock) == 136);
static_assert(__builtin_offsetof(SharedRunnerBlock, hasFocus) == 64);
static_assert(__builtin_offsetof(SharedRunnerBlock, windowHandle) == 72);
static_assert(__builtin_offsetof(SharedRunnerBlock, presentedFrames) == 88);

// Never null: a process-local block of initial values until Init.
extern SharedRunnerBlock* g_SharedRunnerBlock;

// Maps the inherited block named by "QUARNEL_RUNNER_BLOCK_HANDLE", or makes a
// new shared one; a block that cannot be shared is kept in the process.
// An inherited handle that cannot be mapped ends the process with code 1.
void SharedRunnerBlock_Init();
// Unmaps the block; the process-local block of initial values takes its
// place until the next Init.
void SharedRunnerBlock_Free();
bool SharedRunnerBlock_IsShared();
// This process made the block (it was not inherited from a parent runner),
// so its own settings decide how the display starts.
bool SharedRunnerBlock_IsOwned();
// Puts the block's handle in the environment for a child runner.
void SharedRunnerBlock_Export();
void SharedRunnerBlock_ClearEnvironment();

// What the window takes from the game's general settings.
struct WindowSettings {
    bool borderless;
    bool allowResize;
    bool keepAspect;
    bool startFullScreen;
};

// Fits a requested client size to the screen: an overlong side is clipped
// to the screen, and with keep-aspect the other side shrinks in proportion.
void Window_FitToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight, bool keepAspect);

// Creates the main window hidden (cloaked) until Window_Uncloak; failures
// are reported on the console and leave no main window.
void Window_Create(int32_t width, int32_t height, const WindowSettings& settings);
// The block's size limits (window_set_min_width and the others; 0 or below
// none), kept by the window manager whenever the window is sized.
void Window_ApplySizeLimits();
// The window size the game last asked for (the room-start sizing compares
// with it).
void Window_GetCurrentSize(int32_t* width, int32_t* height);
void Window_SetCurrentSize(int32_t width, int32_t height);
// The windowed size a game started full screen returns to when it leaves
// full screen (-1, -1 when there is none, or once it has been used).
void Window_GetSavedSize(int32_t* width, int32_t* height);
void Window_SetSavedSize(int32_t width, int32_t height);
// Whether the windowed style is the framed one (else borderless); the
// style the window takes whenever it is not full screen.
bool Window_IsFramed();
void Window_SetFramed(bool framed);
void Window_Destroy(WindowHandle window);
WindowHandle Window_GetMain();
// The window is shown and not minimised.
bool Window_IsVisible();
// Whether other windows cover all of the main window that lies on a monitor.
bool Window_IsCovered();
// Shows the window at the first present.
void Window_Uncloak();
void Window_ShowAndRaise();

int64_t Window_Proc(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
void Window_HandleEvent(uint32_t event, uint64_t wparam, int64_t lparam);

// The queue: a message for a window, or a thread message (no window) for
// the event handler. Safe from any thread.
void Window_PostMessage(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam);
// Asks the window's message loop to end the game: sets g_QuitPosted and
// posts the quit to the window's message queue.
void Window_PostQuit();
// Handles every pending message (queue first, then the platform's events);
// on the main thread only, elsewhere it returns 0 at once. Answers 1 when it
// took the quit.
int Window_PumpMessages();

// "DebugActivation" of debug_event: the window's activation lines are
// printed on the debug console while it is set.
extern bool g_DebugActivation;
