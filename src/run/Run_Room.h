// The run's side of rooms: the list of running rooms, the next-room code's
// application after a frame, and the order of events when a room ends and
// when one starts.
//
// Invariants:
//   - g_RunRoom is the running room of slot g_RoomIndex, or null before the
//     first room and after the game ended;
//   - a running room that is not persistent exists only while it runs; a
//     persistent one stays in its slot with its instances out of their
//     objects' lists and the id map until it is entered again;
//   - the carried list holds instances only between a room's end and the
//     next room's start; they stay registered with the collector throughout.
#pragma once

#include <cstdint>

#include "object/Object_Class.h"

class CInstance;
class CRoom;

// Set when a room start finished.
extern bool g_RoomStarted;

// Enters the room; first is true for the first room of a game run. An
// index with no room asset is refused with a runtime error.
void Run_RoomStart(int32_t index, bool first);
// Ends the running room; with gameEnd the game-end and clean-up events run.
void Run_RoomEnd(bool gameEnd);
// Ends the running room and starts the given one, not as the first room.
void Run_RoomSwitch(int32_t index);
// Applies the next-room code; true when the game ends. A room index with
// no room asset is refused before the running room ends: the runtime error
// "Room index %d does not exist" is raised and the code is cleared.
bool Run_ApplyRoomChange();
// The frame loop's form: false when the game ended.
bool Run_ApplyRoomChangeHook();

void Run_RegisterInstanceId(CInstance* instance);
// An instance of that id waits in the carried list for the next room.
bool Run_IsCarriedId(int32_t id);
// The running copy in slot index (also a persistent room left), or null.
CRoom* Run_GetRunningRoom(int32_t index);

// Running rooms that exist (room_get_info's count).
int32_t Run_RunningRoomCount();
// Deletes every running room; there is no running room afterwards.
void Run_FreeRunningRooms();
// Slots of the running-room list (rooms or empty).
int32_t Run_RunningRoomSlots();
// A saved game's restore: the running rooms are cleared and replaced by
// `rooms` (taken over; null slots stay empty) and slot `runningIndex`,
// which holds a room, runs. Its active instances enter the id map, their
// objects' lists, the collision data and their layers.
void Run_InstallRestoredRooms(CRoom** rooms, int32_t count, int32_t runningIndex);
// Start of play: releases the carried instances (only those marked for it
// when restarting) and empties the list.
void Run_ReleasePersistentInstances(bool restarting);
// Instances waiting to be carried into the next room.
int32_t Run_PersistentCount();
