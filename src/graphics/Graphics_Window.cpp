/*
 * Runs the game's window: it creates the window, turns its messages into recorded input, focus
 * changes and the quit, and keeps its state in a block that can pass to another process.
 * Window_PumpMessages delivers the queue and then the platform's events, through Window_Proc when
 * a message has a window and straight to Window_HandleEvent when not. Handlers post follow-up
 * messages to the mutex-guarded queue, which the same pump empties. SharedRunnerBlock_Init has to
 * come before Window_Create, which reads from the block, and from whether it was inherited, what
 * window to make.
 */
#include "graphics/Graphics_Window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "code/Code_Array.h"
#include "debug/DebugOverlay.h"
#include "form/Form_Data.h"
#include "graphics/Graphics_WindowServices.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "linux/SharedMemory.h"
#include "linux/window/PlatformWindow.h"
#include "object/Object_Lists.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/RunState.h"

// Turns on the lines written by ActivationLine.
bool g_DebugActivation = false;

namespace {

// Carries the block's descriptor, as hexadecimal text, to the process that takes over;
// SharedRunnerBlock_Export writes it and SharedRunnerBlock_Init reads and removes it.
constexpr const char* kRunnerBlockVariable = "QUARNEL_RUNNER_BLOCK_HANDLE";

// Window_Create asks the platform for just two things from these: the popup bit means no border
// and the thick-frame bit means resizable. The overlapped style contains the thick-frame bit and
// the fixed frame does not.
constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000;
constexpr uint32_t kStyleFixedFrame = 0x00CA0000; // caption, system menu, minimise box
constexpr uint32_t kStylePopup = 0x80000000;
constexpr uint32_t kStyleBorderless = 0x80080000; // popup with a system menu
constexpr uint32_t kStyleThickFrame = 0x00040000;

// Copied whole over the block at each fresh start. Focus begins as 1, so the game counts as
// focused before the first focus message comes.
constexpr SharedRunnerBlock kInitialBlock = {
    .clientWidth = 640,
    .clientHeight = 480,
    .windowWidth = 640,
    .windowHeight = 480,
    .windowX = 0,
    .windowY = 0,
    .savedWidth = -1,
    .savedHeight = -1,
    .creationStyle = 0,
    .windowedStyle = 0,
    .borderlessStyle = 0,
    .framedStyle = 0,
    .minWidth = -1,
    .maxWidth = -1,
    .minHeight = -1,
    .maxHeight = -1,
    .hasFocus = 1,
    .fullScreen = 0,
    .displayFullScreen = 0,
    .borderlessFullScreen = 0,
    .reserved0 = 0,
    .windowHandle = 0,
    .childThreadId = 0,
    .reserved1 = 0,
    .presentedFrames = 0,
    .placement = {},
};

// The block until SharedRunnerBlock_Init maps a shared one, and whenever
// sharing fails.
SharedRunnerBlock s_localBlock = kInitialBlock;
int s_blockHandle = -1; // the shared block's descriptor, -1 when not shared
// False when the block was inherited: Window_Create then takes size, place and styles from it and
// ignores the requested size.
bool s_freshWindow = true;

WindowHandle s_mainWindow = nullptr;
WindowSettings s_settings{};
// The windowed style is one of the other two, which is how Window_IsFramed can tell by comparing.
uint32_t s_windowedStyle, s_framedStyle, s_borderlessStyle;
// The size kept for a game that starts in full screen; Window_Create fills it with the size from
// before the fit to the screen.
int32_t s_savedWidth = -1, s_savedHeight = -1;
int32_t s_currentWidth = 640, s_currentHeight = 480;
// Mouse buttons now held. The mouse is captured while this is above 0.
int32_t s_captureCount = 0;

// The message queue: a ring shared with other threads.
struct QueuedMessage {
    WindowHandle window;
    uint32_t message;
    uint64_t wparam;
    int64_t lparam;
};
constexpr int kQueueCapacity = 1024;
QueuedMessage s_queue[kQueueCapacity];
// The head is the oldest message and the next one goes to (head + count) % capacity: with head
// 1020 and count 10 that is slot 6. Both change only under the mutex.
int s_queueHead = 0, s_queueCount = 0;
std::mutex s_queueMutex;

// Copies the message out and lets go of the lock before it is handled. Handlers post messages
// themselves, and locking this mutex twice on one thread would hang.
bool TakeQueuedMessage(QueuedMessage* message)
{
    std::lock_guard<std::mutex> lock(s_queueMutex);
    if (s_queueCount == 0)
        return false;
    *message = s_queue[s_queueHead];
    s_queueHead = (s_queueHead + 1) % kQueueCapacity;
    --s_queueCount;
    return true;
}

void ActivationLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ActivationLine(const char* format, ...)
{
    if (!g_DebugActivation)
        return;
    // Longer text is cut at 511 characters. It goes out through "%s", so a percent sign in the
    // finished text is not read as a format again.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_DebugConsole.Output("%s", text);
}

// Signed 16 bits keep positions left of or above the window negative: 0xFFFF is -1, not 65535.
int16_t LowWord(int64_t value) { return int16_t(value & 0xFFFF); }
int16_t HighWord(int64_t value) { return int16_t((value >> 16) & 0xFFFF); }

// What the system does with a message the window procedure passes on: Alt+F4
// closes the window, and a character typed with Alt opens the key menu
// (Alt+Enter's is 13).
int64_t DefaultProc(WindowHandle window, uint32_t message, uint64_t wparam, int64_t)
{
    constexpr uint64_t kKeyF4 = 0x73;
    // The close is posted, not called, so it is delivered from the queue after this key has been
    // dealt with.
    if (message == WindowMessage::SysKeyDown && wparam == kKeyF4)
        Window_PostMessage(window, WindowMessage::Close, 0, 0);
    // Goes back into Window_Proc as a system command. It ends there, since this function answers
    // SysCommand with 0.
    if (message == WindowMessage::SysChar)
        return Window_Proc(window, WindowMessage::SysCommand, kSysCommandKeyMenu, int64_t(wparam));
    return 0;
}

// The key menu's Alt+Enter switches full screen where the options allow it.
int64_t SystemCommand(WindowHandle window, uint64_t command, int64_t lparam)
{
    constexpr int64_t kEnter = 13;
    if (command != kSysCommandKeyMenu || lparam != kEnter)
        return DefaultProc(window, WindowMessage::SysCommand, command, lparam);
    if (g_OptionChunk.flags & kOptionAltEnterToggles) {
        ActivationLine("Toggle fullscreen\n");
        // The block, not a local flag, says which way to switch, so an inherited full screen
        // toggles correctly too.
        Window_SetFullscreen(g_SharedRunnerBlock->fullScreen == 0);
    }
    return 0;
}

// The window's new client size: where the game lets the player resize it,
// the display reset takes the size (unless a size the game asked for is
// still pending); full screen keeps its own.
void OnSize(uint64_t wparam)
{
    // Without a device there is no display to reset.
    if (g_pGraphicsDevice == nullptr)
        return;
    int32_t width = 0, height = 0;
    PlatformInput_GetClientSize(&width, &height);
    if (g_SharedRunnerBlock->fullScreen) {
        ActivationLine("QN_Size missed setting canvas width height to %d by %d wParam %d User request %d\n", width, height, int(wparam),
                       int(g_UserSizeRequest));
        return;
    }
    if (!s_settings.allowResize || g_UserSizeRequest)
        return;
    // A zero side, as a minimised window may report, must not become the canvas size; -1 is stored
    // for both instead.
    if (width != 0 && height != 0) {
        g_PendingWindowWidth = width;
        g_PendingWindowHeight = height;
        ActivationLine("QN_Size setting canvas width height to %d by %d\n", width, height);
    } else {
        g_PendingWindowWidth = g_PendingWindowHeight = -1;
    }
    // Set after the pending size, in both cases, so the reset finds the values in place.
    g_DisplayResetCountdown = 1;
}

// The ordinary full screen owns the display while the game is active: it
// comes back with the activation and gives way (minimised) when the player
// switches away; the borderless kind is a window like any other.
bool OwnsTheDisplay()
{
    const SharedRunnerBlock& block = *g_SharedRunnerBlock;
    return block.fullScreen && !block.borderlessFullScreen;
}

void FollowActivation(uint64_t wparam)
{
    if (!OwnsTheDisplay())
        return;
    // Only the low word tells activation from deactivation; the high word carries other state and
    // is masked off.
    if (wparam & 0xFFFF)
        PlatformWindow_Restore();
    else
        PlatformWindow_Minimise();
}

// The frame's activation: focus is taken when it did not come, and a full
// screen the display has not switched to (it failed, or the game left the
// borderless kind) is tried again.
void NonClientActivate(WindowHandle window, uint64_t wparam)
{
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    // Focus is claimed in the block as well as asked of the platform, so code reading the block
    // need not wait for the SetFocus message.
    if (block.hasFocus == 0 && wparam == 1) {
        ActivationLine("WM_NCACTIVATE when we don't have focus, forcing focus\n");
        block.hasFocus = 1;
        PlatformWindow_Focus();
    } else {
        ActivationLine("WM_NCACTIVATE when we do already have focus\n");
    }
    if (!OwnsTheDisplay() || block.displayFullScreen)
        return;
    ActivationLine("Trying to reset display as we're not in fullscreen but should be\n");
    // A minimised window is brought back before the reset that tries full screen again.
    if (PlatformWindow_IsMinimised(window)) {
        ActivationLine("Restoring minimized window before retrying fullscreen\n");
        PlatformWindow_Restore();
    }
    g_DisplayResetCountdown = 1;
}

void RecordKey(uint32_t message, uint64_t wparam, int64_t lparam)
{
    bool down = message == WindowMessage::KeyDown || message == WindowMessage::SysKeyDown;
    // One handler serves presses and releases, told apart by the message; the repeat flag matters
    // only for a press.
    int32_t key = int32_t(wparam);
    int32_t repeat = (lparam & kKeyRepeatBit) ? 1 : 0;
    auto record = [&](int32_t code) {
        if (down)
            IO_RecordKeyDown(code, repeat);
        else
            IO_RecordKeyUp(code);
    };
    if (down && (key == 0xE5 || key == 0xF2))
        return; // IME processing keys
    // The extended bit marks the right-hand one of a pair of keys.
    bool rightHand = (lparam & kKeyExtendedBit) != 0;
    // Alt and Control are recorded twice, under the general code and then the sided one, so a
    // script may test either. Right Control gives VK_CODE_CONTROL and then VK_CODE_RCONTROL.
    record(key);
    if (key == VK_CODE_MENU)
        record(rightHand ? VK_CODE_RMENU : VK_CODE_LMENU);
    else if (key == VK_CODE_CONTROL)
        record(rightHand ? VK_CODE_RCONTROL : VK_CODE_LCONTROL);
}

// The program's own keystroke, as the system's keyboard would take it: the
// key is held from now on, and its message waits in the queue for the pump.
void SendSyntheticKey(int32_t key, bool down)
{
    // The held state is set before the message is posted, so it is already true when the pump
    // records the key. The message's lparam of 0 means no repeat and no extended bit, so a sent
    // Control is recorded as the left one.
    PlatformInput_SetKeyHeld(key, down);
    Window_PostMessage(s_mainWindow, down ? WindowMessage::KeyDown : WindowMessage::KeyUp, uint64_t(key), 0);
}

int32_t ButtonOf(uint32_t message, uint64_t wparam)
{
    switch (message) {
    case WindowMessage::LButtonDown:
    case WindowMessage::LButtonUp: return 1;
    case WindowMessage::RButtonDown:
    case WindowMessage::RButtonUp: return 2;
    case WindowMessage::MButtonDown:
    case WindowMessage::MButtonUp: return 3;
    // The extra buttons share one message and their number is in the high word of wparam: 0x10000
    // gives 4 and 0x20000 gives 5.
    default: return ((wparam >> 16) & 0xFFFF) == 1 ? 4 : 5;
    }
}

void MouseButtonDown(uint32_t message, uint64_t wparam, int64_t lparam)
{
    // Only the first button down captures the mouse and only the last one up lets it go. With left
    // down, right down, left up, right up, a drag is followed outside the window until the fourth
    // message.
    if (++s_captureCount == 1)
        PlatformWindow_CaptureMouse(true);
    IO_RecordMouseDown(ButtonOf(message, wparam), int32_t(lparam & 0xFFFF), int32_t((lparam >> 16) & 0xFFFF));
}

void MouseButtonUp(uint32_t message, uint64_t wparam, int64_t lparam)
{
    // A release whose press was not counted must not take the count below 0, or the next press
    // would bring it to 0 and capture nothing.
    if (s_captureCount > 0 && --s_captureCount == 0)
        PlatformWindow_CaptureMouse(false);
    IO_RecordMouseUp(ButtonOf(message, wparam), int32_t(lparam & 0xFFFF), int32_t((lparam >> 16) & 0xFFFF));
}

// Slots 0..9 drive mouse devices 0..9: their position and left button.
void SetSlotDevice(int slot, int32_t x, int32_t y, bool down)
{
    // A pointer in a slot beyond the devices is still tracked but moves no mouse device.
    if (slot >= kInputDeviceCount)
        return;
    g_InputState.deviceRawX[slot] = x;
    g_InputState.deviceRawY[slot] = y;
    g_PendingInput.deviceWord[slot] = down ? kDeviceWordDown : 0;
}

// A released slot holds -1 and ids come from 16 bits as 0 to 65535, so a released slot is never
// found.
int FindPointerSlot(int32_t pointerId)
{
    for (int i = 0; i < kPointerSlotCount; ++i) {
        if (g_PointerBlock[i].pointerId == pointerId)
            return i;
    }
    return -1;
}

bool PointerMessage(uint32_t message, uint64_t wparam, int64_t lparam)
{
    int32_t pointerId = int32_t(wparam & 0xFFFF);
    int32_t x = LowWord(lparam), y = HighWord(lparam);
    int slot = -1;
    if (message == WindowMessage::PointerDown) {
        // A new pointer takes the first slot whose state, read as signed, is not negative; a
        // release leaves 0 there. Other messages look for the slot that already holds their id.
        for (int i = 0; i < kPointerSlotCount && slot < 0; ++i) {
            if (int32_t(g_PointerBlock[i].state) >= 0)
                slot = i;
        }
    } else {
        slot = FindPointerSlot(pointerId);
    }
    // With every slot taken, or an update for a pointer that has none, the answer is false and
    // Window_Proc passes the message on.
    if (slot < 0)
        return false;
    PointerSlot& s = g_PointerBlock[slot];
    s.x = x;
    s.y = y;
    switch (message) {
    case WindowMessage::PointerDown:
        s.pointerId = pointerId;
        s.state = kPointerSlotDown;
        SetSlotDevice(slot, x, y, true);
        break;
    case WindowMessage::PointerUpdate:
        s.state = kPointerSlotMoved;
        SetSlotDevice(slot, x, y, true);
        break;
    default:
        SetSlotDevice(slot, x, y, false);
        // The id goes along with the state, so a late update for the same pointer finds no slot.
        s.pointerId = -1;
        s.state = 0;
        break;
    }
    return true;
}

void LoseFocus()
{
    g_SharedRunnerBlock->hasFocus = 0;
    ActivationLine("WM_KILLFOCUS setting focus to false\n");
    // The release of a pointer may not reach a window without focus, so slots with this state bit
    // are emptied now and can be taken again.
    for (PointerSlot& slot : g_PointerBlock) {
        if (slot.state & 2) {
            slot.state = 0;
            slot.pointerId = -1;
        }
    }
}

// Only announces the end and posts the quit; the game stops when the pump takes that message.
void PrintGameEnd()
{
    g_OutputConsole.Output("###game_end###254\n");
    Window_PostQuit();
}

// Answers true when the message was the quit, which ends the pump.
bool Deliver(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    // The one place where a posted quit takes effect. Messages queued behind it are left there,
    // because the pump returns.
    if (message == WindowMessage::Quit) {
        g_QuitPosted = false;
        g_Running = false;
        g_QuitRequested = true;
        return true;
    }
    // Messages without a window skip Window_Proc, and with it the focus, capture and system-key
    // handling.
    if (window)
        Window_Proc(window, message, wparam, lparam);
    else
        Window_HandleEvent(message, wparam, lparam);
    return false;
}

bool DeliverQueue()
{
    QueuedMessage m;
    // Runs until the queue is empty, so what a handler posts on the way is delivered in the same
    // call.
    while (TakeQueuedMessage(&m)) {
        if (Deliver(m.window, m.message, m.wparam, m.lparam))
            return true;
    }
    return false;
}

} // namespace

