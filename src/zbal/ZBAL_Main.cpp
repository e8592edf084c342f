/*
 * Brings the audio layer up, runs it once per frame and takes it down, holding the listener, the
 * voice source ids and the tick times that other components read. ZBAL_Init makes the context,
 * decode manager, mixer, listener and sources in that order and raises the ready flag last;
 * ZBAL_Quit lowers that flag first and then dismantles them. ZBAL_Tick does the work in between,
 * and its steps are ordered so that later ones can use what earlier ones updated. The file
 * functions pass their calls on to the decode manager's file service, or answer as a failed call
 * when there is none.
 */
#include "zbal/ZBAL_Main.h"

#include <algorithm>
#include <atomic>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"
#include "zbal/AudioGainRamp.h"
#include "zbal/AudioGroup.h"
#include "zbal/AudioListener.h"
#include "zbal/AudioMixer.h"
#include "zbal/DecodeManager.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/SyncGroup.h"
#include "zbal/ZBAL_Input.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/ZBAL_Queue.h"

namespace {

constexpr int32_t kVoiceCount = 128;

AudioListener* s_listener = nullptr;
uint32_t* s_sources = nullptr;
int32_t s_sourceCount = 0;
// Stored with release and loaded with acquire, so a thread that reads true also sees everything
// ZBAL_Init wrote before it.
std::atomic<bool> s_ready{false};
int64_t s_firstTickNs = 0;
int64_t s_currentTickNs = 0;

void PlaceListener()
{
    s_listener->SetPosition(0, 0, 0);
    s_listener->SetOrientation(0, 0, 1, 0, 1, 0);
}

// The default output device changed: the context moves to a new device.
void ReopenDeviceIfChanged()
{
    if (!TakeDeviceChange()) return;
    AudioContext* context = AudioContext::GetCurrent();
    if (context == nullptr || context->GetDevice() == nullptr) return;
    // The old device is destroyed and detached before the new one opens, so the context does not
    // refer to a destroyed device while OpenOutputDevice runs.
    DestroyDevice(context->GetDevice());
    context->SetDevice(nullptr);
    context->SetDevice(OpenOutputDevice());
    if (g_AudioMixer != nullptr) g_AudioMixer->ApplyDeviceFormat(Audio_GetOutputFormat());
}

void CloseDevice()
{
    AudioContext* context = AudioContext::GetCurrent();
    if (context == nullptr || context->GetDevice() == nullptr) return;
    DestroyDevice(context->GetDevice());
    context->SetDevice(nullptr);
}

// Group 0's sounds are in the data file: ready as the layer starts.
void PrepareDefaultGroup()
{
    AudioGroup* group = Audio_Groups().Find(0);
    if (group == nullptr) return;
    for (AudioAsset* asset : group->Assets()) Prepare(asset);
    group->SetState(AudioGroup::kLoaded);
}

} // namespace

void ZBAL_CreateVoiceSources(int32_t count)
{
    // A count of 0 still asks for room for one id, 4 bytes, so the allocator is not given a size
    // of zero.
    s_sources = static_cast<uint32_t*>(ZBAL_Allocator().Alloc(sizeof(uint32_t) * size_t(std::max(count, 1))));
    s_sourceCount = count;
    zbalGenSources(count, s_sources);
    ZBAL_CheckError("Generating sources");
}

void ZBAL_DeleteVoiceSources()
{
    if (s_sources == nullptr) return;
    zbalDeleteSources(s_sourceCount, s_sources);
    ZBAL_CheckError("Deleting sources");
    ZBAL_Allocator().Free(s_sources);
    s_sources = nullptr;
    s_sourceCount = 0;
}

