/*
 * Lets scripts and compiled code fire events by hand, and read or set the alarms of an instance.
 * The built-in handlers unpack the script arguments and go through the direct forms, or call the
 * event dispatcher themselves. Inherited calls take their object, type and number from the globals
 * describing the event now running, so they depend on being made from inside one.
 */
#include "function/Function_Event.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "io/LoadSaveFOpen.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"

namespace {

// User event 0 is event number 10 of the EVENT_OTHER type.
constexpr int32_t kUserEventBase = 10;

void ResultBool(RValue& result, bool value)
{
    Value_Free(&result);
    Value_InitBool(&result, value);
}

// A CInstance pointer may be null or refer to another kind of object, so the kind tag is read
// through the common base before any CInstance method is called.
bool SelfIsInstance(CInstance* self)
{
    const auto* object = reinterpret_cast<const ZBObjectBase*>(self);
    return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE;
}

} // namespace

// The parent of the object that owns the running code, not of self's own
// object, so a chain of inherited calls climbs the hierarchy.
bool Event_PerformInherited(CInstance* self, CInstance* other)
{
    // Must come first, since the result of Object_Get is dereferenced below.
    if (!Object_Exists(g_EventObject)) {
        RaiseScriptError("Attempt to dispatch event on non-instance object");
        return false;
    }
    return PerformEvent(self, other, Object_Get(g_EventObject)->m_parentIndex, g_EventType, g_EventNumber, false);
}

bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    return self != nullptr && PerformEvent_Safe(self, other, type, number);
}

bool Event_PerformUser(CInstance* self, CInstance* other, int32_t n) { return Event_Perform(self, other, EVENT_OTHER, n + kUserEventBase); }

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int32_t, RValue*) { Event_PerformInherited(self, other); }

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    ResultBool(result, Event_Perform(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    // The event is run for the object named by the script, not for self's own.
    const int32_t object = int32_t(Arg_GetRefIndex(args, 0, REFTYPE_OBJECT, true));
    ResultBool(result, PerformEvent(self, other, object, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), false));
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t number = Arg_GetInt32(args, 0);
    // The script passes the number first and the map second; the callee takes them the other way
    // round.
    Async_CreateEventWithDSMap(int32_t(Arg_GetRefIndex(args, 1, REFTYPE_DS_MAP, true)), number);
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) { Event_PerformUser(self, other, Arg_GetInt32(args, 0)); }

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!SelfIsInstance(self)) return RaiseScriptError("alarm_get() can only be called from an instance\n");
    Result_SetReal(result, self->GetAlarm(Arg_GetInt32(args, 0)));
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (!SelfIsInstance(self)) return RaiseScriptError("alarm_set() can only be called from an instance\n");
    // The count is read as a real and cut to an integer, so 2.9 sets 2.
    self->SetAlarm(Arg_GetInt32(args, 0), int32_t(Arg_GetReal(args, 1)));
}