// Points at the local block before SharedRunnerBlock_Init and after SharedRunnerBlock_Free, so
// readers need no null test.
SharedRunnerBlock* g_SharedRunnerBlock = &s_localBlock;

void SharedRunnerBlock_Init()
{
    // Every start of the runtime (each restart too) makes the block afresh:
    // the one of the previous start goes first, or its descriptor and
    // mapping would stay open for the life of the process.
    SharedRunnerBlock_Free();
    if (const char* value = getenv(kRunnerBlockVariable)) {
        char text[32];
        snprintf(text, sizeof(text), "%s", value);
        char* end = nullptr;
        errno = 0;
        unsigned long long handle = strtoull(text, &end, 16);
        // Stands as the reported error when the text does not parse and no mapping is tried.
        uint32_t error = EBADF;
        void* memory = nullptr;
        // The whole text has to be one hexadecimal number that fits an int: "1F" is 31, while an
        // empty text, "1Fx" or an overflowing number is refused.
        if (end != text && *end == 0 && errno == 0 && handle <= 0x7FFFFFFF)
            memory = SharedMemory_Map(int(handle), sizeof(SharedRunnerBlock), &error);
        if (!memory) {
            g_DebugConsole.Output("Unable to map inherited SharedRunnerBlock (error %u)!\n", error);
            // An inherited block that cannot be mapped ends the program. The fallback to a local
            // block is only for a fresh start.
            exit(1);
        }
        g_SharedRunnerBlock = static_cast<SharedRunnerBlock*>(memory);
        s_blockHandle = int(handle);
        s_freshWindow = false;
        // Removed once used, or the next restart in this process would try to map a descriptor
        // that SharedRunnerBlock_Free has closed.
        unsetenv(kRunnerBlockVariable);
        return;
    }
    s_freshWindow = true;
    uint32_t error = 0;
    int handle = SharedMemory_Create(sizeof(SharedRunnerBlock), &error);
    if (handle < 0) {
        // Not fatal: the game runs on with the local block at the end of this function.
        g_DebugConsole.Output("Unable to create file mapping for SharedRunnerBlock (error %u), game_change() will be unavailable\n", error);
    } else if (void* memory = SharedMemory_Map(handle, sizeof(SharedRunnerBlock), &error)) {
        g_SharedRunnerBlock = static_cast<SharedRunnerBlock*>(memory);
        s_blockHandle = handle;
        *g_SharedRunnerBlock = kInitialBlock;
        return;
    } else {
        g_DebugConsole.Output("Unable to map SharedRunnerBlock (error %u), game_change() will be unavailable\n", error);
        // s_blockHandle has not been set yet, so SharedRunnerBlock_Free would not close this
        // descriptor later.
        SharedMemory_Close(handle);
    }
    s_localBlock = kInitialBlock;
    g_SharedRunnerBlock = &s_localBlock;
}

