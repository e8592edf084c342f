/*
 * Owns the game's SDL window and turns SDL events into the engine's window messages.
 * PlatformEvents_Next takes one SDL event, offers it to the dialog overlay and, unless the overlay
 * keeps it, hands it to Translate, whose helpers write into the caller's array through a
 * MessageWriter. On the way, key and finger events update tables that later events and queries
 * read. The window made last stays in s_window, and many calls act on it, doing nothing or giving
 * a default when there is none. PlatformWindow_Create starts the video subsystem before it makes a
 * window; PlatformWindow_Destroy stops it.
 */
#include "linux/window/PlatformWindow.h"
#include "linux/window/PlatformWindowSdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <climits>

#include "base/Text_UTF8.h"
#include "linux/audio_device/AudioDevice.h"
#include "linux/window/PlatformOverlay.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

// The engine's handle for a window. It lives in memory manager memory and holds the SDL window,
// which PlatformWindow_Destroy ends before it frees the handle.
struct PlatformWindow {
    SDL_Window* sdl;
};

namespace {

PlatformWindow* s_window = nullptr;
// True while this code holds its own start of SDL's video subsystem. SDL counts starts and stops,
// so StopVideo must give back exactly the one taken here and leave a start made elsewhere, as by
// the clipboard, alone.
bool s_videoStarted = false;

void StopVideo()
{
    if (!s_videoStarted) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_videoStarted = false;
}

// What our window has seen of each key, by virtual-key code, sides included.
uint8_t s_keyHeld[kInputKeyCount];

// SDL finger ids holding pointer ids 1..128 (index + 1); 0 is a free entry.
SDL_FingerID s_fingers[kPointerSlotCount];
// This flag decides whether an entry is taken, not the value in s_fingers: the finger id left
// there after a release is stale and must not match.
bool s_fingerUsed[kPointerSlotCount];

// One row of the scancode table: the virtual-key code a key sends, and whether its message carries
// kKeyExtendedBit. The bit tells apart keys that share a code, such as Return and the keypad's
// Enter, both 0x0D.
struct ScancodeKey {
    SDL_Scancode scancode;
    int32_t key;
    bool extended;
};

constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08, false},
    {SDL_SCANCODE_TAB, 0x09, false},
    {SDL_SCANCODE_RETURN, 0x0D, false},
    {SDL_SCANCODE_KP_ENTER, 0x0D, true},
    {SDL_SCANCODE_LSHIFT, VK_CODE_SHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_CODE_SHIFT, false},
    {SDL_SCANCODE_LCTRL, VK_CODE_CONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_CODE_CONTROL, true},
    {SDL_SCANCODE_LALT, VK_CODE_MENU, false},
    {SDL_SCANCODE_RALT, VK_CODE_MENU, true},
    {SDL_SCANCODE_PAUSE, 0x13, false},
    {SDL_SCANCODE_CAPSLOCK, 0x14, false},
    {SDL_SCANCODE_ESCAPE, 0x1B, false},
    {SDL_SCANCODE_SPACE, 0x20, false},
    {SDL_SCANCODE_PAGEUP, 0x21, true},
    {SDL_SCANCODE_PAGEDOWN, 0x22, true},
    {SDL_SCANCODE_END, 0x23, true},
    {SDL_SCANCODE_HOME, 0x24, true},
    {SDL_SCANCODE_LEFT, 0x25, true},
    {SDL_SCANCODE_UP, 0x26, true},
    {SDL_SCANCODE_RIGHT, 0x27, true},
    {SDL_SCANCODE_DOWN, 0x28, true},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, true},
    {SDL_SCANCODE_INSERT, 0x2D, true},
    {SDL_SCANCODE_DELETE, 0x2E, true},
    {SDL_SCANCODE_LGUI, 0x5B, true},
    {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, false},
    {SDL_SCANCODE_KP_MINUS, 0x6D, false},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, false},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, false},
    {SDL_SCANCODE_SEMICOLON, 0xBA, false},
    {SDL_SCANCODE_EQUALS, 0xBB, false},
    {SDL_SCANCODE_COMMA, 0xBC, false},
    {SDL_SCANCODE_MINUS, 0xBD, false},
    {SDL_SCANCODE_PERIOD, 0xBE, false},
    {SDL_SCANCODE_SLASH, 0xBF, false},
    {SDL_SCANCODE_GRAVE, 0xC0, false},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
    {SDL_SCANCODE_BACKSLASH, 0xDC, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},
};

