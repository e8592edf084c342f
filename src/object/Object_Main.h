// Object definitions: the part the error reporter and the event names read.
//
// Least form until the object table loads from the data file: a table of
// object names by index, and the current event that dispatch keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The event being run: type, number and the object index (for time-line
// moments, type 100000 and the time line's index; -2 room creation code,
// -1 shader compilation).
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;

// The object's name, "<undefined>" when there is no object there.
const char* Object_GetName(int32_t index);
// Replaces the table of object names (index = position).
void Object_SetNames(std::vector<std::string> names);