// May be called at any time and more than once; without a shared block it only puts the local one
// back to its initial values. The unmapping has to come before g_SharedRunnerBlock is pointed
// elsewhere, as it needs the old address.
void SharedRunnerBlock_Free()
{
    if (s_blockHandle >= 0) {
        SharedMemory_Unmap(g_SharedRunnerBlock, sizeof(SharedRunnerBlock));
        SharedMemory_Close(s_blockHandle);
    }
    s_blockHandle = -1;
    s_localBlock = kInitialBlock;
    g_SharedRunnerBlock = &s_localBlock;
}

bool SharedRunnerBlock_IsShared() { return s_blockHandle >= 0; }

// True whenever the block was not inherited, so also when sharing failed;
// SharedRunnerBlock_IsShared is false in that case.
bool SharedRunnerBlock_IsOwned() { return s_freshWindow; }

void SharedRunnerBlock_Export()
{
    if (s_blockHandle < 0)
        return;
    char text[32];
    // Hexadecimal without a prefix, matching the base 16 used to read it: descriptor 26 becomes
    // "1A".
    snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(s_blockHandle));
    setenv(kRunnerBlockVariable, text, 1);
}

void SharedRunnerBlock_ClearEnvironment() { unsetenv(kRunnerBlockVariable); }