// Virtual-key code of a scancode, 0 for keys the engine has no code for.
int32_t KeyOfScancode(SDL_Scancode scancode, bool* extended)
{
    *extended = false;
    // SDL numbers the letters in alphabetical order, so the offset from A carries over: D is 3
    // past A and gives 'A' + 3, which is 'D'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    // SDL places 0 after 9, while the character codes place it before 1, so 0 cannot share this
    // range and has its own case. The keypad digits below are split for the same reason.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0)
        return '0';
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70 + (scancode - SDL_SCANCODE_F1);
    // F13 to F24 do not follow F12 in SDL's numbering, though the virtual-key codes run on: F12 is
    // 0x7B and F13 is 0x7C.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return 0x7C + (scancode - SDL_SCANCODE_F13);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 0x61 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_0)
        return 0x60;
    for (const ScancodeKey& entry : kScancodeKeys) {
        if (entry.scancode == scancode) {
            *extended = entry.extended;
            return entry.key;
        }
    }
    return 0;
}

// The side code the keyboard's physical state keeps for a modifier.
int32_t SideOfScancode(SDL_Scancode scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return VK_CODE_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_CODE_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_CODE_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_CODE_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_CODE_LMENU;
    case SDL_SCANCODE_RALT: return VK_CODE_RMENU;
    default: return 0;
    }
}

// Fills the caller's message array for one event. Messages past the capacity are dropped and not
// counted, so Count never exceeds what was stored. A focus change writes four messages and a text
// event one for each character, so the array needs room for these.
class MessageWriter {
public:
    MessageWriter(PlatformMessage* out, int capacity) : m_out(out), m_capacity(capacity) {}
    void Window(uint32_t message, uint64_t wparam, int64_t lparam) { Add(s_window, message, wparam, lparam); }
    // A null window marks a message meant for the thread and not for a window, as for quit and
    // device changes.
    void Thread(uint32_t message, uint64_t wparam, int64_t lparam) { Add(nullptr, message, wparam, lparam); }
    int Count() const { return m_count; }

private:
    void Add(WindowHandle window, uint32_t message, uint64_t wparam, int64_t lparam)
    {
        if (m_count < m_capacity)
            m_out[m_count++] = {window, message, wparam, lparam};
    }
    PlatformMessage* m_out;
    int m_capacity;
    int m_count = 0;
};

// Records the key's state, then writes the key message. A modifier is recorded twice: Right Ctrl
// going down sets both VK_CODE_RCONTROL and VK_CODE_CONTROL, but its message carries only the
// second, with the extended bit to show the side.
void TranslateKey(const SDL_KeyboardEvent& e, MessageWriter& out)
{
    bool extended;
    int32_t key = KeyOfScancode(e.keysym.scancode, &extended);
    bool down = e.type == SDL_KEYDOWN;
    if (int32_t side = SideOfScancode(e.keysym.scancode))
        s_keyHeld[side] = down;
    // A key without a code sends no message; going on would also mark entry 0 of the table as
    // held.
    if (key == 0)
        return;
    s_keyHeld[key] = down;
    // Alt is tested by its own code as well, because on its release the event's modifiers may no
    // longer include it, and the release must still be a system key message like the press.
    bool altHeld = key == VK_CODE_MENU || (e.keysym.mod & KMOD_ALT);
    int64_t lparam = 1 | (extended ? kKeyExtendedBit : 0) | (e.repeat ? kKeyRepeatBit : 0);
    uint32_t message = down ? (altHeld ? WindowMessage::SysKeyDown : WindowMessage::KeyDown)
                            : (altHeld ? WindowMessage::SysKeyUp : WindowMessage::KeyUp);
    out.Window(message, uint64_t(key), lparam);
    // These keys also type a control character, as text input never does;
    // with Alt held it is a system character (Alt+Enter's comes to the
    // system menu).
    if (down && (key == 0x08 || key == 0x09 || key == 0x0D || key == 0x1B))
        out.Window(altHeld ? WindowMessage::SysChar : WindowMessage::Char, uint64_t(key), lparam);
}

