#include "run/Run_Step.h"
#include "run/Run_SaveGame.h"

#include "networking/Network_Table.h"

#include "graphics/Graphics_Support.h"

#include "collision/Collision_Main.h"
#include "debug/Profiler.h"
#include "code/GC.h"
#include "debug/DebugOverlay.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/VideoPlayer.h"
#include "graphics/Graphics_Window.h"
#include "graphics/RenderStateManager.h"
#include "io/IO_EventPasses.h"
#include "io/IO_Main.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "function/Function_WallpaperLink.h"
#include "option/Option_Main.h"
#include "particle/Particle_Main.h"
#include "physics/Physics_Main.h"
#include "code/Code_Conversions.h"
#include "room/Room_Main.h"
#include "run/Run_Async.h"
#include "run/Run_FrameServices.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "run/Run_Room.h"
#include "run/TimeSource.h"
#include "sequence/Sequence_Instance.h"
#include "shader/Effect_Manager.h"
#include "object/TimeLine_Main.h"


namespace {

FrameBodyHook s_frameBodyHook = nullptr;
void* s_frameBodyArgument = nullptr;

// Flushes after a pass; true when the step must end there.
bool FlushEndsStep()
{
    UpdateActiveLists();
    return g_NewRoom != kNewRoomNone;
}

struct StepNotes {
    bool timelineRunning = false;
    bool anyPath = false;
};

StepNotes StartInstances(CRoom* room)
{
    StepNotes notes;
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        instance->i_xprevious = instance->i_x;
        instance->i_yprevious = instance->i_y;
        if (instance->pPath != nullptr) {
            instance->pPath->i_pathpositionprevious = instance->pPath->i_pathposition;
            notes.anyPath |= instance->pPath->i_pathindex >= 0;
        }
        notes.timelineRunning |= (instance->m_Instflags & INSTANCE_TIMELINE_RUNNING) != 0;
        instance->AdvanceAnimation();
        instance = next;
    }
    return notes;
}

void MoveInstances(CRoom* room)
{
    // The motion pass keeps the one pass counter every other pass keeps:
    // an instance's creation stamp is on that scale.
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

bool FrozenWhileInactive()
{
    return (g_OptionChunk.flags & kOptionFreezeOnLostFocus) != 0 && !g_SharedRunnerBlock->hasFocus;
}

} // namespace

void Run_SetFrameBodyHook(FrameBodyHook hook, void* argument)
{
    s_frameBodyHook = hook;
    s_frameBodyArgument = argument;
}

void* Run_GetFrameContext() { return s_frameBodyArgument; }

void Run_Step()
{
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    const StepNotes notes = StartInstances(room);
    room->UpdateLayerElements();
    PerformRoomEvent(room, EVENT_STEP, 1);
    HandleStep(1);
    if (FlushEndsStep()) return;
    Network_Update();
    if (FlushEndsStep()) return;
    if (notes.timelineRunning) {
        Run_TimelineStep();
        if (FlushEndsStep()) return;
    }
    // The step's interval is the game timer's last frame delta; scripts read
    // it as delta_time and the step's time-source root advances by it.
    g_StepDeltaTime = g_GameTiming.lastDelta.load();
    Run_TimeSourceTick(g_StepDeltaTime);
    if (FlushEndsStep()) return;
    HandleAlarm();
    if (FlushEndsStep()) return;
    Run_KeyboardEvents();
    if (FlushEndsStep()) return;
    Run_JoystickEvents();
    if (FlushEndsStep()) return;
    HandleMouse();
    if (FlushEndsStep()) return;
    // A room change that the sequences' update asks for (a moment's
    // script) still lets this step's events run: the pass ends after them.
    g_EffectsManager.StepLayerEffects(room);
    UpdateRoomSequences(room);
    PerformRoomEvent(room, EVENT_STEP, 0);
    HandleStep(0);
    if (FlushEndsStep()) return;
    // The sprite messages of this step's animation, after the step events.
    Sprite_DispatchMessages();
    Sprite_ClearMessages();
    {
        const ProfilerScope profile(PROFILE_HANDLE_INSTANCE_MOVEMENT);
        if (room->m_physicsWorld == nullptr)
            MoveInstances(room);
        else
            room->m_physicsWorld->Update(Real_TruncInt32(Timing_GetFPS(&g_GameTiming)), notes.anyPath);
    }
    if (FlushEndsStep()) return;
    HandleOther();
    if (FlushEndsStep()) return;
    Run_AsyncPass();
    if (FlushEndsStep()) return;
    if (room->m_physicsWorld == nullptr) {
        HandleCollision();
        if (FlushEndsStep()) return;
    }
    PerformRoomEvent(room, EVENT_STEP, 2);
    HandleStep(2);
    if (FlushEndsStep()) return;
    ParticleSystem_UpdateAll();
    if (g_Options.wallpaper) {
        if (NetworkManager* link = NetworkManager_Get()) link->Process();
    }
}

namespace {

// The overlay's colours of the frame's phases (red in the low byte).
constexpr uint32_t kTimingCollector = 0xFFFF0000;
constexpr uint32_t kTimingIO = 0xFF00FF00;
constexpr uint32_t kTimingUpdate = 0xFF0000FF;
constexpr uint32_t kTimingDraw = 0xFF00FFFF;

} // namespace

void Run_FrameStart() { g_RenderStateManager.FlushAll(); }

void Run_IOStep(void*)
{
    DebugOverlay_BeginTiming(kTimingIO, "IO&Zebbo");
    IO_Update();
    DebugOverlay_EndTiming();
    Run_UpdatePauseEvent();
}

// The step ends itself early when one of its passes asks for a room change.
void Run_StepGame(void*)
{
    DebugOverlay_BeginTiming(kTimingUpdate, "Update");
    Run_Step();
    DebugOverlay_EndTiming();
}

void Run_Draw(void*)
{
    if (g_NewRoom != kNewRoomNone) return;
    DebugOverlay_BeginTiming(kTimingDraw, "Draw");
    // The texture loads advance first, so pages that finished loading draw
    // this frame.
    g_TextureLoadManager.Update();
    if (g_RunRoom != nullptr) g_RunRoom->RemoveMarkedInstances(RemoveMode::AfterPass);
    if (g_DrawEventsEnabled) {
        DrawRoom();
        UpdateActiveLists();
    }
    VideoPlayer_Update();
    UpdateActiveLists();
    DebugOverlay_EndTiming();
    ++g_DrawCounter;
}

void Run_Collect(void*)
{
    if (g_NewRoom != kNewRoomNone) return;
    DebugOverlay_BeginTiming(kTimingCollector, "Garbage Collector");
    GC_RunCollection(-1);
    DebugOverlay_EndTiming();
}

void Run_FrameBody()
{
    if (s_frameBodyHook != nullptr) return s_frameBodyHook(s_frameBodyArgument);
    Run_FrameStart();
    SaveGame_ProcessQueuedLoad();
    Run_IOStep(s_frameBodyArgument);
    if (FrozenWhileInactive()) return;
    Run_StepGame(s_frameBodyArgument);
    Run_Draw(s_frameBodyArgument);
    Run_Collect(s_frameBodyArgument);
}
