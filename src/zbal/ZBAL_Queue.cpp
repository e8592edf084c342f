/*
 * Turns caller-supplied sample memory into assets with their own AL buffers, and chains such
 * assets onto one voice per play queue. Each block appended to a queue becomes a buffer sound of
 * its own, whose AL buffer name is the only link back to it once it has played. Collection takes
 * the played names from the current context, frees the matching buffer sounds and, for queues with
 * events on, adds records to one shared list. A caller reads the size of that list first and then
 * copies it out, which empties it. Streams share only the slot and id scheme: an id is a kind's
 * base plus the index in its table.
 */
#include "zbal/ZBAL_Queue.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioNoise.h"
#include "zbal/DecodeManager.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Playback.h"

namespace {

// Played-block records of all queues together, in the order they were collected; they stay here
// until ZBAL_QueueGetEvents copies them out or Audio_ClearQueueEvents drops them.
std::vector<AudioQueueEvent> s_events;

ZBAL_Result NoQueue() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio queue\n"); }

// Only the value 1 selects 8-bit samples or stereo; every other value falls to 16-bit or mono.
// ZBAL_BufferSoundCreate sizes its frames by the same two tests, so both places must change
// together.
int32_t BufferSoundFormat(int32_t sampleFormat, int32_t channelLayout)
{
    const bool eightBit = sampleFormat == 1;
    if (channelLayout == 1) return eightBit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return eightBit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

// Stops at once, with no fade, because the callers destroy the asset right afterwards.
void StopVoicesOf(int32_t assetId)
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->assetId == assetId) Audio_StopSoundNoise(noise.get(), true);
}

// A buffer sound whose AL buffer has the name, or -1.
int32_t BufferSoundOf(uint32_t alBuffer)
{
    const AssetTable& sounds = Audio_BufferSounds();
    for (size_t i = 0; i < sounds.size(); ++i)
        if (sounds[i] != nullptr && uint32_t(sounds[i]->alBuffer) == alBuffer) return kBufferSoundIdBase + int32_t(i);
    return -1;
}

// The range check comes first so that the id of a buffer sound or a stream is not taken for a
// queue.
AudioAsset* FindQueue(int32_t queueId) { return Audio_IsQueueId(queueId) ? Audio_GetAsset(queueId) : nullptr; }

} // namespace