void TranslateText(const SDL_TextInputEvent& e, MessageWriter& out)
{
    const char* text = e.text;
    // UTF8_DecodeChar moves the pointer past the character it reads, which is what ends this loop
    // at the closing zero. One event can hold several characters, and each becomes its own Char
    // message.
    while (*text)
        out.Window(WindowMessage::Char, UTF8_DecodeChar(&text), 1);
}

void TranslateButton(const SDL_MouseButtonEvent& e, MessageWriter& out)
{
    if (e.which == SDL_TOUCH_MOUSEID)
        return; // touch arrives as pointer messages
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // Button messages carry the position in client coordinates, packed into one value.
    int64_t point = Window_PackPoint(e.x, e.y);
    switch (e.button) {
    case SDL_BUTTON_LEFT: out.Window(down ? WindowMessage::LButtonDown : WindowMessage::LButtonUp, 0, point); break;
    case SDL_BUTTON_RIGHT: out.Window(down ? WindowMessage::RButtonDown : WindowMessage::RButtonUp, 0, point); break;
    case SDL_BUTTON_MIDDLE: out.Window(down ? WindowMessage::MButtonDown : WindowMessage::MButtonUp, 0, point); break;
    // Both side buttons share one message pair, so the upper 16 bits of the first parameter tell
    // them apart: 1 for X1, 2 for X2.
    case SDL_BUTTON_X1: out.Window(down ? WindowMessage::XButtonDown : WindowMessage::XButtonUp, 1 << 16, point); break;
    case SDL_BUTTON_X2: out.Window(down ? WindowMessage::XButtonDown : WindowMessage::XButtonUp, 2 << 16, point); break;
    default: break;
    }
}

void TranslateWheel(const SDL_MouseWheelEvent& e, MessageWriter& out)
{
    // SDL can make mouse events out of touches; these are left out here as they are for buttons
    // and motion.
    if (e.which == SDL_TOUCH_MOUSEID)
        return;
    // With a flipped direction SDL reports the opposite sign, so it is turned back and the same
    // turn of the wheel gives the same message either way.
    int32_t notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    // The delta is cut to 16 bits before it is shifted up. A negative one thus stays in bits 16 to
    // 31 as a two's complement number and does not spread its sign over the bits above.
    uint16_t delta = uint16_t(int16_t(notches * kWheelNotch));
    int32_t x = 0, y = 0;
    // The wheel message needs a position, so the mouse position SDL currently holds for the window
    // is used.
    SDL_GetMouseState(&x, &y);
    out.Window(WindowMessage::MouseWheel, uint64_t(delta) << 16, Window_PackPoint(x, y));
}

// A pointer id for an SDL finger: the one it holds, or a new one; 0 when all
// 128 are taken.
int32_t PointerIdOfFinger(SDL_FingerID finger, bool take)
{
    // Looks for the finger before taking a free entry, so a finger already known keeps its id and
    // never holds two.
    for (int i = 0; i < kPointerSlotCount; ++i) {
        if (s_fingerUsed[i] && s_fingers[i] == finger)
            return i + 1;
    }
    // Only a finger going down may take an entry. A move or release of an unknown finger gets 0,
    // and TranslateFinger drops it.
    if (!take)
        return 0;
    for (int i = 0; i < kPointerSlotCount; ++i) {
        if (!s_fingerUsed[i]) {
            s_fingerUsed[i] = true;
            s_fingers[i] = finger;
            return i + 1;
        }
    }
    return 0;
}

// Turns a touch into a pointer message. The id stays the same from the press to the release, and a
// finger that found no free entry when it went down sends nothing for its whole touch.
void TranslateFinger(const SDL_TouchFingerEvent& e, MessageWriter& out)
{
    int32_t id = PointerIdOfFinger(e.fingerId, e.type == SDL_FINGERDOWN);
    if (id == 0)
        return;
    int32_t width = 0, height = 0;
    PlatformInput_GetClientSize(&width, &height);
    // SDL gives touch positions as fractions of the window, so they are scaled to the client size:
    // 0.25 across a window 800 wide is x 200.
    int64_t point = Window_PackPoint(int32_t(e.x * float(width)), int32_t(e.y * float(height)));
    uint32_t message = e.type == SDL_FINGERDOWN ? WindowMessage::PointerDown
                     : e.type == SDL_FINGERUP   ? WindowMessage::PointerUp
                                                : WindowMessage::PointerUpdate;
    out.Window(message, uint64_t(id), point);
    // The entry is freed only after the release message has been written with its id; the next
    // finger down may then get the same id.
    if (e.type == SDL_FINGERUP)
        s_fingerUsed[id - 1] = false;
}

