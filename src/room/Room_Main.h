// Rooms: the part the error reporter reads.
//
// Least form until rooms load from the data file: a table of room names and
// the index of the running room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CRoom;
class CInstance;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);

// The running room, null between rooms (least form: set by the room code).
extern CRoom* g_RunRoom;
// The scratch instances that run layer begin and end scripts and serve as
// self for camera callbacks; kept outside the room lists, null until made.
extern CInstance* Layer_ScriptInstance;
extern CInstance* Camera_ScriptInstance;
