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
// A layer record keeps the layer's values and its background, tile-map,
// sprite and tile elements. Readers check every count against the bytes
// left and change nothing of the running game. The writers and readers
// are CCameraManager::Save and Load, CCamera::Save and Load, and
// CRoom::Serialise and Deserialise.
#pragma once

#include <cstdint>

class CRoom;
class IBuffer;

struct GRMatrix;
// One matrix as 16 f32, row after row.
void Matrix_Write16(const GRMatrix& matrix, IBuffer* buffer);

// False, with "ERROR: game_save unavailable for rooms using physics"
// raised, for a room with a physics world. Savers ask it of every room
// before they write anything, so a refused save leaves no half snapshot.
bool Room_CheckSavable(const CRoom* room);
