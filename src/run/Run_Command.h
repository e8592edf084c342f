// The command layer of the instance, activation and room-flow built-ins,
// which engine code (layers, sequences, rollback) also calls directly.
//
// Invariants:
//   - every command works on the running room; without one the finders
//     answer none and the creators create nothing;
//   - the cached space lists are rebuilt when stale or asked for another
//     space; activation changes, destruction with events and a room's end
//     make them stale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CObject;
class ZBObjectBase;

// ---- instance lists by layer space ----------------------------------------------

struct InstanceSpaceList {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};
using InstanceSpaceVisitor = void (*)(CInstance* instance, int32_t space);
// The live instances of the space (3: every space).
const InstanceSpaceList& Instance_GetSpaceList(int32_t space);
// The deactivated instances of the space; a visitor forces the rebuild and
// sees every one.
const InstanceSpaceList& Instance_GetDeactivatedSpaceList(int32_t space, InstanceSpaceVisitor visitor);
void Instance_MarkSpaceListsStale();
// How many times either list walked the room (for tests of the cache).
int64_t Instance_SpaceListBuilds();
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target, int32_t space);
bool Instance_AnyLive(CInstance* self, CInstance* other, int32_t target);

// ---- instance commands --------------------------------------------------------------

CInstance* Command_CreateInstance(int32_t object, float x, float y, int32_t depth, ZBObjectBase* sequence, ZBObjectBase* vars);
CInstance* Command_CreateInstanceOnLayer(int32_t object, float x, float y, int32_t layerId, ZBObjectBase* sequence, ZBObjectBase* vars);
CInstance* Command_CreateInstanceOnNamedLayer(int32_t object, float x, float y, const char* layerName, ZBObjectBase* sequence,
                                              ZBObjectBase* vars);
// A copy of source in the running room with its own new id.
CInstance* Command_CopyInstance(CInstance* source, bool performEvents);
void Instance_ApplyVarStruct(CInstance* instance, ZBObjectBase* vars);
void Instance_Destroy(CInstance* self, CInstance* other, int32_t target, bool runEvents, bool immediate = false);
void Instance_DestroyWithEvents(CInstance* instance);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
int32_t Command_InstanceNumber(int32_t target);
// instance_change's core; false with the error raised.
void Instance_ChangeObject(CInstance* instance, int32_t object, bool performEvents);

// ---- activation ---------------------------------------------------------------------

void Command_DeactivateAll(CInstance* self, bool notSelf, int32_t space);
void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target, int32_t space);
void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside, bool notSelf, int32_t space);
void Command_ActivateAll(int32_t space);
void Command_ActivateRegion(float left, float top, float width, float height, bool inside, int32_t space);

// ---- room and game flow --------------------------------------------------------------

void Command_RoomGoto(int32_t room);
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
void Command_GameEnd();
// The game-end code list is running (game_end does nothing then).
bool Command_GameEndCodeRunning();
void Command_GameRestart();
// Starts this executable again on the parameters in the given folder and
// ends this process; with the console line when it cannot be started.
void Run_ChangeGame(const char* folder, const char* parameters);
// The parameter text split by the Windows command-line rules.
std::vector<std::string> Run_SplitCommandLine(const char* text);

// Waits on the monotonic clock, at most 3 s; nothing for 0 or less.
void Platform_Sleep(int64_t microseconds);
float Room_ClampCoordinate(float value);