void TranslateWindowEvent(const SDL_WindowEvent& e, MessageWriter& out)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: out.Window(WindowMessage::Close, 0, 0); break;
    // The client area's new size, by the window manager or by us.
    case SDL_WINDOWEVENT_SIZE_CHANGED: out.Window(WindowMessage::Size, 0, Window_PackPoint(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.Window(WindowMessage::SetFocus, 0, 0);
        out.Window(WindowMessage::ActivateApp, 1, 0);
        out.Window(WindowMessage::NCActivate, 1, 0);
        out.Window(WindowMessage::Activate, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Releases that happen while another window has the focus do not reach this one, so every
        // key is forgotten here; otherwise a key held during the switch would stay down.
        memset(s_keyHeld, 0, sizeof(s_keyHeld));
        out.Window(WindowMessage::KillFocus, 0, 0);
        out.Window(WindowMessage::NCActivate, 0, 0);
        out.Window(WindowMessage::Activate, 0, 0);
        out.Window(WindowMessage::ActivateApp, 0, 0);
        break;
    default: break;
    }
}

// Sends an event to its translator and returns the number of messages written. That may be 0:
// unhandled events write nothing, and audio device changes go straight to the audio code.
int Translate(const SDL_Event& e, MessageWriter& out)
{
    switch (e.type) {
    case SDL_QUIT: out.Thread(WindowMessage::Quit, 0, 0); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window, out); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key, out); break;
    case SDL_TEXTINPUT: TranslateText(e.text, out); break;
    case SDL_MOUSEMOTION:
        // Motion made from a touch is skipped, since the finger events already report it as
        // pointer messages.
        if (e.motion.which != SDL_TOUCH_MOUSEID)
            out.Window(WindowMessage::MouseMove, 0, Window_PackPoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button, out); break;
    case SDL_MOUSEWHEEL: TranslateWheel(e.wheel, out); break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED: out.Thread(WindowMessage::DeviceChange, 0, 0); break;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED: AudioDevice_OnSystemEvent(e.adevice.which, e.adevice.iscapture != 0, e.type == SDL_AUDIODEVICEREMOVED); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: TranslateFinger(e.tfinger, out); break;
    default: break;
    }
    return out.Count();
}

// The desktop mouse of a live wallpaper: sampled once a pump, as the
// window's own mouse messages, relative to the window's origin.
struct MouseHook {
    bool on = false;
    bool sampled = false;
    int32_t x = INT32_MIN, y = INT32_MIN;
    uint32_t buttons = 0;
};
MouseHook s_mouseHook;

// Compares the desktop mouse with the last sample and writes messages only for what changed: a
// move first, then each button whose state differs. The mouse is read directly, so this works
// while the window gets no mouse events of its own.
void SampleDesktopMouse(MessageWriter& out)
{
    int32_t x = 0, y = 0, originX = 0, originY = 0;
    const uint32_t buttons = SDL_GetGlobalMouseState(&x, &y);
    if (s_window != nullptr) SDL_GetWindowPosition(s_window->sdl, &originX, &originY);
    // The global position becomes relative to the window: with the window at (100, 50), a mouse at
    // (300, 200) gives (200, 150).
    const int64_t point = Window_PackPoint(x - originX, y - originY);
    if (x != s_mouseHook.x || y != s_mouseHook.y) out.Window(WindowMessage::MouseMove, 0, point);
    const struct {
        uint32_t mask;
        uint32_t down, up;
    } kButtons[] = {{SDL_BUTTON_LMASK, WindowMessage::LButtonDown, WindowMessage::LButtonUp},
                    {SDL_BUTTON_RMASK, WindowMessage::RButtonDown, WindowMessage::RButtonUp},
                    {SDL_BUTTON_MMASK, WindowMessage::MButtonDown, WindowMessage::MButtonUp}};
    for (const auto& button : kButtons) {
        // The exclusive or leaves the bits that differ from the last sample. If only the left
        // button was held and now only the right one is, both bits are set, and a left release and
        // a right press are written.
        if ((buttons ^ s_mouseHook.buttons) & button.mask) out.Window((buttons & button.mask) ? button.down : button.up, 0, point);
    }
    s_mouseHook.x = x;
    s_mouseHook.y = y;
    s_mouseHook.buttons = buttons;
}

} // namespace