// Only ever shrinks. The second test works on the result of the first: 2000 x 1800 on a 1000 x 600
// screen becomes 1000 x 900 and then 666 x 600 with the aspect kept, or 1000 x 600 without. In
// each step the other side is worked out first, since it needs the old value.
void Window_FitToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight, bool keepAspect)
{
    if (*width > screenWidth) {
        if (keepAspect)
            *height = int32_t(float(screenWidth) / float(*width) * float(*height));
        *width = screenWidth;
    }
    if (*height > screenHeight) {
        if (keepAspect)
            *width = int32_t(float(screenHeight) / float(*height) * float(*width));
        *height = screenHeight;
    }
}

namespace {

// The desktop area a live wallpaper covers (left, top, right, bottom): all
// monitors for "span", else the chosen one, the primary (SDL's first) when
// the choice is "main" or names no monitor.
void WallpaperArea(int32_t area[4])
{
    constexpr int32_t kMonitorCapacity = 16;
    int32_t monitors[kMonitorCapacity][4];
    const int32_t count = PlatformDisplay_GetBounds(monitors, kMonitorCapacity);
    // With no monitor reported, an area of 640 x 480 at the origin stands in.
    if (count == 0) {
        const int32_t screen[4] = {0, 0, 640, 480};
        std::memcpy(area, screen, sizeof(screen));
        return;
    }
    // The smallest rectangle around all monitors: (0, 0, 1920, 1080) and (1920, 0, 3200, 1024)
    // give (0, 0, 3200, 1080). Gaps between monitors are part of it.
    if (g_Options.monitor == MonitorChoice::Span) {
        std::memcpy(area, monitors[0], sizeof(monitors[0]));
        for (int32_t i = 1; i < count; ++i) {
            area[0] = std::min(area[0], monitors[i][0]);
            area[1] = std::min(area[1], monitors[i][1]);
            area[2] = std::max(area[2], monitors[i][2]);
            area[3] = std::max(area[3], monitors[i][3]);
        }
        return;
    }
    const bool numbered = g_Options.monitor == MonitorChoice::Number && g_Options.monitorNumber >= 0 && g_Options.monitorNumber < count;
    std::memcpy(area, monitors[numbered ? g_Options.monitorNumber : 0], sizeof(monitors[0]));
}

} // namespace

