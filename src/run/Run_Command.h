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

#include "collision/Collision_Tilemap.h"
#include "support/Support_FileM.h"

class CInstance;
class CObject;
class ZBObjectBase;
class CDS_List;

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
// instance_destroy without arguments: self with its events, under the
// rollback rules of a managed instance.
void Instance_DestroySelf(CInstance* self);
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

// Waits on the monotonic clock, at most 3 s; nothing for 0 or less.
void Platform_Sleep(int64_t microseconds);

// ---- collision queries and placement (Run_Command_Collision.cpp) ------------------------
//
// Targets: -3 all, an object index (with its descendants) or an instance id;
// the handlers resolve self and other. A query either searches the R-tree of
// a layer space or walks instance lists (Collision_PrepareTarget decides);
// with a hit list every hit is appended and the command answers null,
// without one the first hit is the answer. Queries are not re-entrant: a
// shape test must not start another query.


inline constexpr int32_t COLLISION_TARGET_NOTHING = -1;
inline constexpr int32_t COLLISION_TARGET_TREE = 1;
inline constexpr int32_t COLLISION_TARGET_WALK = 2;
// Enters the target's instances into the trees on first use.
int32_t Collision_PrepareTarget(int32_t target, CObject** outObject);
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notSelf, CollisionHitList* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t space, int32_t target, bool precise,
                                      bool notSelf, CollisionHitList* list);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise, bool notSelf,
                                    CollisionHitList* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t space, int32_t target, bool precise,
                                 bool notSelf, CollisionHitList* list);
// The line from (x, y) over (dx >= 0, dy) against a box reaching one unit
// beyond its maximum x and y.
bool Collision_LineHitsBox(float x, float y, float dx, float dy, const float min[2], const float max[2]);
// Appends the hits to the ds_list as refs, ordered by squared distance from
// (cx, cy) when asked.
void Collision_FillResultList(const CollisionHitList& hits, CDS_List* destination, float cx, float cy, bool ordered);

// Each test moves self to (x, y) for its duration and puts position and
// box back exactly; each raises "current self is not an instance" for a
// self that is not one.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHitList* list);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
CInstance* Command_InstancePosition(float x, float y, int32_t space, int32_t target, CollisionHitList* list);
bool Command_PositionOccupied(float x, float y, int32_t space, int32_t target);
bool Command_PlaceFree(CInstance* self, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Every active instance whose mask holds the point is destroyed with its
// events, or changed into the object.
void Command_DestroyPosition(float x, float y);
void Command_ChangePosition(float x, float y, int32_t object, bool performEvents);
// The gap between the two boxes; 1000000 for no instance, the same one or
// one that is not live.
float Instance_BoxDistance(CInstance* instance, CInstance* other);

// ---- motion (Run_Command_Motion.cpp) --------------------------------------------------

bool Command_CheckSelfInstance(const ZBObjectBase* self);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_MoveSnap(CInstance* self, int32_t hsnap, int32_t vsnap);
