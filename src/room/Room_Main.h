// Rooms: the part the error reporter, event dispatch and the instances read.
//
// Least form until rooms load from the data file: a table of room names, the
// index of the running room, and the running room with its active and
// inactive instance lists.
//
// Invariant: an instance is on at most one of a room's two lists, linked
// through its m_roomNext and m_roomPrev; it is on the inactive list exactly
// when it carries INSTANCE_ON_INACTIVE_LIST.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CPhysicsWorld;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);

// A room's instance list, oldest first.
struct CInstanceList {
    CInstance* m_first = nullptr;
    CInstance* m_last = nullptr;
    int32_t m_count = 0;

    void Append(CInstance* instance);
    void Remove(CInstance* instance);
};

class CRoom {
public:
    bool m_persistent = false;
    CInstanceList m_Active;
    CInstanceList m_Deactive;
    CPhysicsWorld* m_physicsWorld = nullptr; // null without physics
};

// The running room; null between rooms.
extern CRoom* g_RunRoom;

// Moves each instance of the pending-activation set between the running
// room's lists and its object lists, then empties the set.
void Room_ActivationUpdate();
