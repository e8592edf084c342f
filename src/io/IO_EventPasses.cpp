/*
 * Turns the current input state into keyboard and mouse events by walking the object layer through
 * the installed dispatch. Each firing is one walk under a fresh pass number, with a visitor that
 * performs the event outright or first tests the mouse point. Enter and leave take two stages:
 * instances are tested and the result is stored on them, then the stored changes are fired. A
 * dispatch must be installed first, since nothing fires without one.
 */
#include "io/IO_EventPasses.h"
#include "debug/Profiler.h"

#include "debug/DebugOverlay.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Gesture.h"
#include "io/IO_Main.h"

namespace {

// Without a running room a device's room position is its window position.
void WindowPositionAsRoom(float* x, float* y)
{
    *x = float(IO_GetDeviceRawX(0));
    *y = float(IO_GetDeviceRawY(0));
}

// Not owned: whoever installs it keeps it alive for as long as it is set here.
IInputEventDispatch* s_dispatch = nullptr;
InputPassEnvironment s_environment = {Window_IsVisible, DebugOverlay_WantsKeyboard, DebugOverlay_WantsMouse, WindowPositionAsRoom};

struct EventWalk {
    IInputEventDispatch* dispatch;
    int32_t type, number;
    const InputMousePoint* point; // null: every instance, else only those under it
};

void FireOnInstance(CInstance* instance, void* user)
{
    auto* walk = static_cast<EventWalk*>(user);
    if (walk->point && !walk->dispatch->ContainsMousePoint(instance, *walk->point))
        return;
    walk->dispatch->PerformEvent(instance, instance, walk->type, walk->number);
}

void Fire(int32_t type, int32_t number, const InputMousePoint* point)
{
    if (!s_dispatch)
        return;
    EventWalk walk = {s_dispatch, type, number, point};
    // The fresh pass number lets instances made by an earlier event take part, while those made
    // during this walk wait for the next one.
    s_dispatch->ForEachInstance(type, number, s_dispatch->BeginPass(), FireOnInstance, &walk);
}

void FireAll(int32_t type, int32_t number) { Fire(type, number, nullptr); }

struct MouseOverTest {
    IInputEventDispatch* dispatch;
    const InputMousePoint* point;
    int64_t pass;
};

void TestMouseOver(CInstance* instance, void* user)
{
    auto* test = static_cast<MouseOverTest*>(user);
    IInputEventDispatch* d = test->dispatch;
    // An object with both events puts its instances in both walks. A second test would compare the
    // new state with itself and wipe out the change before it was fired.
    if (d->GetPassStamp(instance) == test->pass)
        return; // already tested in this pass through the other event's list
    int32_t now = d->ContainsMousePoint(instance, *test->point) ? kMouseOverInside : kMouseOverOutside;
    // The two states are different bits, so XOR marks both on a crossing. Going from outside (2)
    // to inside (1) gives 2 ^ 1 = 3 and stores 1 | 3 << 2 = 13; staying inside gives 0 and stores
    // 1.
    int32_t changed = (d->GetMouseOver(instance) & 3) ^ now;
    d->SetMouseOver(instance, now | changed << 2);
    d->SetPassStamp(instance, test->pass);
}

struct MouseOverFire {
    IInputEventDispatch* dispatch;
    int32_t number;
    int32_t changeBit; // bit 0 (entering) or bit 1 (leaving) of the change
    int32_t state;
};

void FireMouseOver(CInstance* instance, void* user)
{
    auto* fire = static_cast<MouseOverFire*>(user);
    int32_t mouseOver = fire->dispatch->GetMouseOver(instance);
    // The change bit alone is not enough, as a crossing sets both bits; the state tells entering
    // from leaving. With 13 stored, enter fires (state 1) and leave does not.
    if ((mouseOver >> 2) & fire->changeBit && (mouseOver & 3) == fire->state)
        fire->dispatch->PerformEvent(instance, instance, EVENT_MOUSE, fire->number);
}

void EnterAndLeave(const InputMousePoint& point)
{
    IInputEventDispatch* d = s_dispatch;
    // Both lists are tested before anything fires, so an event that moves an instance cannot alter
    // the result of this pass.
    MouseOverTest test = {d, &point, d->BeginPass()};
    d->ForEachInstance(EVENT_MOUSE, MOUSE_EVENT_ENTER, test.pass, TestMouseOver, &test);
    d->ForEachInstance(EVENT_MOUSE, MOUSE_EVENT_LEAVE, test.pass, TestMouseOver, &test);

    MouseOverFire enter = {d, MOUSE_EVENT_ENTER, 1, kMouseOverInside};
    d->ForEachInstance(EVENT_MOUSE, MOUSE_EVENT_ENTER, d->BeginPass(), FireMouseOver, &enter);
    MouseOverFire leave = {d, MOUSE_EVENT_LEAVE, 2, kMouseOverOutside};
    d->ForEachInstance(EVENT_MOUSE, MOUSE_EVENT_LEAVE, d->BeginPass(), FireMouseOver, &leave);
}

} // namespace