bool PlatformVideo_Start()
{
    if (s_videoStarted) return true;
    // The window's close box is a message like any other: SDL must not
    // turn it into a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Starting video also starts SDL's event subsystem, without which PlatformEvents_Next only
    // reports the end of the pump.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_OutputConsole.Output("SDL video unavailable: %s\n", SDL_GetError());
        return false;
    }
    s_videoStarted = true;
    return true;
}

// Makes the window hidden, so that it can be set up before PlatformWindow_Show. Returns null when
// video cannot start or SDL refuses both attempts. On success the new window becomes the one in
// s_window.
PlatformWindow* PlatformWindow_Create(int32_t x, int32_t y, int32_t width, int32_t height, bool borderless, bool resizable, bool desktop)
{
    if (!PlatformVideo_Start()) return nullptr;
    // Context attributes are read when the window picks its surface format.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    uint32_t flags = SDL_WINDOW_HIDDEN | (borderless ? SDL_WINDOW_BORDERLESS : 0) | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    // SDL reads this hint while it creates a window, and the value stays set. Both cases therefore
    // write it, or a normal window made after a desktop one would get the desktop type.
    SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, desktop ? "_NET_WM_WINDOW_TYPE_DESKTOP" : "_NET_WM_WINDOW_TYPE_NORMAL");
    // The graphics device draws with OpenGL; a window without it still
    // carries input.
    SDL_Window* sdl = SDL_CreateWindow("", x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (!sdl)
        sdl = SDL_CreateWindow("", x, y, width, height, flags);
    if (!sdl) {
        g_OutputConsole.Output("SDL_CreateWindow: %s\n", SDL_GetError());
        StopVideo();
        return nullptr;
    }
    void* memory = MEM_ALLOC(sizeof(PlatformWindow));
    s_window = new (memory) PlatformWindow{sdl};
    // A new window has seen no key or finger yet, so nothing held in an earlier one may carry
    // over.
    memset(s_keyHeld, 0, sizeof(s_keyHeld));
    memset(s_fingerUsed, 0, sizeof(s_fingerUsed));
    return s_window;
}

// Ends the SDL window while video still runs, then clears s_window so that later calls find no
// window instead of freed memory. A null window is accepted and changes nothing.
void PlatformWindow_Destroy(PlatformWindow* window)
{
    if (!window)
        return;
    SDL_DestroyWindow(window->sdl);
    if (window == s_window)
        s_window = nullptr;
    MEM_FREE(window);
    StopVideo();
}

void PlatformWindow_Show(PlatformWindow* window) { SDL_ShowWindow(window->sdl); }
void PlatformWindow_Raise(PlatformWindow* window) { SDL_RaiseWindow(window->sdl); }

bool PlatformWindow_IsVisible(PlatformWindow* window)
{
    uint32_t flags = SDL_GetWindowFlags(window->sdl);
    // SDL keeps the shown flag on a minimised window, so both flags are needed.
    return (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED);
}

uint64_t PlatformWindow_GetId(PlatformWindow* window) { return SDL_GetWindowID(window->sdl); }

void PlatformWindow_GetClientSize(PlatformWindow* window, int32_t* width, int32_t* height)
{
    SDL_GetWindowSize(window->sdl, width, height);
}

// Gives the desktop size of the first display, whichever display the window is on, or 640 by 480
// when video is not running or SDL cannot tell.
void PlatformWindow_GetScreenSize(int32_t* width, int32_t* height)
{
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 640;
        *height = 480;
    }
}

bool PlatformWindow_IsMinimised(PlatformWindow* window) { return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0; }

int32_t PlatformWindow_GetDisplayIndex(PlatformWindow* window) { return SDL_GetWindowDisplayIndex(window->sdl); }

// Hertz of the display the window is on; 0 means unknown, either because a query failed or because
// SDL itself reports 0, so check it before dividing.
float PlatformWindow_GetRefreshRate(PlatformWindow* window)
{
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window->sdl);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
    return float(mode.refresh_rate);
}

