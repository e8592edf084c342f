// The run's side of rooms that the rooms, layers and sequences call: the
// list of running rooms, the instances carried between rooms, and the
// creation and destruction of instances with their events. The program owns them and
// installs them at start-up; until then a room sees no running rooms and no
// carried instances, and creates and destroys nothing. None is called per drawn or
// stepped instance.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
class ZBObjectBase;

struct RoomRunHooks {
    // The running room of a slot; null for none.
    CRoom* (*runningRoom)(int32_t index);
    // Whether an instance of that id is carried into the next room.
    bool (*isCarriedId)(int32_t id);
    // Forgets an instance that leaves its room in the step loop's pending
    // sets and deferred arrays.
    void (*forgetInstance)(CInstance* instance);
    // Destroys the instance of that id with its destroy events.
    void (*destroyInstanceById)(int32_t id);
    // Destroys the instance with its destroy and clean-up events.
    void (*destroyWithEvents)(CInstance* instance);
    // Creates an instance of the object at (x, y) at a depth or on a layer,
    // owned by the sequence (or null), with its create events; null when
    // none was made.
    CInstance* (*createInstance)(int32_t object, float x, float y, int32_t depth, ZBObjectBase* sequence, ZBObjectBase* vars);
    CInstance* (*createInstanceOnLayer)(int32_t object, float x, float y, int32_t layerId, ZBObjectBase* sequence, ZBObjectBase* vars);
};
void Room_SetRunHooks(const RoomRunHooks& hooks);
const RoomRunHooks& Room_GetRunHooks();