void Window_Create(int32_t width, int32_t height, const WindowSettings& settings)
{
    DInput_CreatePadObjects();
    s_settings = settings;
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    // Only SDL's video knows the screen.
    PlatformVideo_Start();
    int32_t screenWidth, screenHeight;
    PlatformWindow_GetScreenSize(&screenWidth, &screenHeight);
    uint32_t creationStyle;
    int32_t x, y;
    const bool wallpaper = g_WallpaperMode;
    int32_t originX = 0, originY = 0;
    // Only a fresh window is given the wallpaper area; an inherited one keeps the place and size
    // in its block.
    if (s_freshWindow && wallpaper) {
        // The area replaces the requested size, the game's and the screen's.
        int32_t area[4];
        WallpaperArea(area);
        originX = area[0];
        originY = area[1];
        // The general info is changed too, so the rest of the game sees the area as its window
        // size. The origin is kept apart because a monitor need not start at 0.
        width = screenWidth = g_GeneralInfo.windowWidth = area[2] - area[0];
        height = screenHeight = g_GeneralInfo.windowHeight = area[3] - area[1];
    }
    if (s_freshWindow) {
        // Taken before the fit: the window may shrink to the screen, while the current and saved
        // sizes stay those the game asked for.
        int32_t gameWidth = width, gameHeight = height;
        // SDL sizes the client area and the window manager puts its frame
        // outside it, so no frame allowance comes off the screen height.
        Window_FitToScreen(&width, &height, screenWidth, screenHeight, settings.keepAspect);
        block.clientWidth = block.windowWidth = width;
        block.clientHeight = block.windowHeight = height;
        s_framedStyle = settings.allowResize ? kStyleOverlappedWindow : kStyleFixedFrame;
        s_borderlessStyle = kStyleBorderless;
        s_windowedStyle = settings.borderless || wallpaper ? s_borderlessStyle : s_framedStyle;
        creationStyle = s_windowedStyle;
        if (settings.startFullScreen || wallpaper) {
            // A popup style opens the window without a border, while s_windowedStyle keeps the
            // style for leaving full screen.
            creationStyle = kStylePopup;
            s_savedWidth = gameWidth;
            s_savedHeight = gameHeight;
        }
        s_currentWidth = gameWidth;
        s_currentHeight = gameHeight;
        // Centres the window: 640 x 480 on a 1920 x 1080 screen goes to (640, 300). The origin is
        // 0 except for a wallpaper.
        x = (screenWidth - width) / 2 + originX;
        y = (screenHeight - height) / 2 + originY;
        block.windowX = x;
        block.windowY = y;
    } else {
        // The window is made at the client size left in the block, and the sizes and styles held
        // in this module are loaded from it as well.
        block.windowWidth = block.clientWidth;
        block.windowHeight = block.clientHeight;
        s_currentWidth = block.clientWidth;
        s_currentHeight = block.clientHeight;
        s_savedWidth = block.savedWidth;
        s_savedHeight = block.savedHeight;
        creationStyle = block.creationStyle;
        s_windowedStyle = block.windowedStyle;
        s_borderlessStyle = block.borderlessStyle;
        s_framedStyle = block.framedStyle;
        x = block.windowX;
        y = block.windowY;
    }
    bool borderless = (creationStyle & kStylePopup) != 0;
    bool resizable = (creationStyle & kStyleThickFrame) != 0;
    WindowHandle window = PlatformWindow_Create(x, y, block.windowWidth, block.windowHeight, borderless, resizable, wallpaper);
    // On failure s_mainWindow keeps its old value and the input functions are not installed.
    if (!window) {
        g_OutputConsole.Output("Failed to create mainwindow\n");
        return;
    }
    // An inherited block keeps the window id it came with.
    if (s_freshWindow)
        block.windowHandle = PlatformWindow_GetId(window);
    s_mainWindow = window;
    // A new window has no buttons held, so a press counted for an earlier one must not keep the
    // capture alive.
    s_captureCount = 0;
    // The input code reaches the platform through these functions, so it has to be given them
    // before it asks for keys or the cursor.
    IO_SetPlatform({PlatformInput_IsKeyPhysicallyDown, PlatformInput_GetCursorClientPosition, PlatformInput_GetClientSize,
                    PlatformInput_MoveCursorTo, SendSyntheticKey});
    Window_SetCaption(GeneralInfo_GetDisplayName());
    Window_ApplySizeLimits();
    Window_ResetCursor();
}

