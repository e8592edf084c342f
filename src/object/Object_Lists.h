// The instance lists of object definitions, the target iterator that turns
// a script target into a sequence of instances, the per-event object lists
// and the step passes that walk them.
//
// Invariants:
//   - an instance is in its object's own list once, and in the recursive
//     list of that object and of each ancestor once, in creation order;
//     instances whose object changed or that were activated during the step
//     are not in these lists yet, so the iterator also scans the deferred
//     object-change list and the pending-activation set;
//   - the per-event object lists are built once at the start of play, in
//     object-index order, and hold an object exactly when its (inherited)
//     event map has the key with code (for alarms: the key alone); numbers
//     beyond a type's bound have no list, so no pass ever fires them;
//   - g_PassCounter only grows; a pass's stamp is the counter's value when
//     the pass began, and a pass visits no instance made after that.
#pragma once

#include <cstdint>

#include "platform/SLinkedList.h"

class CObject;
class CInstance;
struct RValue;

// The step-pass counter: each pass takes its value as its stamp and
// increments it; a pass skips instances whose stamp is later.
extern int64_t g_PassCounter;
// The ds_map id of the data map of the asynchronous event being delivered;
// -1 outside such events. Least form: the asynchronous pass sets it.
extern int32_t g_AsyncLoad;

void Object_AddInstance(CObject* object, CInstance* instance);
void Object_RemoveInstance(CObject* object, CInstance* instance);

// Script targets.
enum : int32_t {
    TARGET_SELF = -1,
    TARGET_OTHER = -2,
    TARGET_ALL = -3,
    TARGET_NOONE = -4,
    TARGET_GLOBAL = -5,
    TARGET_INSTANCE_ID_BASE = 100000,
};

// Iterator modes.
enum : int32_t {
    WITH_MODE_SINGLE = -1,
    WITH_MODE_ROOM_ACTIVE = -2,
    WITH_MODE_RECURSIVE = 0,
    WITH_MODE_CHANGED = 1,
    WITH_MODE_ACTIVATING = 2,
    WITH_MODE_INACTIVE = 3,
};

struct WithIterator {
    SLinkedList<CInstance>::Node* node;
    CInstance* activeCursor;
    CInstance* inactiveCursor;
    CObject* object;
    CInstance* single;
    int32_t target;
    int32_t mode;
    int32_t position;
    bool includeDeactivated;
};

WithIterator* WithIterator_Init(WithIterator* iterator, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
// The same walk for the built-ins that act on instances: self, other or
// global standing for something that is not an instance (the global object,
// a struct) walks nothing.
WithIterator* WithIterator_InitInstances(WithIterator* iterator, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
// Null ends the walk.
CInstance* WithIterator_Current(WithIterator* iterator);
void WithIterator_Next(WithIterator* iterator);

// ---- per-event object lists ------------------------------------------------

inline constexpr int32_t EVENT_LIST_TYPES = 15;
inline constexpr int32_t EVENT_LIST_NUMBERS = 256;

// The object indices that have one event; capacity grows by 5.
struct EventObjectList {
    int32_t capacity;
    int32_t* objects;
};
extern EventObjectList g_EventObjectList[EVENT_LIST_TYPES][EVENT_LIST_NUMBERS];
extern int32_t g_EventObjectCount[EVENT_LIST_TYPES][EVENT_LIST_NUMBERS];

// Builds every list over the loaded objects, then the collision pairs.
// Called by the start of play once all objects are loaded.
void ObjectLists_Build();
// Frees every list and empties the collision-pair table (game end).
void ObjectLists_Free();
// The number of objects with the event; 0 where no list exists.
int32_t ObjectLists_Count(int32_t type, int32_t number);

// The common pass rule: takes the counter as the stamp and increments it.
int64_t ObjectLists_BeginPass();
// Visits, for each object of the list (type, number) in order, its own
// instances oldest first, skipping those with any of skipFlags or made after
// the stamp; the next node is read before the visit, and a node without an
// instance ends the object's walk.
void ObjectLists_Walk(int32_t type, int32_t number, int64_t stamp, uint32_t skipFlags, void (*visit)(CInstance*, void*), void* user);
// A pass of its own over (type, number), firing that event with
// PerformEvent_Safe on each instance as self and other.
void ObjectLists_FirePass(int32_t type, int32_t number);

// Installs the object layer as the dispatch of the keyboard and mouse passes.
void ObjectLists_InstallInputDispatch();

// ---- step passes -------------------------------------------------------------

// Step events: 0 step, 1 begin step, 2 end step.
void HandleStep(int32_t number);
// Alarms 0..11: each running alarm counts down; one that reaches 0 fires.
void HandleAlarm();
// Outside-room, boundary, outside-view and boundary-view events.
void HandleOther();

// Joystick events of joysticks 1 and 2 as mouse events; nothing with
// "-nodirectinput" or when no object has a joystick event.
void Run_JoystickEvents();
// The front end's call on a device change: which joysticks answer.
void Run_ProbeJoysticks();
// Set by "-nodirectinput".
extern bool g_NoDirectInput;

