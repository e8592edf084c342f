/*
 * Collects keyboard, mouse and pointer events in a pending copy as they arrive and folds them once
 * per frame into the state that the game's queries read. The recorder functions fill
 * g_PendingInput and g_PointerBlock; IO_Update drops the old edges, has IO_Poll merge the pending
 * copy, then lets the mouse lock, gamepads, virtual keys and recorders work on the result. A value
 * that must outlive the next poll has to be written to both copies, which is why the clear calls
 * and several setters touch both. IO_Init allocates the virtual-key table and IO_Shutdown frees
 * it; between them the table stays in place.
 */
#include "io/IO_Main.h"

#include <algorithm>
#include <cstring>

#include "base/Text_UTF8.h"
#include "extension/Extension_GuiSize.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/Gamepad_Class.h"
#include "io/IO_InputRecorder.h"
#include "io/IO_Record.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"

PointerSlot g_PointerBlock[kPointerSlotCount];
InputState g_InputState;
// Its firstPoll flag starts true, so the first recorder call or poll seeds the copy from the
// visible state before anything else touches it.
PendingInput g_PendingInput;

namespace {

bool NoKeyPhysicallyDown(int32_t) { return false; }
bool NoCursorPosition(int32_t*, int32_t*) { return false; }
void NoClientSize(int32_t* width, int32_t* height) { *width = *height = 0; }
void NoCursorMove(int32_t, int32_t) {}

InputPlatform s_platform = {NoKeyPhysicallyDown, NoCursorPosition, NoClientSize, NoCursorMove, nullptr};

// The keys the game pressed itself and has not released.
bool s_syntheticPressed[kInputKeyCount];

// Either way the key shows up in the visible state only after a later poll. The direct route
// passes through the key map, since the recorder functions apply it.
void SendKey(int32_t key, bool down)
{
    if (s_platform.sendKey != nullptr)
        s_platform.sendKey(key, down);
    else if (down)
        IO_RecordKeyDown(key, 0);
    else
        IO_RecordKeyUp(key);
}

// Column 3 of this layout is never read by the transforms, so only scale, shear and offset have an
// effect.
float s_windowToGui[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Big enough for 1,024 code points of four bytes and the terminator.
char s_keyboardStringText[(kKeyboardStringCapacity - 1) * 4 + 1];
// One code point of up to four UTF-8 bytes and the terminator.
char s_lastCharText[5];

bool ValidKey(int32_t key) { return key >= 0 && key < kInputKeyCount; }
// Buttons count from 1, so a button that passes this test may index the tables at button - 1.
bool ValidButton(int32_t button) { return button >= 1 && button <= kInputButtonCount; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kInputDeviceCount; }
// The sign bit alone decides: 0x80000003 and 0x80000002 both turn negative and count as down, 0
// does not.
bool SlotDown(const PointerSlot& slot) { return int32_t(slot.state) < 0; }

void ClearKeyTables()
{
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    memset(s.keyDown, 0, sizeof(s.keyDown));
    memset(s.keyPressed, 0, sizeof(s.keyPressed));
    memset(s.keyReleased, 0, sizeof(s.keyReleased));
    memset(p.keyDown, 0, sizeof(p.keyDown));
    memset(p.keyPressed, 0, sizeof(p.keyPressed));
    memset(p.keyReleased, 0, sizeof(p.keyReleased));
}

// The typed text is left alone; io_clear empties it separately through ClearKeyboardString.
void ClearKeys()
{
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    s.lastKey = s.currentKey = s.lastChar = 0;
    s.anyKeyPressed = s.anyKeyReleased = s.anyKeyDown = false;
    p.lastKey = p.currentKey = p.lastChar = 0;
    ClearKeyTables();
}

// Both copies need the terminator, because the next poll copies the pending text over the visible
// one. The length exists only in g_InputState and serves both.
void ClearKeyboardString()
{
    g_InputState.keyboardString[0] = 0;
    g_InputState.keyboardStringLength = 0;
    memcpy(g_PendingInput.keyboardString, g_InputState.keyboardString, sizeof(g_PendingInput.keyboardString));
}

// What both the start of input and io_clear forget.
void ClearKeyboardAndSystemMouse()
{
    ClearKeyboardString();
    ClearKeys();
    // Device 0 is the only one cleared here; devices 1 to 9 keep their state.
    IO_ClearMouseDevice(0);
}

// Levels are overwritten while edges are merged with OR, so this relies on IO_Update having
// cleared the visible edges first. A key tapped between two polls arrives with both edges set and
// keyDown 0.
void TakePendingKeyboard()
{
    InputState& s = g_InputState;
    const PendingInput& p = g_PendingInput;
    s.lastChar = p.lastChar;
    memcpy(s.keyboardString, p.keyboardString, sizeof(s.keyboardString));
    s.lastKey = p.lastKey;
    s.currentKey = p.currentKey;
    memcpy(s.keyDown, p.keyDown, sizeof(s.keyDown));
    for (int k = 0; k < kInputKeyCount; ++k) {
        s.keyPressed[k] |= p.keyPressed[k];
        s.keyReleased[k] |= p.keyReleased[k];
    }
}

// The pending copy starts from whatever the visible state holds, so values
// set before the first frame are not lost: at the first poll, or at the
// first message before it (a key the first room's Create pressed arrives
// with the pump before the first frame, and the poll must keep it).
void SeedPendingFromVisible()
{
    // Overwrites the whole keyboard and system-mouse part of the pending copy, so it may run only
    // before the first event is stored there. Clearing firstPoll at the end keeps it from running
    // again.
    const InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    p.lastChar = s.lastChar;
    memcpy(p.keyboardString, s.keyboardString, sizeof(p.keyboardString));
    p.lastKey = s.lastKey;
    p.currentKey = s.currentKey;
    memcpy(p.keyDown, s.keyDown, sizeof(p.keyDown));
    memcpy(p.keyReleased, s.keyReleased, sizeof(p.keyReleased));
    memcpy(p.keyPressed, s.keyPressed, sizeof(p.keyPressed));
    p.mouseLastButton = s.mouseLastButton[0];
    p.mouseButton = s.mouseButton[0];
    memcpy(p.mouseDown, s.mouseDown[0], sizeof(p.mouseDown));
    memcpy(p.mouseReleased, s.mouseReleased[0], sizeof(p.mouseReleased));
    memcpy(p.mousePressed, s.mousePressed[0], sizeof(p.mousePressed));
    p.wheelUp = s.wheelUp[0];
    p.wheelDown = s.wheelDown[0];
    p.wheelDeltaX = s.wheelDeltaX[0];
    p.wheelDeltaY = s.wheelDeltaY[0];
    p.firstPoll = false;
}

// Each recorder function goes through here rather than using g_PendingInput directly; otherwise
// the first poll would seed over the event it had just stored.
PendingInput& PendingForRecording()
{
    if (g_PendingInput.firstPoll)
        SeedPendingFromVisible();
    return g_PendingInput;
}

// Messages only ever report the generic Shift; the sides come from the
// keyboard's physical state. A side counts as down only while the generic
// Shift is down too, and its release is reported once, on the frame it
// stops being visibly down.
void ReconcileShiftSide(int32_t side)
{
    // Example: with left Shift newly held, the visible flag is still 0, so the pressed edge is
    // set; on the next poll the visible flag is 1 and only the down level remains.
    PendingInput& p = g_PendingInput;
    bool visiblyDown = g_InputState.keyDown[side] != 0;
    if (s_platform.isKeyPhysicallyDown(side) && p.keyDown[VK_CODE_SHIFT]) {
        p.keyDown[side] = 1;
        p.keyReleased[side] = 0;
        p.keyPressed[side] = !visiblyDown;
    } else {
        p.keyDown[side] = 0;
        p.keyPressed[side] = 0;
        p.keyReleased[side] = visiblyDown;
    }
}

// Pressed and released edges are not taken here, because the system mouse may be driving a device
// other than 0; PublishSystemMouseDevice hands those out.
void TakeSystemMouse()
{
    InputState& s = g_InputState;
    const PendingInput& p = g_PendingInput;
    s.mouseLastButton[0] = p.mouseLastButton;
    s.mouseButton[0] = p.mouseButton;
    memcpy(s.mouseDown[0], p.mouseDown, sizeof(p.mouseDown));
    s.wheelUp[0] = p.wheelUp;
    s.wheelDown[0] = p.wheelDown;
    s.wheelDeltaX[0] = p.wheelDeltaX;
    s.wheelDeltaY[0] = p.wheelDeltaY;

    int32_t x = p.mouseX, y = p.mouseY;
    // Asks for the cursor's position at this moment instead of using the one stored in the pending
    // copy, which remains the fallback when the platform cannot answer.
    if (s.directCursor) {
        int32_t cx, cy;
        if (s_platform.getCursorClientPosition(&cx, &cy)) {
            x = cx;
            y = cy;
        }
    }
    s.mouseX = x;
    s.mouseY = y;
}

// The system mouse drives the device of the first slot it holds (usually 0).
void PublishSystemMouseDevice()
{
    InputState& s = g_InputState;
    const PendingInput& p = g_PendingInput;
    int device = -1;
    for (int i = 0; i < kInputDeviceCount; ++i) {
        if (SlotDown(g_PointerBlock[i]) && g_PointerBlock[i].pointerId == 0) {
            device = i;
            break;
        }
    }
    if (device >= 0) {
        g_PointerBlock[device].x = s.mouseX;
        g_PointerBlock[device].y = s.mouseY;
        // Still a negative state, so the slot stays down; only bit 0 of the initial down state is
        // dropped.
        g_PointerBlock[device].state = kPointerSlotMoved;
    } else if (SlotDown(g_PointerBlock[0])) {
        return; // a touch contact owns device 0
    } else {
        device = 0;
    }
    s.deviceRawX[device] = s.mouseX;
    s.deviceRawY[device] = s.mouseY;
    // Only edges that occurred are written, so edges already present in the visible state survive.
    for (int b = 0; b < kInputButtonCount; ++b) {
        if (p.mousePressed[b])
            s.mousePressed[device][b] = 1;
        if (p.mouseReleased[b])
            s.mouseReleased[device][b] = 1;
    }
}

// Turns each device's button word into the left button's level and edges by comparing it with the
// word published at the previous poll. It has the last say on mouseDown[d][0], also for device 0,
// so it must run after TakeSystemMouse.
void PublishDeviceWords()
{
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    for (int d = 0; d < kInputDeviceCount; ++d) {
        uint32_t current = p.deviceWord[d];
        uint32_t changed = current ^ p.publishedDeviceWord[d];
        if (current & kDeviceWordDown) {
            s.mouseDown[d][0] = 1;
            if (changed & kDeviceWordDown)
                s.mousePressed[d][0] = 1;
        } else {
            s.mouseDown[d][0] = 0;
            // Example: after IO_ClearMouseButton(1, 0) a word of 0x1 becomes 0x20000000. The down
            // bit has changed, but so has the cleared bit, and no release is reported.
            if ((changed & kDeviceWordDown) && !(changed & kDeviceWordCleared))
                s.mouseReleased[d][0] = 1;
        }
        // The marker is stripped from both words, so it suppresses a release for one poll only and
        // the next comparison starts level.
        p.deviceWord[d] = p.publishedDeviceWord[d] = current & ~kDeviceWordCleared;
    }
}

// Down levels stay, since a held key or button sends no new event that would set them again each
// frame.
void ClearPendingEdges()
{
    PendingInput& p = g_PendingInput;
    memset(p.keyPressed, 0, sizeof(p.keyPressed));
    memset(p.keyReleased, 0, sizeof(p.keyReleased));
    memset(p.mousePressed, 0, sizeof(p.mousePressed));
    memset(p.mouseReleased, 0, sizeof(p.mouseReleased));
    p.wheelUp = p.wheelDown = false;
    p.wheelDeltaX = p.wheelDeltaY = 0;
}

void ClearVisibleEdges()
{
    InputState& s = g_InputState;
    memset(s.keyPressed, 0, sizeof(s.keyPressed));
    memset(s.keyReleased, 0, sizeof(s.keyReleased));
    memset(s.mousePressed, 0, sizeof(s.mousePressed));
    memset(s.mouseReleased, 0, sizeof(s.mouseReleased));
    memset(s.wheelUp, 0, sizeof(s.wheelUp));
    memset(s.wheelDown, 0, sizeof(s.wheelDown));
}

// While locked, movement is measured from the centre of the client area and the cursor is put back
// there each frame, so it never runs out of room. In an 800 by 600 client, a mouse at 410, 295
// gives a delta of 10, -5.
void UpdateMouseLock()
{
    InputState& s = g_InputState;
    if (s.mouseLocked) {
        int32_t width, height;
        s_platform.getClientSize(&width, &height);
        int32_t halfWidth = width / 2, halfHeight = height / 2;
        // For this many frames the delta is held at zero while the cursor is still moved to the
        // centre, so the jump to the centre is not taken for movement.
        if (s.mouseLockSkip > 0) {
            --s.mouseLockSkip;
            s.mouseDeltaX = s.mouseDeltaY = 0;
        } else {
            s.mouseDeltaX = s.mouseX - halfWidth;
            s.mouseDeltaY = s.mouseY - halfHeight;
        }
        s_platform.moveCursorTo(halfWidth, halfHeight);
    } else {
        s.mouseDeltaX = s.mouseX - s.mousePreviousX;
        s.mouseDeltaY = s.mouseY - s.mousePreviousY;
    }
    // Updated in the locked case too, so that the first frame after unlocking measures from the
    // last position read.
    s.mousePreviousX = s.mouseX;
    s.mousePreviousY = s.mouseY;
}

// With down set, finds the slot the system mouse holds; otherwise the first slot not in use. The
// search stops at the device count, so a found slot's index is also a valid index into deviceWord.
// Null means no such slot, and the callers then leave the device words alone.
PointerSlot* FindSystemMouseSlot(bool down)
{
    for (int i = 0; i < kInputDeviceCount; ++i) {
        PointerSlot& slot = g_PointerBlock[i];
        if (down ? SlotDown(slot) && slot.pointerId == 0 : !SlotDown(slot))
            return &slot;
    }
    return nullptr;
}

} // namespace

// Only sendKey is checked for null before use; the other four functions must be set.
void IO_SetPlatform(const InputPlatform& platform) { s_platform = platform; }

void IO_Init()
{
    InputState& s = g_InputState;
    memset(s.pointerCopy, 0, sizeof(s.pointerCopy));
    ClearKeyboardAndSystemMouse();
    g_PendingInput.deviceWord[0] = 0;
    for (int k = 0; k < kInputKeyCount; ++k)
        s.keyMap[k] = k;
    // A repeated init keeps the existing table and only zeroes it.
    if (!s.virtualKeys)
        s.virtualKeys = static_cast<VirtualKey*>(MEM_ALLOC(sizeof(VirtualKey) * kVirtualKeyCount));
    memset(s.virtualKeys, 0, sizeof(VirtualKey) * kVirtualKeyCount);
    s.virtualKeyCount = kVirtualKeyCount;
    for (int i = 0; i < kVirtualKeyCount; ++i)
        s.virtualKeys[i].index = int16_t(i);
    IO_OpenRecordFile();
}

void IO_Shutdown()
{
    Gamepad_Shutdown();
    for (int32_t key = 0; key < kInputKeyCount; ++key) {
        if (s_syntheticPressed[key])
            IO_ReleaseSyntheticKey(key);
    }
    InputState& s = g_InputState;
    if (s.virtualKeys)
        MEM_FREE(s.virtualKeys);
    // With the pointer null, the virtual-key functions do nothing, and a later IO_Init allocates a
    // new table.
    s.virtualKeys = nullptr;
    s.virtualKeyCount = 0;
    IO_CloseRecordFile();
    InputRecorder_Reset();
}

void IO_PressSyntheticKey(int32_t key)
{
    if (!ValidKey(key))
        return;
    SendKey(key, true);
    s_syntheticPressed[key] = true;
}

void IO_ReleaseSyntheticKey(int32_t key)
{
    if (!ValidKey(key))
        return;
    SendKey(key, false);
    // Cleared even if the key was not marked, so releasing twice merely sends a second key-up.
    s_syntheticPressed[key] = false;
}

void IO_Update()
{
    // Must come first: the poll merges key edges with OR, so last frame's edges would otherwise
    // last a second frame.
    ClearVisibleEdges();
    Window_RefreshMappingInputs();
    // A frame read from the record file replaces the whole live update. Events keep collecting in
    // the pending copy meanwhile, as no poll takes them.
    if (IO_PlayingRecordFile()) {
        IO_ReadRecordFrame();
        return;
    }
    IO_Poll();
    UpdateMouseLock();
    Gamepad_Update();
    // After the poll, which rewrites the down levels from the pending copy and would wipe what the
    // virtual keys set.
    VirtualKey_Update();
    InputRecorder_Update();
    // Last, so that the frame is written after every source above has had its turn.
    IO_WriteRecordFrame();
}

void IO_RecordKeyDown(int32_t key, int32_t repeat)
{
    // The range is checked after mapping, so a key mapped to a code outside 0..255 is dropped.
    int32_t k = IO_GetKeyMap(key);
    if (!ValidKey(k))
        return;
    PendingInput& p = PendingForRecording();
    p.previousKey = p.currentKey;
    p.currentKey = k;
    p.lastKey = k;
    // An auto-repeat raises no new edge, even after IO_ClearKey has reset the down flag of a key
    // still held; it only sets the level again.
    if (!p.keyDown[k] && repeat == 0)
        p.keyPressed[k] = 1;
    p.keyDown[k] = 1;
}

void IO_RecordKeyUp(int32_t key)
{
    int32_t k = IO_GetKeyMap(key);
    if (!ValidKey(k))
        return;
    PendingInput& p = PendingForRecording();
    // Falls back to the key pressed before, if it is still held: hold 37, press 38, release 38,
    // and the current key is 37 again. An auto-repeat of 38 leaves 38 in previousKey as well, and
    // keyDown[38] is still set at this point, so the comparison with k is needed to give 0.
    if (p.currentKey == k) {
        bool previousHeld = p.previousKey != k && ValidKey(p.previousKey) && p.keyDown[p.previousKey];
        p.currentKey = previousHeld ? p.previousKey : 0;
    }
    if (p.keyDown[k]) {
        p.keyDown[k] = 0;
        p.keyReleased[k] = 1;
    }
}

void IO_RecordChar(uint32_t codePoint)
{
    PendingInput& p = PendingForRecording();
    // A reference into the visible state: the length moves as characters arrive, while the text
    // itself becomes visible at the next poll.
    int32_t& length = g_InputState.keyboardStringLength;
    p.lastChar = int32_t(codePoint);
    // When the text reaches 1,023 characters it restarts with just its last one, so a backspace
    // right afterwards still has a character to remove.
    if (length >= kKeyboardStringCapacity - 2) {
        p.keyboardString[0] = p.keyboardString[length - 1];
        length = 1;
    }
    // Other control characters below 32 change lastChar but add nothing to the text.
    if (codePoint == VK_CODE_BACK) {
        if (length > 0)
            --length;
    } else if (codePoint >= 32) {
        p.keyboardString[length++] = codePoint;
    }
    p.keyboardString[length] = 0;
}

void IO_RecordMouseDown(int32_t button, int32_t x, int32_t y)
{
    if (!ValidButton(button))
        return;
    PendingInput& p = PendingForRecording();
    p.mouseLastButton = button;
    p.mouseButton = button;
    if (!p.mouseDown[button - 1])
        p.mousePressed[button - 1] = 1;
    p.mouseDown[button - 1] = 1;
    // Only the left button takes a pointer slot; the others live in the mouse tables alone.
    if (button != 1)
        return;
    if (PointerSlot* slot = FindSystemMouseSlot(false)) {
        *slot = {kPointerSlotDown, x, y, slot->unused, 0};
        p.deviceWord[slot - g_PointerBlock] = kDeviceWordDown;
    }
}

void IO_RecordMouseUp(int32_t button, int32_t x, int32_t y)
{
    if (!ValidButton(button))
        return;
    PendingInput& p = PendingForRecording();
    p.mouseButton = 0;
    // Only a button that is down can be released: one that mouse_clear let
    // go of reports no release when it comes up.
    if (p.mouseDown[button - 1])
        p.mouseReleased[button - 1] = 1;
    p.mouseDown[button - 1] = 0;
    p.mousePressed[button - 1] = 0;
    if (button != 1)
        return;
    // The slot is found by its pointer id, not by the cursor position. If focus loss or anything
    // else has freed it already, nothing more is done.
    if (PointerSlot* slot = FindSystemMouseSlot(true)) {
        *slot = {0, x, y, slot->unused, 0};
        p.deviceWord[slot - g_PointerBlock] = 0;
    }
}

void IO_RecordWheelUp() { PendingForRecording().wheelUp = true; }
void IO_RecordWheelDown() { PendingForRecording().wheelDown = true; }

// The order matters. The Shift sides compare with the visible levels that TakePendingKeyboard
// overwrites, PublishSystemMouseDevice reads the position TakeSystemMouse stores, and the pending
// edges may go only once all of them have been published.
void IO_Poll()
{
    if (g_PendingInput.firstPoll)
        SeedPendingFromVisible();
    ReconcileShiftSide(VK_CODE_LSHIFT);
    ReconcileShiftSide(VK_CODE_RSHIFT);
    TakePendingKeyboard();
    TakeSystemMouse();
    PublishSystemMouseDevice();
    PublishDeviceWords();
    ClearPendingEdges();
}

// VirtualKey_Update uses up this copy, which leaves the real slots down for the mouse devices.
void IO_CopyPointerBlock() { memcpy(g_InputState.pointerCopy, g_PointerBlock, sizeof(g_PointerBlock)); }

void IO_Clear() { ClearKeyboardAndSystemMouse(); }

void IO_ClearKeyboard() { ClearKeys(); }

// The code is taken as it is, without the key map. Clearing only the visible flags would not last,
// since the next poll copies the pending level back.
void IO_ClearKey(int32_t key)
{
    if (!ValidKey(key))
        return;
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    s.keyDown[key] = s.keyReleased[key] = s.keyPressed[key] = 0;
    p.keyDown[key] = p.keyReleased[key] = p.keyPressed[key] = 0;
}

void IO_ClearMouseDevice(int32_t device)
{
    if (!ValidDevice(device))
        return;
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    s.mouseLastButton[device] = s.mouseButton[device] = 0;
    memset(s.mouseDown[device], 0, kInputButtonCount);
    memset(s.mouseReleased[device], 0, kInputButtonCount);
    memset(s.mousePressed[device], 0, kInputButtonCount);
    s.wheelUp[device] = s.wheelDown[device] = 0;
    p.deviceWord[device] = 0;
    // The pending mouse fields describe the system mouse only, so there is nothing more to clear
    // for other devices.
    if (device != 0)
        return;
    p.mouseLastButton = p.mouseButton = 0;
    memset(p.mouseDown, 0, sizeof(p.mouseDown));
    memset(p.mouseReleased, 0, sizeof(p.mouseReleased));
    memset(p.mousePressed, 0, sizeof(p.mousePressed));
    p.wheelUp = p.wheelDown = false;
}

void IO_ClearMouseButton(int32_t button, int32_t device)
{
    if (!ValidButton(button) || !ValidDevice(device))
        return;
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    int b = button - 1;
    s.mouseDown[device][b] = s.mousePressed[device][b] = s.mouseReleased[device][b] = 0;
    if (device == 0)
        p.mouseDown[b] = p.mousePressed[b] = p.mouseReleased[b] = 0;
    // The marker keeps the next poll from reporting the vanished down bit as a release.
    p.deviceWord[device] = (p.deviceWord[device] & ~(1u << b)) | kDeviceWordCleared;
}

bool IO_KeyDown(int32_t key) { return ValidKey(key) && g_InputState.keyDown[key]; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && g_InputState.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && g_InputState.keyReleased[key]; }

bool IO_MouseButtonDown(int32_t button, int32_t device)
{
    return ValidButton(button) && ValidDevice(device) && g_InputState.mouseDown[device][button - 1];
}
bool IO_MouseButtonPressed(int32_t button, int32_t device)
{
    return ValidButton(button) && ValidDevice(device) && g_InputState.mousePressed[device][button - 1];
}
bool IO_MouseButtonReleased(int32_t button, int32_t device)
{
    return ValidButton(button) && ValidDevice(device) && g_InputState.mouseReleased[device][button - 1];
}
bool IO_WheelUp(int32_t device) { return ValidDevice(device) && g_InputState.wheelUp[device]; }
bool IO_WheelDown(int32_t device) { return ValidDevice(device) && g_InputState.wheelDown[device]; }
float IO_GetWheelDeltaX(int32_t device) { return ValidDevice(device) ? g_InputState.wheelDeltaX[device] : 0.0f; }
float IO_GetWheelDeltaY(int32_t device) { return ValidDevice(device) ? g_InputState.wheelDeltaY[device] : 0.0f; }

bool IO_KeyPhysicallyDown(int32_t key) { return s_platform.isKeyPhysicallyDown(key); }

int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? g_InputState.keyMap[key] : key; }
// The code is not checked here; mapping a key to -1, for example, silences it, because the
// recorder functions drop codes out of range.
void IO_SetKeyMap(int32_t key, int32_t code)
{
    if (ValidKey(key))
        g_InputState.keyMap[key] = code;
}

