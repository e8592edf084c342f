#include "run/Run_Main_Step.h"

#include "io/IO_EventPasses.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "object/TimeLine_Main.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "run/TimeSource.h"

namespace {

constexpr int32_t kOtherEndOfPath = 8;

// What the first walk of the step noticed.
struct StepNotes {
    bool anyTimeLine;
};

// Previous positions; notes whether some time line runs.
StepNotes RememberPositions(CRoom* room)
{
    StepNotes notes = {false};
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        instance->i_xprevious = instance->i_x;
        instance->i_yprevious = instance->i_y;
        if (instance->pPath != nullptr) instance->pPath->i_pathpositionprevious = instance->pPath->i_pathposition;
        if ((instance->m_Instflags & INSTANCE_TIMELINE_RUNNING) != 0) notes.anyTimeLine = true;
    }
    return notes;
}

// Friction and gravity, the path, then the velocity; an instance made during
// the pass gets no end-of-path event from it.
void MotionPass(CRoom* room)
{
    const int64_t stamp = ObjectLists_BeginPass();
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        instance->ApplyFrictionGravity();
        if (instance->AdvancePath() && instance->m_createPass <= stamp)
            PerformEvent_Safe(instance, instance, EVENT_OTHER, kOtherEndOfPath);
        instance->SetPosition(instance->i_x + instance->i_hspeed, instance->i_y + instance->i_vspeed);
        instance = next;
    }
}

// The flush after a pass; true when the step must end.
bool FlushEnds()
{
    UpdateActiveLists();
    return g_NewRoom != kNewRoomNone;
}

} // namespace

void Run_Step()
{
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    const StepNotes notes = RememberPositions(room);

    HandleStep(1);
    if (FlushEnds()) return;
    if (notes.anyTimeLine) {
        Run_TimelineStep();
        if (FlushEnds()) return;
    }
    Run_TimeSourceTick(g_StepDeltaTime);
    if (FlushEnds()) return;
    HandleAlarm();
    if (FlushEnds()) return;
    Run_KeyboardEvents();
    if (FlushEnds()) return;
    Run_JoystickEvents();
    if (FlushEnds()) return;
    HandleMouse();
    if (FlushEnds()) return;
    HandleStep(0);
    if (FlushEnds()) return;
    if (room->m_physicsWorld == nullptr) {
        MotionPass(room);
        if (FlushEnds()) return;
    }
    HandleOther();
    if (FlushEnds()) return;
    Run_AsyncPass();
    if (FlushEnds()) return;
    HandleStep(2);
    FlushEnds();
}
