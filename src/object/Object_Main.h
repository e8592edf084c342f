// Event dispatch: every event that runs game code goes through PerformEvent.
//
// Invariants:
//   - the current event (g_EventType, g_EventNumber, g_EventObject) names the
//     innermost running event, and g_EventDepth counts the dispatches
//     running now; both return to their values from before a dispatch
//     however it ends, by return or by an exception passing through it;
//   - at most kEventDepthLimit dispatches nest.
#pragma once

#include <cstdint>

#include "object/Object_Class.h"

class CInstance;

// The event being run: type, number and the object index (for time-line
// moments, type 100000 and the time line's index; -2 room creation code,
// -1 shader compilation). For an inherited event the object is the ancestor
// whose data made it.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
// Dispatches running now.
extern int32_t g_EventDepth;
inline constexpr int32_t kEventDepthLimit = 32;
// Event types that still run while a room change is pending: create,
// destroy, alarm, other and pre-create.
inline constexpr uint32_t kRoomChangeEventMask = 0x4087;
// The argument_relative flag, cleared while an event runs.
extern bool g_ArgumentRelative;

// Saves the current event (type, number, object) and puts it back however
// the scope is left, by return or by an exception passing through.
class CurrentEventGuard {
public:
    CurrentEventGuard() : m_type(g_EventType), m_number(g_EventNumber), m_object(g_EventObject) {}
    ~CurrentEventGuard()
    {
        g_EventType = m_type;
        g_EventNumber = m_number;
        g_EventObject = m_object;
    }
    CurrentEventGuard(const CurrentEventGuard&) = delete;
    CurrentEventGuard& operator=(const CurrentEventGuard&) = delete;

private:
    int32_t m_type;
    int32_t m_number;
    int32_t m_object;
};

// False when no room runs or the room-change filter refuses the event; true
// otherwise, also when there is no such object or event, or the depth limit
// refused it.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number, bool force);
// The step passes' form: the instance's own object, the script exception
// caught and handed to the uncaught-exception handler (false then).
bool PerformEvent_Safe(CInstance* instance, CInstance* other, int32_t type, int32_t number);
// Every active instance of the running room, each as self and other.
void PerformEvent_All(int32_t type, int32_t number);
// Without the instance check, the room check and the room-change filter.
void PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