void* PlatformGL_CreateContext(PlatformWindow* window)
{
    // PlatformWindow_Create may have fallen back to a window without OpenGL, and this is where
    // that shows.
    if (!(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL)) {
        g_OutputConsole.Output("SDL_GL_CreateContext: the window has no OpenGL surface\n");
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window->sdl);
    if (!context) {
        g_OutputConsole.Output("SDL_GL_CreateContext: %s\n", SDL_GetError());
        return nullptr;
    }
    // PlatformOverlay_Start finds its window through the current context, so the context must be
    // current before the overlay starts.
    SDL_GL_MakeCurrent(window->sdl, context);
    return context;
}

void PlatformGL_DeleteContext(void* context)
{
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void PlatformGL_SwapWindow(PlatformWindow* window) { SDL_GL_SwapWindow(window->sdl); }

// False when the driver refuses the interval, as some do for -1, the adaptive one.
bool PlatformGL_SetSwapInterval(int32_t interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void PlatformWindow_CaptureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

// Handles at most one SDL event a call. Returns the number of messages written, 0 when the event
// gave none, and -1 when the queue is empty or events are not running. Only -1 ends the pump:
// after a 0 more events may be waiting.
int PlatformEvents_Next(PlatformMessage* out, int capacity)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return -1;
    SDL_Event e;
    MessageWriter writer(out, capacity);
    if (!SDL_PollEvent(&e)) {
        // With the hook on, the pump's last call hands over the desktop
        // mouse before it ends the pump.
        if (!s_mouseHook.on || std::exchange(s_mouseHook.sampled, false))
            return -1;
        // Marks this pump as sampled, so that the next empty poll clears the mark and returns -1.
        // Without it an empty queue would be sampled on every call and the pump would never end.
        s_mouseHook.sampled = true;
        SampleDesktopMouse(writer);
        return writer.Count();
    }
    if (PlatformOverlay_FilterEvent(&e))
        return 0;
    return Translate(e, writer);
}

void Window_SetMouseHook(bool on)
{
    if (on == s_mouseHook.on)
        return;
    if (on)
        g_OutputConsole.Output("#######!!!!!####### Hooking Mouse Input\n");
    // A fresh state holds INT32_MIN as its position, which no real mouse matches, so the first
    // sample always reports a move. Calling again with the same setting returns earlier and keeps
    // the last sample.
    s_mouseHook = MouseHook{};
    s_mouseHook.on = on;
}

// Answers from the key events this window has received, not from the keyboard, so a key pressed
// while another program has the focus does not count. Codes outside the table are reported as up.
bool PlatformInput_IsKeyPhysicallyDown(int32_t key) { return key >= 0 && key < kInputKeyCount && s_keyHeld[key]; }

// Overwrites the recorded state of one key; the next event of that key or a loss of focus replaces
// it again.
void PlatformInput_SetKeyHeld(int32_t key, bool down)
{
    if (key >= 0 && key < kInputKeyCount)
        s_keyHeld[key] = down;
}

bool PlatformInput_GetCursorClientPosition(int32_t* x, int32_t* y)
{
    // Without a window or the input focus the result is false and *x and *y are left untouched.
    if (!s_window || !(SDL_GetWindowFlags(s_window->sdl) & SDL_WINDOW_INPUT_FOCUS))
        return false;
    SDL_GetMouseState(x, y);
    return true;
}

bool PlatformInput_GetLeftButton(int32_t* x, int32_t* y) { return (SDL_GetMouseState(x, y) & SDL_BUTTON_LMASK) != 0; }

void PlatformInput_GetClientSize(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (s_window)
        PlatformWindow_GetClientSize(s_window, width, height);
}

void PlatformInput_MoveCursorTo(int32_t x, int32_t y)
{
    if (s_window)
        SDL_WarpMouseInWindow(s_window->sdl, x, y);
}

void PlatformWindow_SetTitle(const char* title)
{
    if (s_window)
        SDL_SetWindowTitle(s_window->sdl, title);
}

void PlatformWindow_GetClientPosition(int32_t* x, int32_t* y)
{
    *x = *y = 0;
    if (s_window)
        SDL_GetWindowPosition(s_window->sdl, x, y);
}

void PlatformWindow_SetCursor(PlatformCursor cursor)
{
    // The cursor's value is the index into this table, so the order must match PlatformCursor;
    // values outside it hide the cursor.
    static const SDL_SystemCursor kSystem[] = {
        SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,     SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_HAND,
        SDL_SYSTEM_CURSOR_NO,     SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZEALL,
    };
    static SDL_Cursor* s_cursors[std::size(kSystem)] = {};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (cursor == kPlatformCursorNone || cursor < 0 || size_t(cursor) >= std::size(kSystem)) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    // Cursors live for the process: SDL keeps the current one in use.
    if (!s_cursors[cursor])
        s_cursors[cursor] = SDL_CreateSystemCursor(kSystem[cursor]);
    if (s_cursors[cursor])
        SDL_SetCursor(s_cursors[cursor]);
    SDL_ShowCursor(SDL_ENABLE);
}

// Writes each display as left, top, right and bottom edges: a 1920 by 1080 display to the right of
// another of that size gives 1920, 0, 3840, 1080. Displays SDL cannot describe are skipped without
// leaving a gap, so a row number need not be SDL's display index.
int32_t PlatformDisplay_GetBounds(int32_t (*rects)[4], int32_t capacity)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return 0;
    int32_t count = 0;
    for (int i = 0; i < SDL_GetNumVideoDisplays() && count < capacity; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0)
            continue;
        rects[count][0] = r.x;
        rects[count][1] = r.y;
        rects[count][2] = r.x + r.w;
        rects[count][3] = r.y + r.h;
        ++count;
    }
    return count;
}

