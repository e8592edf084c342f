// The rooms' and cameras' part of a saved game: the camera table, and one
// record per running room (caption, size, speed, views, layers, active and
// inactive instances).
//
// Stored format (buffer typed writes, little-endian):
//   cameras: s32 capacity; per slot s32 0, or s32 1 and the camera record
//            (s32 id, six matrices of 16 f32, nine f32 view values, s32
//            target, three s32 scripts (-1 for a method), s32 is 2D, s32
//            dirty);
//   room:    caption, s32 width, height, speed, persistent, creation-code
//            marker (string), s32 views enabled, eight view records, s32
//            layer count and the layer records, s32 active count and the
//            instance records, s32 inactive count and the records.
// This writer stores no layer records (count 0): a restored room takes the
// layers of its room asset. Readers check every count against the bytes
// left and change nothing of the running game.
#pragma once

#include <cstdint>

class CRoom;
class IBuffer;

void Camera_SaveState(IBuffer* buffer);
// Reads the whole table into the manager, which is emptied first; false
// (manager untouched) when the table does not fit the bytes left.
bool Camera_LoadState(IBuffer* buffer);

// False, with "ERROR: game_save unavailable for rooms using physics"
// raised, for a room with a physics world. Savers ask it of every room
// before they write anything, so a refused save leaves no half snapshot.
bool Room_CheckSavable(const CRoom* room);
void Room_SaveState(CRoom* room, IBuffer* buffer);
// Fills a new room, whose layers are already in place, from the record:
// its instances are made outside every list of the run (not in the id map,
// not in their objects' lists). False for a record that does not fit.
bool Room_LoadState(CRoom* room, IBuffer* buffer, bool isCurrent);
