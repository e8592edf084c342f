// Keyboard and mouse input in two stages.
//
// Invariants:
//   - The window procedure only ever writes the pending copy (PendingInput)
//     and the pointer block; IO_Poll folds them into the visible state
//     (InputState) once per frame, inside IO_Update. Between two updates the
//     visible state changes only through script writes and the clear calls,
//     so every pass of a game step sees one consistent frame.
//   - Edge flags (pressed, released, wheel) of the visible state last exactly
//     one frame: IO_Update clears them before it publishes new ones.
//   - Key codes are Windows virtual-key codes 0..255; mouse devices 0..9
//     (0 the system mouse); buttons 1..5, button b of a device at [b - 1].
// Everything here runs on the main thread and takes no lock.
#pragma once

#include <cstdint>

#include "linux/window/WindowMessages.h"

constexpr int kInputDeviceCount = 10;
constexpr int kInputButtonCount = 5;
constexpr int kKeyboardStringCapacity = 1025; // 1,024 characters and the terminator
constexpr int kVirtualKeyCount = 128;

// Pointer-slot states: a negative state is a slot that is down; bit 1 marks
// a slot that focus loss frees.
constexpr uint32_t kPointerSlotDown = 0x80000003u;
constexpr uint32_t kPointerSlotMoved = 0x80000002u;
// In a device's pending button word: the left button (or contact) is down,
// and a release that must not be reported (set by IO_ClearMouseButton).
constexpr uint32_t kDeviceWordDown = 0x1u;
constexpr uint32_t kDeviceWordCleared = 0x20000000u;

struct PointerSlot {
    uint32_t state;
    int32_t x, y;
    int32_t unused;
    int32_t pointerId; // 0 the system mouse, -1 lifted
};
static_assert(sizeof(PointerSlot) == 20);

// The window procedure's pointer slots; slots 0..9 drive mouse devices 0..9.
extern PointerSlot g_PointerBlock[kPointerSlotCount];

struct VirtualKey {
    int16_t flags; // bit 0 in use, bit 1 shown
    int16_t index;
    int32_t left, top, right, bottom; // GUI coordinates, right and bottom exclusive
    int32_t width, height;
    int32_t spare[2];
    int32_t keyCode; // 0: the slot drives mouse button `mouseButton` of device 0
    int32_t mouseButton;
};

struct InputState {
    int32_t keyMap[kInputKeyCount];
    bool mouseLocked;
    int32_t mouseLockSkip;
    int32_t mouseDeltaX, mouseDeltaY;
    int32_t mousePreviousX, mousePreviousY;
    bool anyKeyPressed, anyKeyReleased, anyKeyDown;
    bool directCursor;
    int32_t mouseX, mouseY;
    bool virtualKeyHit[kVirtualKeyCount];
    int32_t deviceRawX[kInputDeviceCount], deviceRawY[kInputDeviceCount];
    int32_t lastKey;
    int32_t currentKey;
    int32_t lastChar;
    int32_t keyboardStringLength;
    uint32_t keyboardString[kKeyboardStringCapacity];
    int32_t mouseLastButton[kInputDeviceCount];
    int32_t mouseButton[kInputDeviceCount];
    uint8_t keyDown[kInputKeyCount], keyReleased[kInputKeyCount], keyPressed[kInputKeyCount];
    float wheelDeltaX[kInputDeviceCount], wheelDeltaY[kInputDeviceCount];
    uint8_t mouseDown[kInputDeviceCount][kInputButtonCount];
    uint8_t mouseReleased[kInputDeviceCount][kInputButtonCount];
    uint8_t mousePressed[kInputDeviceCount][kInputButtonCount];
    uint8_t wheelUp[kInputDeviceCount], wheelDown[kInputDeviceCount];
    int32_t virtualKeyCount;
    VirtualKey* virtualKeys;
    PointerSlot pointerCopy[kPointerSlotCount];
};

struct PendingInput {
    int32_t lastChar;
    uint32_t keyboardString[kKeyboardStringCapacity]; // length shared with InputState
    int32_t previousKey, lastKey, currentKey;
    uint8_t keyDown[kInputKeyCount], keyReleased[kInputKeyCount], keyPressed[kInputKeyCount];
    int32_t mouseLastButton, mouseButton;
    uint8_t mouseDown[kInputButtonCount], mouseReleased[kInputButtonCount], mousePressed[kInputButtonCount];
    bool wheelUp, wheelDown;
    float wheelDeltaX, wheelDeltaY;
    int32_t mouseX, mouseY;
    uint32_t deviceWord[kInputDeviceCount];
    uint32_t publishedDeviceWord[kInputDeviceCount];
    bool firstPoll = true;
};