void Window_ApplySizeLimits()
{
    const SharedRunnerBlock& block = *g_SharedRunnerBlock;
    // The platform takes both minimums first and then both maximums, while the block stores them
    // by side.
    PlatformWindow_SetSizeLimits(block.minWidth, block.minHeight, block.maxWidth, block.maxHeight);
}

void Window_GetCurrentSize(int32_t* width, int32_t* height)
{
    *width = s_currentWidth;
    *height = s_currentHeight;
}

// Changes the record only; the window itself is not resized.
void Window_SetCurrentSize(int32_t width, int32_t height)
{
    s_currentWidth = width;
    s_currentHeight = height;
}

void Window_GetSavedSize(int32_t* width, int32_t* height)
{
    *width = s_savedWidth;
    *height = s_savedHeight;
}

void Window_SetSavedSize(int32_t width, int32_t height)
{
    s_savedWidth = width;
    s_savedHeight = height;
}

bool Window_IsFramed() { return s_windowedStyle == s_framedStyle; }

// Only picks the style; the window on screen is not changed by this call.
void Window_SetFramed(bool framed) { s_windowedStyle = framed ? s_framedStyle : s_borderlessStyle; }

void Window_Destroy(WindowHandle window)
{
    if (!window)
        return;
    PlatformWindow_Destroy(window);
    // Forgetting the main window makes Window_IsVisible and the calls that show it do nothing, so
    // they never use a destroyed handle.
    if (window == s_mainWindow)
        s_mainWindow = nullptr;
}

