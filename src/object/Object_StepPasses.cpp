// Least form of the step passes: walks of the running room's active list,
// replaced by the passes over the per-event object lists.
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "room/Room_Main.h"

namespace {

// Visits the active instances that existed when the pass began; the next
// instance is read before the visit, which may unlink the current one.
template <typename Visit>
void ForEachActive(Visit visit)
{
    if (g_RunRoom == nullptr) return;
    const int64_t stamp = g_PassCounter++;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        if (instance->IsActive() && instance->m_createPass <= stamp) visit(instance);
        instance = next;
    }
}

} // namespace

void ObjectLists_Build() {}
void ObjectLists_Free() {}

void HandleStep(int32_t number)
{
    ForEachActive([number](CInstance* instance) { PerformEvent_Safe(instance, instance, EVENT_STEP, number); });
}

void HandleAlarm()
{
    ForEachActive([](CInstance* instance) {
        for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
            const int32_t left = instance->GetAlarm(alarm);
            if (left <= 0) continue;
            instance->SetAlarm(alarm, left - 1);
            if (left == 1) PerformEvent_Safe(instance, instance, EVENT_ALARM, alarm);
        }
    });
}

void HandleOther() {}
void Run_JoystickEvents() {}
void Run_AsyncPass() {}
void HandleCollision() {}
