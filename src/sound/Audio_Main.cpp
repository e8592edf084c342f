#include "sound/Audio_Main.h"

#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/ZBAL_Queue.h"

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

namespace {

// The guard every forwarder passes: audio on and the layer running.
bool LayerRuns() { return !g_NoAudio && g_ZbalState == kZbalRunning; }

} // namespace

void Audio_SoundStopAll(bool immediately)
{
    if (LayerRuns()) ZBAL_AudioStopAll(immediately ? 1 : 0);
}

bool Audio_IsAvailable() { return LayerRuns(); }

// A format of 1 is 8-bit unsigned samples, anything else 16-bit signed.
int32_t Audio_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channelMode, int32_t events)
{
    int32_t queue = -1;
    if (LayerRuns()) ZBAL_QueueCreate(sampleFormat == 1 ? 1 : 2, sampleRate, channelMode, uint8_t(events != 0), &queue);
    return queue;
}

int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length)
{
    IBuffer* source = Buffer_Get(buffer);
    if (!LayerRuns() || source == nullptr) return -1;
    uint32_t instance = uint32_t(-1);
    ZBAL_QueueBuffer(queue, source->m_pAlignedData, uint32_t(buffer), offset, length, &instance);
    return int32_t(instance);
}

int32_t Audio_QueueGetNumBuffers(int32_t queue)
{
    int32_t count = 0;
    if (LayerRuns()) ZBAL_QueueGetNumBuffers(queue, &count);
    return count;
}

bool Audio_QueueFree(int32_t queue) { return LayerRuns() && ZBAL_QueueFree(queue) == ZBAL_OK; }

int32_t Audio_SoundPlay(const AudioPlayParams& params)
{
    uint32_t voice = uint32_t(-1);
    if (LayerRuns()) ZBAL_AudioPlay(&params, &voice);
    return int32_t(voice);
}

bool Audio_SoundIsPlaying(int32_t id)
{
    uint8_t playing = 0;
    if (LayerRuns()) ZBAL_AudioIsPlaying(id, &playing);
    return playing != 0;
}

void Audio_SoundStop(int32_t id)
{
    if (LayerRuns()) ZBAL_AudioStop(id);
}

void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds)
{
    if (LayerRuns()) ZBAL_AudioSetGain(id, gain, milliseconds);
}
