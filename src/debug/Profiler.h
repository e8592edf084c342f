// The profiler: sections opened and closed around engine work, scripts and
// built-ins, summed per node of one call tree keyed by what ran.
//
// Invariants: callers push and pop only while g_ProfilerActive is set and
// pop exactly what they pushed; node 0 is the root; the profiler's own time
// is counted in its overhead and kept out of every recorded time.
#pragma once

#include <cstdint>

class IBuffer;

// Section kinds.
inline constexpr int32_t PROFILER_BUILTIN = 0; // id: the built-in's table index
inline constexpr int32_t PROFILER_CODE = 1;    // id: the code index
inline constexpr int32_t PROFILER_MARKER = 6;  // id: a ProfilerMarker

// The engine markers (ids into the marker names); the ones without a
// caller are named in dumps but never opened.
enum ProfilerMarker : int32_t {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE = 1,
    PROFILE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_PRECISE_COLLISION = 3,
    PROFILE_HANDLE_STEP = 4,
    PROFILE_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_PARTICLE_UPDATE_ALL = 11,
    PROFILE_DRAW_ROOM = 12,
    PROFILE_DRAW_THE_ROOM = 13,
    PROFILE_SPRITE_DRAW = 15,
    PROFILE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_START_FRAME = 25,
    PROFILE_END_FRAME = 26,
};
inline constexpr int32_t PROFILER_MARKER_COUNT = 27;
extern const char* const ProfilerMarkerNames[PROFILER_MARKER_COUNT];

// Profiling is active in this frame.
extern bool g_ProfilerActive;
// The previous captured frame's overhead, published at frame start.
extern uint64_t g_ProfilerLastOverhead;

// Once, when the main loop is entered: dumpFile (or null) and the seconds
// between periodic dumps. A name without a folder lands in the save area.
void Profiler_Init(const char* dumpFile, int32_t seconds);
void Profiler_Shutdown();
void Profiler_StartFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_PushSection(int32_t kind, int32_t id);
void Profiler_PopSection();
// The pop of unwinding paths: only while profiling is active.
void Profiler_ScopeEnd();
void Profiler_SetCapture(bool on);
void Profiler_SetSuspended(bool suspended);
void Profiler_WriteDump();
void Profiler_DumpAtExit();
// Appends the profile block to a debugger status reply, then resets.
void Profiler_WriteToDebugger(IBuffer* reply);

// A section open for a scope while profiling was active at its start;
// closed on every way out of it.
class ProfilerScope {
public:
    ProfilerScope(int32_t kind, int32_t id) : m_open(g_ProfilerActive)
    {
        if (m_open) Profiler_PushSection(kind, id);
    }
    explicit ProfilerScope(ProfilerMarker marker) : ProfilerScope(PROFILER_MARKER, marker) {}
    ~ProfilerScope()
    {
        if (m_open) Profiler_ScopeEnd();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

private:
    bool m_open;
};
