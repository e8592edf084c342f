// The per-frame audio update: it advances the layer and drains what the
// layer's threads reported into asynchronous events for the scripts
// (80 a voice ended, 74 a queued block was played, 72 a group loaded,
// 73 recorded data, 75 the system's status once at start).
#include <algorithm>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "io/LoadSaveFOpen.h"
#include "platform/Console.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Groups.h"
#include "sound/Audio_Main.h"
#include "support/Support_Data_Structures.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/ZBAL_Engine.h"
#include "zbal/ZBAL_Input.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/ZBAL_Queue.h"

namespace {

constexpr int32_t kEventQueue = 74;
constexpr int32_t kEventRecording = 73;
constexpr int32_t kEventSystem = 75;
constexpr int32_t kEventSoundEnded = 80;
constexpr int32_t kFastBuffer = 3;

void GenerateEndOfPlaybackEvents()
{
    if (!Audio_Guard("Audio_GenerateEndOfPlaybackEvents")) return;
    SoundEndRecord record{};
    while (Audio_CheckResult(ZBAL_AudioGetNextEndEvent(&record)) == ZBAL_OK) {
        Async_CreateEventWithDSMap(CreateDsMap(3, "sound_id", double(record.instanceId), nullptr, "asset_id", double(record.assetId), nullptr,
                                               "was_stopped", record.wasStopped ? 1.0 : 0.0, nullptr),
                                   kEventSoundEnded);
    }
}

// A block whose buffer is gone still reports, with buffer id -1, and
// lowers no buffer's count.
void PostQueueEvent(const AudioQueueEvent& event)
{
    if (Buffer_Get(event.bufferId) != nullptr) Buffer_DecrementInUse(event.bufferId);
    Async_CreateEventWithDSMap(CreateDsMap(3, "queue_id", double(event.queueId), nullptr, "buffer_id", double(event.bufferId), nullptr,
                                           "queue_shutdown", event.shutdown != 0 ? 1.0 : 0.0, nullptr),
                               kEventQueue);
}

// Polls every capturing input by its own handle: a stopped input's freed
// handle is never asked for, so it cannot raise an error every frame.
void TickInputs()
{
    if (!Audio_Guard("Audio_TickInputs")) return;
    int32_t count = 0;
    if (Audio_CheckResult(ZBAL_InputGetNumActive(&count)) != ZBAL_OK || count <= 0) return;
    std::vector<int32_t> handles(static_cast<size_t>(count));
    if (Audio_CheckResult(ZBAL_InputGetActiveHandles(handles.data())) != ZBAL_OK) return;
    for (const int32_t handle : handles) {
        int32_t size = 0;
        if (ZBAL_InputGetDataSize(handle, &size) != ZBAL_OK || size <= 0) continue;
        const int32_t buffer = Buffer_Create(size, kFastBuffer, 0);
        IBuffer* data = Buffer_Get(buffer);
        if (data == nullptr) return;
        if (ZBAL_InputGetData(handle, data->m_pAlignedData, size) != ZBAL_OK) {
            Console_DebugOutput("Error: Failed to fetch data for audio input handle %d\n", handle);
            Buffer_Free(buffer);
            return;
        }
        data->m_UsedSize = std::min(uint32_t(size), data->m_Size);
        const int32_t map = CreateDsMap(3, "buffer_id", double(buffer), nullptr, "channel_index", double(handle), nullptr, "data_len",
                                        double(size), nullptr);
        Async_CreateEventWithDSMapAndBuffer(map, buffer, kEventRecording);
    }
}

} // namespace

void Audio_Tick()
{
    if (!Audio_Guard("Audio_Tick")) return;
    Audio_FlushThreadLines();
    Audio_ProcessDeferredBusFrees();
    Audio_CheckResult(ZBAL_Tick());
    GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    Audio_TickGroups();
    TickInputs();
}

void Audio_SubTick()
{
    if (Audio_Guard("Audio_SubTick")) Audio_CheckResult(ZBAL_SubTick());
}

void Audio_GenerateQueueEvents()
{
    if (!Audio_Guard("Audio_GenerateQueueEvents")) return;
    int32_t count = 0;
    Audio_CheckResult(ZBAL_QueueGetNumEvents(&count));
    if (count <= 0) return;
    std::vector<AudioQueueEvent> events(static_cast<size_t>(count));
    if (Audio_CheckResult(ZBAL_QueueGetEvents(events.data())) != ZBAL_OK) return;
    for (const AudioQueueEvent& event : events) PostQueueEvent(event);
}

// Posted with audio off too, so a game can tell the player there is none.
void Audio_PostSystemStatusEvent()
{
    const bool available = Audio_EngineIsAvailable();
    Async_CreateEventWithDSMap(
        CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, available ? "available" : "unavailable"), kEventSystem);
}
