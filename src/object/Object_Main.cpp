#include "object/Object_Main.h"

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "object/Instance.h"
#include "platform/RunState.h"
#include "room/Room_Main.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = -1;
int32_t g_EventDepth = 0;
bool g_ArgumentRelative = false;

namespace {

// Publishes the running event for its scope and puts the previous one and
// the depth back however the scope is left, so an exception caught further
// out neither leaks depth nor leaves a stale current event.
class EventScope {
public:
    EventScope() { ++g_EventDepth; }
    ~EventScope() { --g_EventDepth; }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    CurrentEventGuard m_saved;
};

// Steps 4 to 8 of a dispatch: find the event, guard the depth, run it.
void RunObjectEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    CObject* object = Object_Get(objectIndex);
    if (object == nullptr) return;
    CEvent* event = object->GetEvent(type, number);
    if (event == nullptr) return;
    if (g_EventDepth + 1 > kEventDepthLimit) {
        RaiseScriptError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    EventScope scope;
    g_EventType = type;
    g_EventNumber = number;
    g_EventObject = event->m_owner;
    event->Execute(self, other);
}

bool PassesRoomChangeFilter(const CInstance* self, int32_t type, bool force)
{
    if (type == EVENT_CLEANUP) return !g_ErrorPending && (self->m_Instflags & INSTANCE_CREATED) != 0;
    if ((self->m_Instflags & INSTANCE_SECOND_TREE) != 0 || force || g_NewRoom == kNewRoomNone) return true;
    const bool persistent = (self->m_Instflags & INSTANCE_PERSISTENT) != 0 || g_RunRoom->m_persistent;
    if (!persistent) return false;
    return type <= EVENT_PRECREATE && ((kRoomChangeEventMask >> type) & 1u) != 0;
}

} // namespace

void CEvent::Execute(CInstance* self, CInstance* other)
{
    if (m_code == nullptr) return;
    struct RelativeOff {
        bool saved = g_ArgumentRelative;
        RelativeOff() { g_ArgumentRelative = false; }
        ~RelativeOff() { g_ArgumentRelative = saved; }
    } relative;
    RValue scratch;
    Value_InitUnset(&scratch);
    Code_ExecuteChecked(self, other, m_code, scratch, 1);
    Value_Free(&scratch);
}

bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number, bool force)
{
    // A struct has none of an instance's fields: when the report returns,
    // the dispatch ends here rather than read past the struct.
    if (reinterpret_cast<ZBObjectBase*>(self)->m_kind != OBJECT_KIND_INSTANCE) {
        RaiseScriptError("Attempt to dispatch event on non-instance object");
        return false;
    }
    if (g_RunRoom == nullptr) return false;
    if (!PassesRoomChangeFilter(self, type, force)) return false;
    RunObjectEvent(self, other, objectIndex, type, number);
    return true;
}

bool PerformEvent_Safe(CInstance* instance, CInstance* other, int32_t type, int32_t number)
{
    if (instance == nullptr) return false;
    try {
        return PerformEvent(instance, other, instance->i_objectindex, type, number, false);
    } catch (const ZBQNLException& exception) {
        Exception_HandleUncaught(exception.Value());
    }
    return false;
}

void PerformEvent_All(int32_t type, int32_t number)
{
    if (g_NewRoom != kNewRoomNone || g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr;) {
        if ((instance->m_Instflags & INSTANCE_INACTIVE_MASK) == 0) PerformEvent(instance, instance, instance->i_objectindex, type, number, false);
        // Read after the event: it may have changed the list.
        instance = instance->m_roomNext;
    }
}

void PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    RunObjectEvent(self, other, objectIndex, type, number);
}