WindowHandle Window_GetMain() { return s_mainWindow; }

bool Window_IsVisible() { return s_mainWindow && PlatformWindow_IsVisible(s_mainWindow); }

bool Window_IsCovered() { return s_mainWindow && PlatformWindow_IsCovered(s_mainWindow); }

// Shows the window without raising it, unlike Window_ShowAndRaise.
void Window_Uncloak()
{
    if (s_mainWindow)
        PlatformWindow_Show(s_mainWindow);
}

void Window_ShowAndRaise()
{
    if (!s_mainWindow)
        return;
    PlatformWindow_Show(s_mainWindow);
    PlatformWindow_Raise(s_mainWindow);
}

int64_t Window_Proc(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    using namespace WindowMessage;
    // A case that breaks goes on to DefaultProc at the end; one that returns has answered the
    // message itself.
    switch (message) {
    case Activate:
        // The pause event is raised before FollowActivation minimises or restores the window.
        Window_HandleEvent(message, wparam, lparam);
        FollowActivation(wparam);
        break;
    case NCActivate:
        NonClientActivate(window, wparam);
        break;
    case SetFocus:
        g_SharedRunnerBlock->hasFocus = 1;
        ActivationLine("WM_SETFOCUS setting focus to true\n");
        break;
    case KillFocus:
        LoseFocus();
        break;
    case Close:
        PrintGameEnd();
        return 0;
    case EraseBackground:
        // 1 claims the background as erased, so nothing is painted over the game's picture.
        return 1;
    case ActivateApp:
        if (g_SharedRunnerBlock->hasFocus)
            ActivationLine("WM_ACTIVATEAPP when we do already have focus, setting it to %d\n", wparam != 0);
        else
            ActivationLine("WM_ACTIVATEAPP when we don't have focus, setting it to %d\n", wparam != 0);
        Window_HandleEvent(message, wparam, lparam);
        g_SharedRunnerBlock->hasFocus = wparam != 0;
        break;
    case SysKeyDown:
        // Alt+F4 is passed on unrecorded, so the game sees no press of F4; DefaultProc posts the
        // close.
        if (wparam == 0x73)
            break; // Alt+F4 closes the window
        [[fallthrough]];
    case KeyDown:
    case KeyUp:
    case SysKeyUp:
        RecordKey(message, wparam, lparam);
        return 0;
    case Char:
        Window_HandleEvent(message, wparam, lparam);
        return 0;
    case SysCommand:
        return SystemCommand(window, wparam, lparam);
    case Size:
        Window_HandleEvent(EventSize, wparam, lparam);
        break;
    case MenuChar:
        return 0x10000; // close the menu without a beep
    case MouseMove:
        Window_HandleEvent(message, wparam, lparam);
        break;
    case LButtonDown:
    case RButtonDown:
    case MButtonDown:
    case XButtonDown:
        MouseButtonDown(message, wparam, lparam);
        break;
    case LButtonUp:
    case RButtonUp:
    case MButtonUp:
    case XButtonUp:
        MouseButtonUp(message, wparam, lparam);
        break;
    case MouseWheel:
        // A wheel message with no movement is answered without being recorded.
        if (HighWord(int64_t(wparam)) == 0)
            return 1;
        Window_HandleEvent(message, wparam, lparam);
        return 0;
    case PointerDown:
    case PointerUpdate:
    case PointerUp:
        if (PointerMessage(message, wparam, lparam))
            return 0;
        break;
    default: break;
    }
    return DefaultProc(window, message, wparam, lparam);
}

