// The instance lists of object definitions and the target iterator that
// turns a script target into a sequence of instances.
//
// Invariants: an instance is in its object's own list once, and in the
// recursive list of that object and of each ancestor once, in creation
// order; instances whose object changed or that were activated during the
// step are not in these lists yet, so the iterator also scans the deferred
// object-change list and the pending-activation set.
#pragma once

#include <cstdint>

#include "platform/SLinkedList.h"

class CObject;
class CInstance;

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
// Null ends the walk.
CInstance* WithIterator_Current(WithIterator* iterator);
void WithIterator_Next(WithIterator* iterator);

// ---- step passes ---------------------------------------------------------------
//
// Least form until the per-event object lists exist: each pass walks the
// running room's active list; the passes without a least form (other
// events, joysticks, the asynchronous pass) do nothing yet.

// Builds the per-event object lists (start of play) and frees them.
void ObjectLists_Build();
void ObjectLists_Free();
// Step events: 0 step, 1 begin step, 2 end step.
void HandleStep(int32_t number);
// Alarms 0..11: each running alarm counts down; one that reaches 0 fires.
void HandleAlarm();
void HandleOther();
void Run_JoystickEvents();
void Run_AsyncPass();
// Collision events.
void HandleCollision();
