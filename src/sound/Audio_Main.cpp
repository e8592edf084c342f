#include "sound/Audio_Main.h"

#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "zbal/ZBAL_Main.h"

namespace {
ZBObjectBase* s_mainBus = nullptr;
}

ZBObjectBase* Audio_GetMainBus()
{
    if (s_mainBus == nullptr) {
        RValue bus;
        Struct_New(&bus);
        s_mainBus = bus.obj;
        s_mainBus->m_class = "AudioBus";
        GC_AddToRootContainer(s_mainBus);
    }
    return s_mainBus;
}

bool g_NoAudio = false;
int32_t g_ZbalState = 0;

// The layer's own default tables serve until the engine's are handed over.
void Audio_Init()
{
    if (g_NoAudio) return;
    ZBAL_SetAllocatorOps(nullptr);
    ZBAL_SetFileOps(nullptr);
    ZBAL_SetLogOps(nullptr);
    ZBAL_SetMutexOps(nullptr);
    ZBAL_SetThreadOps(nullptr);
    ZBAL_Init();
    g_ZbalState = kZbalRunning;
}

// The main bus lives in the root container; quitting lets it go, so a
// relaunched game makes a new one instead of reading the collected one.
void Audio_Quit()
{
    if (g_ZbalState == kZbalRunning) {
        ZBAL_Quit();
        g_ZbalState = kZbalShutDown;
    }
    if (s_mainBus == nullptr) return;
    GC_ReleaseObject(s_mainBus);
    s_mainBus = nullptr;
}

void Audio_Tick()
{
    if (g_ZbalState == kZbalRunning) ZBAL_Tick();
}

void Audio_SubTick()
{
    if (g_ZbalState == kZbalRunning) ZBAL_SubTick();
}

void Audio_SoundStopAll(bool) {}

bool Audio_IsAvailable() { return !g_NoAudio && g_ZbalState == kZbalRunning; }

bool Audio_IsStarted() { return g_ZbalState == kZbalRunning; }

// No queue can be made while the engine is unavailable, which it always is yet.
int32_t Audio_QueueCreate(int32_t, int32_t, int32_t, int32_t) { return -1; }

void Audio_QueueBuffer(int32_t, int32_t, int32_t, int32_t) {}

int32_t Audio_QueueGetBufferCount(int32_t) { return 0; }

void Audio_QueueFree(int32_t) {}

int32_t Audio_SoundPlay(int32_t, double, double) { return -1; }

bool Audio_SoundIsPlaying(int32_t) { return false; }

void Audio_SoundStop(int32_t) {}

void Audio_SoundSetGain(int32_t, float, int32_t) {}