extern InputState g_InputState;
extern PendingInput g_PendingInput;

// What the update asks of the window: whether a key (a Shift side) is
// physically down; the cursor's client position for the direct-cursor
// option (false when the window is not in the foreground); and, for the
// mouse lock, the client size and a move of the cursor to a client point.
// The window layer installs its own; tests install theirs.
struct InputPlatform {
    bool (*isKeyPhysicallyDown)(int32_t key);
    bool (*getCursorClientPosition)(int32_t* x, int32_t* y);
    void (*getClientSize)(int32_t* width, int32_t* height);
    void (*moveCursorTo)(int32_t x, int32_t y);
    // A keystroke of the program's own through the keyboard: the key is
    // held at once and its message comes with the next pump. Null: the
    // stroke goes straight into the pending input.
    void (*sendKey)(int32_t key, bool down);
};
void IO_SetPlatform(const InputPlatform& platform);

// Life cycle. The shutdown releases every key the game pressed itself and
// left down.
void IO_Init();
void IO_Shutdown();
// keyboard_key_press and keyboard_key_release (codes 1..254): a keystroke
// through the platform's keyboard, as a real one would come.
void IO_PressSyntheticKey(int32_t key);
void IO_ReleaseSyntheticKey(int32_t key);
// Once per frame, before the game step reads the state.
void IO_Update();

// Recorders: the window procedure's only way into the input state.
void IO_RecordKeyDown(int32_t key, int32_t repeat);
void IO_RecordKeyUp(int32_t key);
void IO_RecordChar(uint32_t codePoint);
void IO_RecordMouseDown(int32_t button, int32_t x, int32_t y);
void IO_RecordMouseUp(int32_t button, int32_t x, int32_t y);
void IO_RecordWheelUp();
void IO_RecordWheelDown();
// Folds the pending copy into the visible state (called by IO_Update).
void IO_Poll();
// The frame's copy of the pointer block, taken by the message loop before
// every frame.
void IO_CopyPointerBlock();

// Clearing.
void IO_Clear();
// Kept for the error reporter, which clears input after its dialog.
inline void IO_ClearInput() { IO_Clear(); }
void IO_ClearKeyboard();
void IO_ClearKey(int32_t key);
void IO_ClearMouseDevice(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);

// Queries: 0 outside the valid ranges.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
float IO_GetWheelDeltaX(int32_t device);
float IO_GetWheelDeltaY(int32_t device);
// The keyboard itself, past the key map and the input state.
bool IO_KeyPhysicallyDown(int32_t key);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t code);

// Accessors behind the built-in variables keyboard_key, keyboard_lastkey,
// keyboard_lastchar, keyboard_string, mouse_button and mouse_lastbutton
// (the variable layer converts values to the nearest integer first).
int32_t IO_GetCurrentKey();
// 0..255 replaces the current key until the next poll; others keep it.
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetLastChar();
// The last char as a one-character UTF-8 text (a static buffer).
const char* IO_GetLastCharText();
// The first byte of a text, sign-extended; an empty text gives 0.
void IO_SetLastChar(int32_t byte);
// The typed text as UTF-8 (a static buffer, valid until the next call).
const char* IO_GetKeyboardString();
// At most 1,024 code points of the UTF-8 text are kept; null counts as "".
void IO_SetKeyboardString(const char* text);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
// The device's window client position; 0 outside 0..9.
int32_t IO_GetDeviceRawX(int32_t device);
int32_t IO_GetDeviceRawY(int32_t device);
// The device's position in room coordinates: the window position without a
// running room, else mapped through the letterbox and the window views.
int32_t IO_GetMouseRoomX(int32_t device);
int32_t IO_GetMouseRoomY(int32_t device);

// Virtual keys: screen rectangles that act as keys or buttons when touched.
VirtualKey* VirtualKey_FindFree();
void VirtualKey_Delete(int32_t index);
void VirtualKey_ClearAll();
void VirtualKey_Update();
// The shown keys as opaque white rectangles over the window, where the GUI
// rectangles lie on the letterboxed picture; after the frame body.
void VirtualKey_DrawAll();
// The window-to-GUI matrix (16 floats, row-major) that the view setup keeps;
// virtual keys and Input_TransformX/Y map window points through it. The
// identity until the view setup sets one.
void Input_SetWindowToGuiMatrix(const float matrix[16]);
float Input_TransformX(float x, float y);
float Input_TransformY(float x, float y);