int32_t IO_GetCurrentKey() { return g_InputState.currentKey; }
void IO_SetCurrentKey(int32_t key)
{
    if (ValidKey(key))
        g_InputState.currentKey = key;
}

int32_t IO_GetLastKey() { return g_InputState.lastKey; }
void IO_SetLastKey(int32_t key)
{
    g_InputState.lastKey = key;
    g_PendingInput.lastKey = key;
    // The next poll therefore publishes a current key of 0, unless a key message arrives before
    // it.
    g_PendingInput.currentKey = 0;
}

int32_t IO_GetLastChar() { return g_InputState.lastChar; }

const char* IO_GetLastCharText()
{
    int n = UTF8_EncodeToBuffer(s_lastCharText, uint32_t(g_InputState.lastChar));
    s_lastCharText[n] = 0;
    return s_lastCharText;
}

void IO_SetLastChar(int32_t byte)
{
    // The cast keeps the low byte with its sign: 200 is stored as -56.
    g_InputState.lastChar = int8_t(byte);
    g_PendingInput.lastChar = int8_t(byte);
}

const char* IO_GetKeyboardString()
{
    char* out = s_keyboardStringText;
    // Stops at the zero code point, not at the stored length.
    for (const uint32_t* c = g_InputState.keyboardString; *c; ++c)
        out += UTF8_EncodeToBuffer(out, *c);
    *out = 0;
    return s_keyboardStringText;
}

