#include "run/Run_Main.h"
#include "debug/Profiler.h"

#include "object/Instance.h"
#include "room/Room_Main.h"
#include <algorithm>
#include <cmath>

#include "code/Code_Error.h"
#include "debug/DebugOverlay.h"
#include "debug/Debug_Main.h"
#include "graphics/Graphics_Window.h"
#include "code/Code_Nursery.h"
#include "code/ObjectBase.h"
#include "debug/Profiler.h"
#include "option/Option_Main.h"
#include "particle/Particle_Main.h"
#include "platform/JobManager.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/Timing.h"
#include "run/Run_Globals.h"
#include "run/TimeSource.h"
#include "sound/Audio_Main.h"
#include "sprite/VectorCache.h"

void Run_ForgetInstance(CInstance* instance)
{
    Instance_ForgetDeferred(instance);
    Room_ForgetDepthChange(instance);
}

void UpdateActiveLists()
{
    const ProfilerScope profile(PROFILE_UPDATE_ACTIVE_LISTS);
    if (g_PendingActivations.count > 0) Room_ActivationUpdate();
    Instance_FlushObjectChanges();
    Room_FlushDepthChanges();
    Layer_FlushPendingDestruction();
    ParticleSystem_FlushDepthChanges();
    Audio_SubTick();
}

bool g_WaitingForDebugger = false;

namespace {

constexpr int32_t kIdleFrameRate = 60;
constexpr uint32_t kTimingWait = 0xFF804040;
constexpr int64_t kMaxWait = 1'000'000;
constexpr int32_t kMaxVBlankInterval = 5;

RunFrameHooks s_hooks{};

// The time sources keep the frame-top clock of their own.
int64_t s_frameStart = 0; // when the previous frame's body began
int64_t s_secondStart = 0;
int32_t s_framesCounted = 0;
int64_t s_lastMeasurement = -1;

// A set speed below 1 would make the target 0 and the wait divide by it.
int32_t FrameTarget(bool rateLimited)
{
    if (!rateLimited) return kIdleFrameRate;
    return std::max(1, int32_t(Timing_GetFPS(&g_GameTiming)));
}

int32_t ReportedRate() { return std::max(1, int32_t(Timing_GetFPS(&g_GameTiming))); }

// The profiler's own time of the last captured frame, while profiling.
int64_t ProfilerOverhead() { return g_ProfilerActive ? int64_t(g_ProfilerLastOverhead) : 0; }

// Nearest integer, an exact half going down.
int32_t RoundHalfDown(float value) { return int32_t(std::ceil(value - 0.5f)); }

int64_t ComputeWait(bool rateLimited, int32_t target, int64_t used)
{
    if (!rateLimited) return 0;
    const float wait = std::max(0.0f, 1'000'000.0f / float(target) - float(used));
    return std::min<int64_t>(int64_t(wait), kMaxWait);
}

// The present may wait for a few vertical blanks instead of the loop
// sleeping; answers the wait left to the loop.
int64_t LeaveWaitToVBlanks(bool rateLimited, int32_t target, int64_t wait)
{
    if ((g_TimingMethod != 1 && g_TimingMethod != 3) || g_VBlankTimingUnavailable) return wait;
    g_SyncInterval = g_VSyncOn ? 1 : 0;
    if (!rateLimited) return wait;
    const int32_t blanks = RoundHalfDown(g_DisplayRefreshRate / float(target));
    if (blanks >= kMaxVBlankInterval) return wait;
    g_SyncInterval = std::max(g_SyncInterval, blanks);
    return 0;
}

void SpendWait(int64_t wait)
{
    const ProfilerScope profile(PROFILE_ROOM_SPEED_SYNC);
    if (g_pJobManager != nullptr) wait = g_pJobManager->RunMainThreadJobs(wait);
    if (wait > 0) wait = Run_ReleasePooledObjects(wait);
    Timing_Sleep(wait, true, g_SleepMargin);
}

void CountFrame(int64_t now)
{
    s_secondStart = std::min(s_secondStart, now);
    if (now / 1'000'000 > s_secondStart / 1'000'000) {
        g_FPS = s_framesCounted;
        s_framesCounted = 0;
        s_secondStart = now;
    }
    ++s_framesCounted;
    ++g_FrameNumber;
}

// A live wallpaper that nobody can see runs no frame body: it looks every
// 60 frames whether it is covered, and every 10 while it is.
constexpr int64_t kOcclusionTestFrames = 60;
constexpr int64_t kOccludedTestFrames = 10;
int64_t s_occlusionFrames = 0;
bool s_occluded = false;

bool WallpaperOccluded()
{
    if (!g_Options.wallpaper) return false;
    ++s_occlusionFrames;
    if (s_occlusionFrames % (s_occluded ? kOccludedTestFrames : kOcclusionTestFrames) == 0) s_occluded = Window_IsCovered();
    return s_occluded;
}

void MeasureFrameInterval(int32_t target)
{
    int64_t interval = s_hooks.presentInterval != nullptr ? s_hooks.presentInterval() : -1;
    const int64_t now = Timing_GetTime();
    if (interval < 0) {
        const int64_t last = s_lastMeasurement >= 0 ? s_lastMeasurement : now - 1'000'000 / (target > 0 ? target : kIdleFrameRate);
        interval = now - last;
    }
    g_FrameInterval = interval;
    s_lastMeasurement = now;
}

void RunFrameBody()
{
    if (s_hooks.frameBody == nullptr) return;
    // Only while profiling: the step's own bookkeeping is part of the profile.
    const bool profiling = g_ProfilerActive;
    if (profiling) Profiler_BeginStep();
    s_hooks.frameBody();
    if (profiling && g_ProfilerActive) Profiler_EndStep();
}

int64_t EndGraphicsFrame(bool present)
{
    if (s_hooks.endGraphicsFrame == nullptr) return Timing_GetTime();
    const ProfilerScope profile(PROFILE_END_FRAME);
    return s_hooks.endGraphicsFrame(present);
}

// Steps 12 to 23 of a frame, under the frame lock; answers the frame's rate.
int32_t RunLockedStages(int32_t target)
{
    MutexGuard lock(g_pBufferMutex);
    if (s_hooks.audioTick != nullptr) s_hooks.audioTick();
    if (g_WaitingForDebugger || g_DebuggerPaused) {
        Profiler_EndFrame();
        if (s_hooks.debugPoll != nullptr) s_hooks.debugPoll();
        return ReportedRate();
    }
    if (s_hooks.displayReset != nullptr) s_hooks.displayReset();
    if (s_hooks.beginGraphicsFrame != nullptr) {
        const ProfilerScope profile(PROFILE_START_FRAME);
        s_hooks.beginGraphicsFrame();
    }
    RunFrameBody();
    if (s_hooks.drawVirtualKeys != nullptr) s_hooks.drawVirtualKeys();
    // A switch to a room index skips the present; the end, restart, load and
    // quit codes still present.
    const bool present = g_NewRoom < 0;
    const int64_t end = EndGraphicsFrame(present);
    g_FrameTime = end - s_frameStart;
    Profiler_EndFrame();
    if (s_hooks.applyNewRoom != nullptr && !s_hooks.applyNewRoom()) return kIdleFrameRate;
    if (s_hooks.debugPoll != nullptr) s_hooks.debugPoll();
    MeasureFrameInterval(target);
    return ReportedRate();
}

} // namespace