void Window_HandleEvent(uint32_t event, uint64_t wparam, int64_t lparam)
{
    using namespace WindowMessage;
    switch (event) {
    case Activate:
        // Pauses only when the low word says inactive and lparam is 0 too; otherwise the message
        // is merely logged.
        if ((wparam & 0xFFFF) == 0 && lparam == 0) {
            ActivationLine("WM_ACTIVATE called with wParam %d raising pause event\n", int(wparam));
            Run_RegisterPauseEvent();
        } else {
            ActivationLine("WM_ACTIVATE called with wParam %d being ignored\n", int(wparam));
        }
        break;
    case Close: PrintGameEnd(); break;
    case DeviceChange:
        Run_ProbeJoysticks();
        XInput_Rescan();
        DInput_Rescan();
        break;
    case ActivateApp:
        // Runs on gaining and on losing activation. Keys let go in another program send no release
        // here and would otherwise stay held.
        IO_ClearKeyboard();
        IO_ClearMouseDevice(0);
        break;
    case Char:
        IO_RecordChar(uint32_t(wparam));
        DebugOverlay_AddInputCharacter(uint32_t(wparam));
        break;
    case MouseMove:
        g_PendingInput.mouseX = LowWord(lparam);
        g_PendingInput.mouseY = HighWord(lparam);
        break;
    case MouseWheel: {
        int16_t delta = HighWord(int64_t(wparam));
        // The flag first: its recording may start the pending copy.
        if (delta > 0)
            IO_RecordWheelUp();
        else if (delta < 0)
            IO_RecordWheelDown();
        g_PendingInput.wheelDeltaX = 0;
        // One notch of the wheel is 120: 120 gives 1, -240 gives -2, and a fine wheel's 60 gives
        // 0.5.
        g_PendingInput.wheelDeltaY = float(delta) / 120.0f;
        break;
    }
    // The Event codes carry plain values: the key or button itself in wparam, and for the mouse x
    // in the low 16 bits of lparam with y above them.
    case EventKeyDown: IO_RecordKeyDown(int32_t(wparam), int32_t(lparam & 1)); break;
    case EventKeyUp: IO_RecordKeyUp(int32_t(wparam)); break;
    case EventMouseDown: IO_RecordMouseDown(int32_t(wparam), int32_t(lparam & 0xFFFF), int32_t(lparam >> 16)); break;
    case EventMouseUp: IO_RecordMouseUp(int32_t(wparam), int32_t(lparam & 0xFFFF), int32_t(lparam >> 16)); break;
    case EventSize: OnSize(wparam); break;
    default: break;
    }
}

void Window_PostMessage(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    std::lock_guard<std::mutex> lock(s_queueMutex);
    // When the ring is full the new message is dropped and the waiting ones are kept. The lock
    // makes the call usable from other threads.
    if (s_queueCount == kQueueCapacity) {
        g_DebugConsole.Output("Window message queue full, message %u dropped\n", message);
        return;
    }
    s_queue[(s_queueHead + s_queueCount) % kQueueCapacity] = {window, message, wparam, lparam};
    ++s_queueCount;
}

void Window_PostQuit()
{
    // Stays true from the posting until Deliver takes the quit.
    g_QuitPosted = true;
    Window_PostMessage(nullptr, WindowMessage::Quit, 0, 0);
}

int Window_PumpMessages()
{
    // Messages are handled on the main thread alone; elsewhere the answer is 0, the same as for no
    // quit.
    if (!Main_IsMainThread())
        return 0;
    if (DeliverQueue())
        return 1;
    PlatformMessage messages[kPlatformMessageMax];
    int count;
    // A negative count means no more events. A count of 0 is an event that gave no messages, and
    // the loop goes on. On a quit the rest of the batch is left undelivered and 1 is returned.
    while ((count = PlatformEvents_Next(messages, kPlatformMessageMax)) >= 0) {
        for (int i = 0; i < count; ++i) {
            const PlatformMessage& m = messages[i];
            if (Deliver(m.window, m.message, m.wparam, m.lparam))
                return 1;
        }
        // What the handlers posted (the close of Alt+F4, the quit of a
        // close) is taken in the same pump, as the system's queue would.
        if (DeliverQueue())
            return 1;
    }
    return 0;
}