void IO_SetKeyboardString(const char* text)
{
    InputState& s = g_InputState;
    int32_t length = 0;
    if (text) {
        // The decoder advances text itself; the limit leaves one element for the terminator.
        while (*text && length < kKeyboardStringCapacity - 1)
            s.keyboardString[length++] = UTF8_DecodeChar(&text);
    }
    s.keyboardString[length] = 0;
    s.keyboardStringLength = length;
    memcpy(g_PendingInput.keyboardString, s.keyboardString, sizeof(s.keyboardString));
}

int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? g_InputState.mouseButton[device] : 0; }
void IO_SetMouseButton(int32_t button, int32_t device)
{
    // Button 0 is refused, so this cannot reset the value. For device 0 the next poll replaces it
    // with the pending button.
    if (ValidButton(button) && ValidDevice(device))
        g_InputState.mouseButton[device] = button;
}
int32_t IO_GetMouseLastButton(int32_t device) { return ValidDevice(device) ? g_InputState.mouseLastButton[device] : 0; }
void IO_SetMouseLastButton(int32_t button, int32_t device)
{
    if (ValidButton(button) && ValidDevice(device))
        g_InputState.mouseLastButton[device] = button;
}

int32_t IO_GetDeviceRawX(int32_t device) { return ValidDevice(device) ? g_InputState.deviceRawX[device] : 0; }
int32_t IO_GetDeviceRawY(int32_t device) { return ValidDevice(device) ? g_InputState.deviceRawY[device] : 0; }
namespace {

// Without a running room the window position; else through the views.
void MouseRoomPosition(int32_t device, int32_t* x, int32_t* y)
{
    *x = IO_GetDeviceRawX(device);
    *y = IO_GetDeviceRawY(device);
    // The device check keeps an invalid device at 0, 0; without it that point would be mapped
    // through the views.
    if (ValidDevice(device) && g_RunRoom != nullptr) Window_ToRoomPosition(*x, *y, true, x, y);
}

} // namespace