void InputPasses_SetDispatch(IInputEventDispatch* dispatch) { s_dispatch = dispatch; }
IInputEventDispatch* InputPasses_GetDispatch() { return s_dispatch; }
// The struct is copied, and its pointers are called without a null check, so all four must be set.
void InputPasses_SetEnvironment(const InputPassEnvironment& environment) { s_environment = environment; }

void Run_KeyboardEvents()
{
    if (s_environment.overlayWantsKeyboard())
        return;
    const InputState& s = g_InputState;
    // Copied before the first event fires, so a script that clears the input state cannot take
    // these flags back; the loop can only add to them.
    bool anyDown = s.anyKeyDown || s.anyKeyPressed;
    bool anyPressed = s.anyKeyPressed;
    bool anyReleased = s.anyKeyReleased;
    // Codes below 8 are the mouse buttons and cancel: they fire no key events.
    for (int32_t key = 8; key < kInputKeyCount; ++key) {
        if (IO_KeyDown(key) || IO_KeyPressed(key)) {
            FireAll(EVENT_KEYBOARD, key);
            anyDown = true;
        }
        if (IO_KeyPressed(key)) {
            FireAll(EVENT_KEYPRESS, key);
            anyPressed = true;
        }
        if (IO_KeyReleased(key)) {
            FireAll(EVENT_KEYRELEASE, key);
            anyReleased = true;
        }
    }
    // Numbers 1 (some key) and 0 (no key) cannot clash with the key codes above, which start at 8.
    // One of the two fires for each kind on each pass.
    FireAll(EVENT_KEYBOARD, anyDown ? 1 : 0);
    FireAll(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    FireAll(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleMouse()
{
    const ProfilerScope profile(PROFILE_HANDLE_MOUSE);
    if (!s_environment.windowVisible() || s_environment.overlayWantsMouse() || !s_dispatch)
        return;
    Gesture_Pass();
    InputMousePoint point;
    // Read once, so the button and enter/leave tests below share one position even if an event
    // moves the mouse.
    s_environment.mouseRoomPosition(&point.roomX, &point.roomY);
    point.windowX = float(IO_GetDeviceRawX(0));
    point.windowY = float(IO_GetDeviceRawY(0));

    for (int32_t b = 1; b <= 3; ++b) {
        if (IO_MouseButtonPressed(b, 0)) {
            Fire(EVENT_MOUSE, MOUSE_EVENT_LEFT_PRESSED + b - 1, &point);
            FireAll(EVENT_MOUSE, MOUSE_EVENT_GLOBAL_LEFT_PRESSED + b - 1);
        }
    }
    bool anyHeld = false;
    for (int32_t b = 1; b <= 3; ++b) {
        // A fresh press counts as held, so it gets a held event and suppresses the no-button event
        // even when the button is already up again.
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            Fire(EVENT_MOUSE, MOUSE_EVENT_LEFT_BUTTON + b - 1, &point);
            FireAll(EVENT_MOUSE, MOUSE_EVENT_GLOBAL_LEFT_BUTTON + b - 1);
            anyHeld = true;
        }
    }
    if (!anyHeld)
        Fire(EVENT_MOUSE, MOUSE_EVENT_NO_BUTTON, &point);
    for (int32_t b = 1; b <= 3; ++b) {
        if (IO_MouseButtonReleased(b, 0)) {
            Fire(EVENT_MOUSE, MOUSE_EVENT_LEFT_RELEASED + b - 1, &point);
            FireAll(EVENT_MOUSE, MOUSE_EVENT_GLOBAL_LEFT_RELEASED + b - 1);
        }
    }
    EnterAndLeave(point);
    if (IO_WheelUp(0))
        FireAll(EVENT_MOUSE, MOUSE_EVENT_WHEEL_UP);
    if (IO_WheelDown(0))
        FireAll(EVENT_MOUSE, MOUSE_EVENT_WHEEL_DOWN);
}

void Run_PerformMouseEvent(int32_t number) { FireAll(EVENT_MOUSE, number); }
