// The keyboard and mouse event passes of the game step: the visible input
// state turned into keyboard (5), key press (9), key release (10) and mouse
// (6) events of the instances.
//
// The passes walk the object layer through IInputEventDispatch: every firing
// walk starts a new pass, and the object layer yields only the instances that
// may receive that walk's events (active, not being destroyed, not created
// after the walk began).
#pragma once

#include <cstdint>

#include "object/Object_Class.h"

class CInstance;

// Mouse event numbers.
enum : int32_t {
    MOUSE_EVENT_LEFT_BUTTON = 0, // + button - 1: held, under the mouse
    MOUSE_EVENT_NO_BUTTON = 3,
    MOUSE_EVENT_LEFT_PRESSED = 4, // + button - 1
    MOUSE_EVENT_LEFT_RELEASED = 7, // + button - 1
    MOUSE_EVENT_ENTER = 10,
    MOUSE_EVENT_LEAVE = 11,
    MOUSE_EVENT_GLOBAL_LEFT_BUTTON = 50,
    MOUSE_EVENT_GLOBAL_LEFT_PRESSED = 53,
    MOUSE_EVENT_GLOBAL_LEFT_RELEASED = 56,
    MOUSE_EVENT_WHEEL_UP = 60,
    MOUSE_EVENT_WHEEL_DOWN = 61,
};

// Mouse-over state of an instance: bits 0..1 the state (1 inside, 2
// outside, 0 not yet tested), bits 2..3 what changed in the last test.
constexpr int kMouseOverInside = 1;
constexpr int kMouseOverOutside = 2;

// Where the mouse is this pass: device 0 in room coordinates and in window
// client pixels (instances on UI layers test the window point mapped by the
// input transform; view-relative instances the room point relative to the
// camera under the mouse: the object layer picks per instance).
struct InputMousePoint {
    float roomX, roomY;
    float windowX, windowY;
};

class IInputEventDispatch {
public:
    virtual ~IInputEventDispatch() = default;
    // Starts a firing walk and answers its pass number.
    virtual int64_t BeginPass() = 0;
    // Calls visit for every eligible instance of every object that has the
    // event (type, number), in the object layer's list order.
    virtual void ForEachInstance(int32_t type, int32_t number, int64_t pass, void (*visit)(CInstance*, void*), void* user) = 0;
    // The safe event performer.
    virtual void PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t number) = 0;
    // The instance's collision mask contains its mouse point.
    virtual bool ContainsMousePoint(CInstance* instance, const InputMousePoint& point) = 0;
    virtual int64_t GetPassStamp(CInstance* instance) = 0;
    virtual void SetPassStamp(CInstance* instance, int64_t pass) = 0;
    virtual int32_t GetMouseOver(CInstance* instance) = 0;
    virtual void SetMouseOver(CInstance* instance, int32_t state) = 0;
    // What the gesture pass asks: how many objects have the event, an
    // instance's id, and the instance of an id when it still exists, is
    // active, was made before the pass and its object has the event.
    virtual int32_t CountObjects(int32_t type, int32_t number) = 0;
    virtual int32_t InstanceId(CInstance* instance) = 0;
    virtual CInstance* FindEligible(int32_t id, int64_t pass, int32_t type, int32_t number) = 0;
};

// What the mouse pass reads of its neighbours: whether the window is
// visible, whether the debug overlay takes the keyboard or the mouse, and
// device 0's room position.
struct InputPassEnvironment {
    bool (*windowVisible)();
    bool (*overlayWantsKeyboard)();
    bool (*overlayWantsMouse)();
    void (*mouseRoomPosition)(float* x, float* y);
};

void InputPasses_SetDispatch(IInputEventDispatch* dispatch);
void InputPasses_SetEnvironment(const InputPassEnvironment& environment);
IInputEventDispatch* InputPasses_GetDispatch();

// Keyboard events: after the alarms in the game step.
void Run_KeyboardEvents();
// Mouse events: after the joystick events in the game step.
void HandleMouse();
// Fires mouse event (6, number) on every eligible instance; also used by the
// joystick event pass.
void Run_PerformMouseEvent(int32_t number);