int32_t IO_GetMouseRoomX(int32_t device)
{
    int32_t x, y;
    MouseRoomPosition(device, &x, &y);
    return x;
}
int32_t IO_GetMouseRoomY(int32_t device)
{
    int32_t x, y;
    MouseRoomPosition(device, &x, &y);
    return y;
}

// The slot is not reserved: until the caller sets bit 0 of its flags, the next call returns the
// same one. Null when the table is full or not allocated.
VirtualKey* VirtualKey_FindFree()
{
    InputState& s = g_InputState;
    for (int i = 0; s.virtualKeys && i < s.virtualKeyCount; ++i) {
        // Free means not in use: a deleted key may still carry its shown bit.
        if ((s.virtualKeys[i].flags & 1) == 0)
            return &s.virtualKeys[i];
    }
    return nullptr;
}

void VirtualKey_Delete(int32_t index)
{
    InputState& s = g_InputState;
    // Clearing the flags both frees and hides the key; its index and rectangle stay in the slot.
    if (s.virtualKeys && index >= 0 && index < s.virtualKeyCount)
        s.virtualKeys[index].flags = 0;
}

void VirtualKey_ClearAll()
{
    InputState& s = g_InputState;
    for (int i = 0; s.virtualKeys && i < s.virtualKeyCount; ++i)
        s.virtualKeys[i].flags = 0;
}