void Run_SetFrameHooks(const RunFrameHooks& hooks) { s_hooks = hooks; }
const RunFrameHooks& Run_GetFrameHooks() { return s_hooks; }

int64_t Run_ReleasePooledObjects(int64_t budget) { return ObjectBase_ReleasePooled(budget); }

void Run_ResetFrameCounters()
{
    const int64_t now = Timing_GetTime();
    s_frameStart = s_secondStart = now;
    g_FPS = s_framesCounted = 0;
}

int32_t Run_Frame()
{
    Nursery_Reset();
    Profiler_StartFrame();
    MemoryManager_CountFrame();
    int64_t now = Timing_GetTime();
    s_frameStart = std::min(s_frameStart, now);
    Run_TimeSourceFrameStart();
    Timing_Advance(&g_GameTiming);

    const bool rateLimited = g_GameTiming.enabled.load();
    const int32_t target = FrameTarget(rateLimited);
    g_FrameRateLimited = rateLimited;
    g_FrameTargetFPS = target;
    int64_t wait = ComputeWait(rateLimited, target, now - s_frameStart - ProfilerOverhead());
    if (g_FramePacing && g_TimingMethod != 2 && !g_DebuggerNoFrameWait) {
        wait = LeaveWaitToVBlanks(rateLimited, target, wait);
        DebugOverlay_BeginTiming(kTimingWait, "TimingWait");
        SpendWait(wait);
        DebugOverlay_EndTiming();
    }
    if (!g_Running) {
        Profiler_EndFrame();
        return kIdleFrameRate;
    }

    now = Timing_GetTime();
    s_frameStart = now;
    CountFrame(now);
    // Cached vector shapes age by the frame number just counted.
    VectorCache_FrameUpkeep();
    if (WallpaperOccluded()) {
        if (s_hooks.audioTick != nullptr) s_hooks.audioTick();
        Profiler_EndFrame();
        const int32_t rate = ReportedRate();
        Timing_Sleep(1'000'000 / rate, false, g_SleepMargin);
        return rate;
    }
    if (g_pBufferMutex == nullptr) Mutex_Init(&g_pBufferMutex, "g_pBufferMutex");
    try {
        return RunLockedStages(target);
    } catch (const ZBQNLException& exception) {
        Exception_HandleUncaught(exception.Value());
    }
}