ZBAL_Result ZBAL_BufferSoundCreate(const uint8_t* samples, uint32_t bufferId, int32_t sampleFormat, int32_t sampleRate, int64_t offset, int64_t length,
                                   int32_t channelLayout, int32_t* soundId)
{
    if (soundId == nullptr) return ZBAL_NullArgument();
    AssetTable& sounds = Audio_BufferSounds();
    const size_t slot = Audio_TakeSlot(sounds);
    sounds[slot] = std::make_unique<AudioAsset>();
    AudioAsset* asset = sounds[slot].get();
    // Empties the slot again, so a failed create leaves no half-built asset behind its id.
    const auto fail = [&](const char* text) {
        sounds[slot].reset();
        return ZBAL_SetResult(ZBAL_FAILED, "%s", text);
    };
    uint32_t buffer = 0;
    zbalGenBuffers(1, &buffer);
    if (ZBAL_CheckError("Generating buffer") != 0) return fail("Failed to generate an audio buffer for a buffer sound\n");
    const int32_t format = BufferSoundFormat(sampleFormat, channelLayout);
    const int32_t channels = channelLayout == 1 ? 2 : 1;
    const int32_t bytesPerSample = sampleFormat == 1 ? 1 : 2;
    // Whole frames only: a trailing part frame is left out, as the duration
    // leaves it out.
    const int64_t frames = length / (bytesPerSample * channels);
    // With 16-bit stereo a frame is 4 bytes, so a length of 10 gives 2 frames and 8 bytes are
    // copied.
    const uint32_t bytes = uint32_t(frames * bytesPerSample * channels);
    // At least one byte is requested, so a block without a whole frame still has an allocation to
    // hand to the AL buffer.
    auto* copy = static_cast<uint8_t*>(ZBAL_Allocator().Alloc(std::max<uint32_t>(bytes, 1)));
    if (bytes > 0) std::memcpy(copy, samples + offset, bytes);
    zbalBufferData(buffer, format, copy, bytes, uint32_t(sampleRate));
    if (ZBAL_CheckError("Buffering data") != 0) {
        ZBAL_Allocator().Free(copy);
        zbalDeleteBuffers(1, &buffer);
        return fail("Failed to buffer the given data\n");
    }
    // From here the AL buffer owns the copy. The failure path above runs before this call and so
    // has to free the copy itself.
    zbalBufferOwnData(buffer);
    asset->alBuffer = int32_t(buffer);
    asset->format.channels = channels;
    // In seconds: 22050 frames at a rate of 44100 give 0.5.
    asset->format.duration = double(float(frames) / float(sampleRate));
    asset->bufferId = bufferId;
    char name[64];
    std::snprintf(name, sizeof name, "buffer sound: %d", kBufferSoundIdBase + int32_t(slot));
    asset->name = name;
    *soundId = kBufferSoundIdBase + int32_t(slot);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BufferSoundFree(int32_t soundId, int32_t* bufferId)
{
    if (bufferId == nullptr) return ZBAL_NullArgument();
    AssetTable& sounds = Audio_BufferSounds();
    // Widened to 64 bits before subtracting, so a very negative id gives a negative slot and not
    // an overflow.
    const int64_t slot = int64_t(soundId) - kBufferSoundIdBase;
    if (slot < 0 || slot >= int64_t(sounds.size()) || sounds[size_t(slot)] == nullptr) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing buffer sound\n");
    StopVoicesOf(soundId);
    *bufferId = int32_t(sounds[size_t(slot)]->bufferId);
    sounds[size_t(slot)].reset();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channelLayout, uint8_t eventsOn, int32_t* queueId)
{
    if (queueId == nullptr) return ZBAL_NullArgument();
    AssetTable& queues = Audio_Queues();
    const size_t slot = Audio_TakeSlot(queues);
    queues[slot] = std::make_unique<AudioAsset>();
    AudioAsset* queue = queues[slot].get();
    queue->isQueue = true;
    // Stays 1 whatever the layout; the real layout is kept in queueChannelLayout and applied to
    // each block as it is queued.
    queue->format.channels = 1;
    queue->format.sampleRate = sampleRate;
    queue->queueSampleFormat = uint32_t(sampleFormat);
    queue->queueChannelLayout = uint32_t(channelLayout);
    queue->queueEvents = eventsOn != 0;
    *queueId = kQueueIdBase + int32_t(slot);
    ZBAL_Log(5, "create queue %d\n", *queueId);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_QueueBuffer(int32_t queueId, const uint8_t* samples, uint32_t bufferId, int64_t offset, int64_t length, uint32_t* instanceId)
{
    if (instanceId == nullptr) return ZBAL_NullArgument();
    AudioAsset* queue = FindQueue(queueId);
    if (queue == nullptr) return NoQueue();
    int32_t sound = -1;
    // The block takes its format, rate and layout from the queue, so the caller must supply
    // samples that match what the queue was created with.
    if (ZBAL_BufferSoundCreate(samples, bufferId, int32_t(queue->queueSampleFormat), queue->format.sampleRate, offset, length, int32_t(queue->queueChannelLayout), &sound) != ZBAL_OK)
        return ZBAL_SetResult(ZBAL_FAILED, "Failed to create a buffer sound from a given buffer\n");
    // The first block, or one that arrives while the old voice is stopping, starts a new instance.
    // Later blocks join the running voice and return the same instance id.
    if (queue->queueVoice == nullptr || queue->queueVoice->stopping) {
        InstanceStartParams params;
        params.assetId = queueId;
        params.asset = queue;
        params.priority = 10.0f;
        AudioNoise* voice = Audio_GetSoundSourceToPlay(queueId, params.priority);
        if (voice == nullptr) return ZBAL_SetResult(ZBAL_FAILED, "Failed to reserve a voice for an audio queue\n");
        StartInstance(voice, params);
        queue->queueVoice = voice;
    }
    const uint32_t buffer = uint32_t(Audio_GetAsset(sound)->alBuffer);
    zbalSourceQueueBuffers(queue->queueVoice->Source(), 1, &buffer);
    ZBAL_CheckError("Queueing source buffer");
    // A looping AL source never marks its queued buffers as processed, so with looping on no block
    // would be reported as played.
    zbalSourcei(queue->queueVoice->Source(), AL_LOOPING, 0);
    ZBAL_CheckError("Setting source loop state");
    *instanceId = queue->queueVoice->instanceId;
    return ZBAL_OK;
}

void Audio_CollectQueueEvents(AudioNoise* voice, int32_t queueId, bool shutdown)
{
    if (voice == nullptr) return;
    const AudioAsset* asset = Audio_GetAsset(voice->assetId);
    AudioContext* context = AudioContext::GetCurrent();
    if (asset == nullptr || context == nullptr) return;
    std::deque<uint32_t> played;
    {
        // The lock covers only the swap, which leaves the context's list empty. Freeing the sounds
        // below stops voices and is done without holding it.
        std::lock_guard guard(context->lock);
        auto it = context->processedBuffers.find(voice->Source());
        if (it == context->processedBuffers.end()) return;
        played.swap(it->second);
    }
    for (uint32_t name : played) {
        int32_t buffer = -1;
        const int32_t sound = BufferSoundOf(name);
        // The sound is freed whether or not events are on; without this step each played block
        // would keep its AL buffer and its slot.
        if (sound < 0 || ZBAL_BufferSoundFree(sound, &buffer) != ZBAL_OK) buffer = -1;
        if (Audio_IsQueueId(voice->assetId) && asset->queueEvents) s_events.push_back({queueId, buffer, uint8_t(shutdown ? 1 : 0)});
    }
}

void Audio_CollectAllQueueEvents()
{
    const AssetTable& queues = Audio_Queues();
    for (size_t i = 0; i < queues.size(); ++i) {
        if (queues[i] == nullptr) continue;
        const int32_t id = kQueueIdBase + int32_t(i);
        for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices()) {
            // A stopping voice is passed over, since ZBAL_QueueBuffer may already have started its
            // successor. The first live voice is the queue's current one, so the search ends
            // there.
            if (noise->assetId != id || noise->stopping) continue;
            Audio_CollectQueueEvents(noise.get(), id, false);
            break;
        }
    }
}

ZBAL_Result ZBAL_QueueFree(int32_t queueId)
{
    AudioAsset* queue = FindQueue(queueId);
    if (queue == nullptr) return NoQueue();
    if (AudioNoise* voice = queue->queueVoice) {
        // Played then stopped at once, every block still queued counts as
        // played and is reported.
        zbalSourcePlay(voice->Source());
        ZBAL_CheckError("Playing source");
        zbalSourceStop(voice->Source());
        ZBAL_CheckError("Stopping source");
        // Must run while the queue is still in its table: collection looks the asset up by the
        // voice's id and returns without reporting if it is gone.
        Audio_CollectQueueEvents(voice, queueId, true);
        Audio_StopSoundNoise(voice, true);
    }
    Audio_Queues()[size_t(queueId - kQueueIdBase)].reset();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_QueueGetNumBuffers(int32_t id, int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    // Accepts the id of any existing asset, not just a queue. Without a voice the count stays 0
    // and the call still succeeds.
    if (Audio_GetAsset(id) == nullptr) return NoQueue();
    *count = 0;
    if (const AudioNoise* voice = Audio_FindNoiseForAsset(id)) {
        zbalGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, count);
        ZBAL_CheckError("Getting source buffers queued");
    }
    return ZBAL_OK;
}

ZBAL_Result ZBAL_QueueGetNumEvents(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    *count = int32_t(s_events.size());
    return ZBAL_OK;
}

// The array must have room for as many records as ZBAL_QueueGetNumEvents reports, as no size is
// passed. Each record is handed out once.
ZBAL_Result ZBAL_QueueGetEvents(AudioQueueEvent* events)
{
    if (events == nullptr) return ZBAL_NullArgument();
    std::copy(s_events.begin(), s_events.end(), events);
    s_events.clear();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_StreamCreate(const char* path, uint8_t compressed, int32_t* streamId)
{
    if (path == nullptr || streamId == nullptr) return ZBAL_NullArgument();
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    AssetTable& streams = Audio_Streams();
    const size_t slot = Audio_TakeSlot(streams);
    streams[slot] = std::make_unique<AudioAsset>();
    AudioAsset* stream = streams[slot].get();
    stream->alBuffer = 0;
    stream->format.channels = 1;
    stream->streamed = true;
    stream->compressed = compressed != 0;
    stream->name = stream->fileName = path;
    // Comes after the fields are set, because the asset is all this call is given to find the file
    // by.
    Audio_OpenAssetStream(stream);
    *streamId = kStreamIdBase + int32_t(slot);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_StreamFree(int32_t streamId)
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    AssetTable& streams = Audio_Streams();
    const int64_t slot = int64_t(streamId) - kStreamIdBase;
    if (slot < 0 || slot >= int64_t(streams.size()) || streams[size_t(slot)] == nullptr) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio stream\n");
    // Voices go first, while the asset they play still exists.
    StopVoicesOf(streamId);
    streams[size_t(slot)].reset();
    return ZBAL_OK;
}

void Audio_ClearQueueEvents() { s_events.clear(); }