namespace {

// Drawing over the whole window in window pixels, y downwards, whatever the
// frame left set; the transforms come back as they were.
class WindowOverlay {
public:
    WindowOverlay()
    {
        // Saved before the switch, or the destructor would restore the window space instead of the
        // frame's transforms.
        GR_Matrix_SaveTransforms(&m_saved);
        GR_Matrix_SetBackBufferSpace();
    }
    ~WindowOverlay()
    {
        // The batched quads must be drawn while the window transforms still apply, so the flush
        // comes before the restore.
        VertexBuilder_Flush();
        GR_Matrix_SetWorldViewProjection(m_saved.world, m_saved.view, m_saved.projection);
    }
    WindowOverlay(const WindowOverlay&) = delete;
    WindowOverlay& operator=(const WindowOverlay&) = delete;

private:
    GRSavedTransforms m_saved;
};

bool Shown(const VirtualKey& key) { return (key.flags & 2) != 0; }

} // namespace

void VirtualKey_DrawAll()
{
    const InputState& s = g_InputState;
    if (!s.virtualKeys) return;
    // Leaves before the overlay is built, so a frame with no shown key causes no flush and no
    // transform change.
    if (std::none_of(s.virtualKeys, s.virtualKeys + s.virtualKeyCount, Shown)) return;
    // Lives to the end of the function; its destructor flushes the quads drawn below.
    const WindowOverlay overlay;
    // GUI rectangles onto the letterboxed picture, in window pixels.
    const float windowWidth = float(g_BackBufferWidth), windowHeight = float(g_BackBufferHeight);
    // A width of -1 means no GUI size is set, and GUI units then equal window pixels before
    // letterboxing.
    const float guiWidth = g_GuiSize.width == -1 ? windowWidth : float(g_GuiSize.width);
    const float guiHeight = g_GuiSize.height == -1 ? windowHeight : float(g_GuiSize.height);
    int32_t offsetX = 0, offsetY = 0;
    Window_GetLetterboxOffsets(&offsetX, &offsetY);
    // Example: in a window 1000 wide with an offset of 100 on each side and a GUI 400 wide, x =
    // 200 gives 200 / 400 * 800 + 100 = 500, the middle.
    auto toX = [&](int32_t x) { return float(x) / guiWidth * (windowWidth - 2.0f * float(offsetX)) + float(offsetX); };
    auto toY = [&](int32_t y) { return float(y) / guiHeight * (windowHeight - 2.0f * float(offsetY)) + float(offsetY); };
    for (int i = 0; i < s.virtualKeyCount; ++i) {
        const VirtualKey& key = s.virtualKeys[i];
        if (Shown(key)) Draw_WhiteQuad(nullptr, toX(key.left), toY(key.top), toX(key.right), toY(key.bottom), 0.5f);
    }
}