void PlatformWindow_SetClientPosition(int32_t x, int32_t y)
{
    if (s_window) SDL_SetWindowPosition(s_window->sdl, x, y);
}

void PlatformWindow_SetClientSize(int32_t width, int32_t height)
{
    if (s_window) SDL_SetWindowSize(s_window->sdl, width, height);
}

void PlatformWindow_SetBordered(bool bordered)
{
    if (s_window) SDL_SetWindowBordered(s_window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_SetFullScreenMode(int32_t mode)
{
    // Full screen is always the desktop's: the display keeps its mode, as
    // a borderless window over the whole monitor does.
    static const uint32_t kFlags[] = {0, SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP};
    // Modes 1 and 2 give the same result, 0 returns to a window, and other values are ignored.
    if (s_window && mode >= 0 && mode < int32_t(std::size(kFlags))) SDL_SetWindowFullscreen(s_window->sdl, kFlags[mode]);
}

void PlatformWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    if (!s_window) return;
    // SDL takes both sides of a limit at once, each above 0: a side without
    // a limit is 1 for the least and the largest window X allows for the
    // most.
    constexpr int32_t kNoMaximum = 32767;
    // With limits of 0, 0, 800 and 0, the least size becomes 1 by 1 and the most 800 by 32767.
    SDL_SetWindowMinimumSize(s_window->sdl, std::max(minWidth, 1), std::max(minHeight, 1));
    SDL_SetWindowMaximumSize(s_window->sdl, maxWidth > 0 ? maxWidth : kNoMaximum, maxHeight > 0 ? maxHeight : kNoMaximum);
}

void PlatformWindow_Minimise()
{
    if (s_window) SDL_MinimizeWindow(s_window->sdl);
}

void PlatformWindow_Restore()
{
    if (s_window) SDL_RestoreWindow(s_window->sdl);
}

void PlatformWindow_Focus()
{
    if (s_window) SDL_SetWindowInputFocus(s_window->sdl);
}

// Edges, not sizes, of the monitor the window is on. On false the array is not written.
bool PlatformWindow_GetMonitorRect(int32_t rect[4])
{
    if (!s_window) return false;
    const int display = SDL_GetWindowDisplayIndex(s_window->sdl);
    SDL_Rect r;
    if (display < 0 || SDL_GetDisplayBounds(display, &r) != 0) return false;
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.x + r.w;
    rect[3] = r.y + r.h;
    return true;
}

// Desktop coordinates, unlike the client position that PlatformInput_GetCursorClientPosition
// gives, and no focus is needed; (0, 0) when video is not running.
void PlatformDisplay_GetMousePosition(int32_t* x, int32_t* y)
{
    *x = *y = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(x, y);
}

void PlatformDisplay_SetMousePosition(int32_t x, int32_t y)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

// Lends the SDL window to code that needs it directly, such as the occlusion check; it still
// belongs to the handle and ends with it.
SDL_Window* PlatformWindow_GetSdl(PlatformWindow* window) { return window->sdl; }
