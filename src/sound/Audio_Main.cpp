#include "sound/Audio_Main.h"

#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"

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

namespace {
bool s_started = false;
}

void Audio_Init() { s_started = true; }

// The main bus lives in the root container; quitting lets it go, so a
// relaunched game makes a new one instead of reading the collected one.
void Audio_Quit()
{
    s_started = false;
    if (s_mainBus == nullptr) return;
    GC_ReleaseObject(s_mainBus);
    s_mainBus = nullptr;
}

void Audio_Tick() {}

void Audio_SubTick() {}

void Audio_SoundStopAll(bool) {}

bool Audio_IsAvailable() { return false; }

bool Audio_IsStarted() { return s_started; }

// No queue can be made while the engine is unavailable, which it always is yet.
int32_t Audio_QueueCreate(int32_t, int32_t, int32_t, int32_t) { return -1; }

void Audio_QueueBuffer(int32_t, int32_t, int32_t, int32_t) {}

int32_t Audio_QueueGetBufferCount(int32_t) { return 0; }

void Audio_QueueFree(int32_t) {}

int32_t Audio_SoundPlay(int32_t, double, double) { return -1; }

bool Audio_SoundIsPlaying(int32_t) { return false; }

void Audio_SoundStop(int32_t) {}

void Audio_SoundSetGain(int32_t, float, int32_t) {}