// Tests the frame's copied contacts against the keys in use, then derives edges by comparing with
// the hits of the previous frame. Several contacts on one key count as one hit.
void VirtualKey_Update()
{
    InputState& s = g_InputState;
    if (!s.virtualKeys)
        return;
    bool hit[kVirtualKeyCount] = {};
    for (PointerSlot& entry : s.pointerCopy) {
        if (!SlotDown(entry))
            continue;
        int32_t x = int32_t(Input_TransformX(float(entry.x), float(entry.y)));
        int32_t y = int32_t(Input_TransformY(float(entry.x), float(entry.y)));
        for (int i = 0; i < s.virtualKeyCount; ++i) {
            const VirtualKey& key = s.virtualKeys[i];
            // The right and bottom edges are excluded, so two keys that share a border at x = 100
            // are never both hit by one point there.
            if ((key.flags & 1) && key.left <= x && x < key.right && key.top <= y && y < key.bottom)
                hit[i] = true;
        }
        // Marks the contact as used, so a copy that is not renewed before the next update does not
        // press the key again.
        entry.state = 0;
    }
    for (int i = 0; i < s.virtualKeyCount; ++i) {
        const VirtualKey& key = s.virtualKeys[i];
        if (!(key.flags & 1))
            continue;
        bool changed = hit[i] != s.virtualKeyHit[i];
        if (key.keyCode != 0) {
            if (!ValidKey(key.keyCode))
                continue;
            if (hit[i]) {
                // Set on every frame of the hit, because each poll overwrites the level with the
                // pending one. The key map is not applied here.
                s.keyDown[key.keyCode] = 1;
                if (changed)
                    s.keyPressed[key.keyCode] = 1;
            } else if (changed) {
                s.keyDown[key.keyCode] = 0;
                s.keyReleased[key.keyCode] = 1;
            }
        } else if (ValidButton(key.mouseButton)) {
            int b = key.mouseButton - 1;
            // A held button key reports pressed on its first frame, down on the following ones and
            // released on the frame after the contact leaves.
            if (hit[i] && changed)
                s.mousePressed[0][b] = 1;
            else if (hit[i])
                s.mouseDown[0][b] = 1;
            else if (changed)
                s.mouseReleased[0][b] = 1;
        }
    }
    // Stored for unused keys as well, so the array always matches the latest pass.
    memcpy(s.virtualKeyHit, hit, sizeof(hit));
}

void Input_SetWindowToGuiMatrix(const float matrix[16]) { memcpy(s_windowToGui, matrix, sizeof(s_windowToGui)); }

float Input_TransformX(float x, float y)
{
    const float* m = s_windowToGui;
    // The point is a row vector with z 0 and w 1, and there is no division by w. With m[0] = 0.5,
    // m[4] = 0 and m[12] = -50, x = 300 becomes 100.
    return x * m[0] + y * m[4] + m[12];
}

float Input_TransformY(float x, float y)
{
    const float* m = s_windowToGui;
    return x * m[1] + y * m[5] + m[13];
}
