// Rooms: the part the error reporter reads.
//
// Least form until rooms load from the data file: a table of room names and
// the index of the running room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);