ZBAL_Result ZBAL_Init()
{
    // The context comes first: the sources and the distance model below are set up in the context
    // that is current.
    AudioContext::MakeCurrent(AudioContext::Create(OpenOutputDevice()));
    CreateManager();
    InitManager();
    // Made only when null, which is why ZBAL_Quit resets these pointers after deleting.
    if (g_AudioMixer == nullptr) g_AudioMixer = new AudioMixer;
    if (s_listener == nullptr) s_listener = new AudioListener;
    ZBAL_CreateVoiceSources(kVoiceCount);
    zbalDistanceModel(int32_t(AL_INVERSE_DISTANCE));
    ZBAL_CheckError("Setting distance model");
    PlaceListener();
    PrepareDefaultGroup();
    if (g_SoundEndQueue == nullptr) g_SoundEndQueue = new SoundEndQueue;
    s_ready.store(true, std::memory_order_release);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_Tick()
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    ReopenDeviceIfChanged();
    if (g_SoundEndQueue != nullptr) g_SoundEndQueue->Drain();
    // Voices whose source has stopped leave their emitters here, so the position update further
    // down no longer touches them.
    Audio_FreeStoppedVoices();
    SyncGroup_UpdateAll();
    const int64_t now = ZBAL_NowNs();
    if (s_firstTickNs == 0) s_firstTickNs = now;
    // The steps above still get the previous tick's time from ZBAL_CurrentTickNs; those below get
    // this one's.
    s_currentTickNs = now;
    Audio_Groups().Update();
    if (s_listener != nullptr) s_listener->Update();
    HandleFailedDecodingTask();
    AudioGainRamp_UpdateAll();
    Audio_UpdateVoiceGains();
    Audio_UpdateEmitterPositions();
    Audio_CollectAllQueueEvents();
    return ZBAL_OK;
}

// The decode workers run on their own threads in this program, so the
// sub-tick never steps them on the main thread as well.
ZBAL_Result ZBAL_SubTick()
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    return ZBAL_OK;
}

bool ZBAL_IsReady() { return s_ready.load(std::memory_order_acquire); }

ZBAL_Result ZBAL_Quit()
{
    s_ready.store(false, std::memory_order_release);
    // A group's loader makes its buffers in the context: it ends first.
    Audio_Groups().JoinLoaders();
    // Stopping posts to the decode manager, notes the end queue and takes voices out of their
    // emitters, so it runs while all three still exist.
    ZBAL_AudioStopAll(1);
    ZBAL_InputShutdown();
    CloseDevice();
    if (g_DecodeManager != nullptr) ZBAL_DeleteVoiceSources();
    SyncGroup_DestroyAll();
    if (g_DecodeManager != nullptr) {
        ShutdownManager();
        DestroyManager();
    }
    if (AudioContext* context = AudioContext::GetCurrent()) {
        AudioContext::MakeCurrent(nullptr);
        AudioContext::Destroy(context);
    }
    delete s_listener;
    s_listener = nullptr;
    Audio_Groups().Clear();
    Audio_ClearEmitters();
    Audio_ClearAssets();
    Audio_ClearVoices();
    Audio_ClearQueueEvents();
    delete g_AudioMixer;
    g_AudioMixer = nullptr;
    delete g_SoundEndQueue;
    g_SoundEndQueue = nullptr;
    // A host that keeps its process may start the layer again.
    s_firstTickNs = 0;
    s_currentTickNs = 0;
    return ZBAL_OK;
}

// Belongs directly after each source layer call: an error left unread would be reported by the
// next check, under the wrong step.
int CheckALError(const char* step, const char* file, const char* function, int line)
{
    const int32_t error = zbalGetError();
    if (error != AL_NO_ERROR)
        ZBAL_Log(2, "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n", error, zbalErrorName(error), step, file, function, line);
    return error;
}

int64_t ZBAL_FirstTickNs() { return s_firstTickNs; }

int64_t ZBAL_CurrentTickNs() { return s_currentTickNs; }

AudioListener* ZBAL_GetListener() { return s_listener; }

// The array is freed when the voice count changes, so fetch it again after ZBAL_EngineSetNumVoices
// instead of keeping the pointer.
const uint32_t* ZBAL_VoiceSources() { return s_sources; }

int32_t ZBAL_VoiceSourceCount() { return s_sourceCount; }

void ZBAL_FileOpen(const char* path, void* stream, void* user, ZBAL_FileCompletion completion)
{
    // Without a file service the completion runs with a null file before this function returns, so
    // the caller must be ready for it by then.
    if (FileService* files = DecodeManager_Files())
        files->Open(path, stream, user, completion);
    else
        completion(nullptr, stream, user);
}

int ZBAL_FileClose(void* file)
{
    FileService* files = DecodeManager_Files();
    return files != nullptr ? files->Close(file) : -1;
}

size_t ZBAL_FileRead(void* destination, size_t size, size_t count, void* file)
{
    FileService* files = DecodeManager_Files();
    return files != nullptr ? files->Read(destination, size, count, file) : 0;
}

int ZBAL_FileSeek(void* file, long offset, int origin)
{
    FileService* files = DecodeManager_Files();
    return files != nullptr ? files->Seek(file, offset, origin) : -1;
}

long ZBAL_FileTell(void* file)
{
    FileService* files = DecodeManager_Files();
    return files != nullptr ? files->Tell(file) : -1;
}
