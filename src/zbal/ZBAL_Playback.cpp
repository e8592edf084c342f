/*
 * Turns play, stop, pause, gain, pitch and seek requests into calls on the sources behind a pool
 * of voices. A play finds a voice in Audio_GetSoundSourceToPlay, fills it through StartInstance
 * and starts it in Audio_StartSoundNoise; it is then active until Audio_ReleaseNoise frees it, at
 * once or when the tick finds its source stopped. A playing voice that is fading out is both
 * active and stopping, and pause, resume and the per-tick gains leave it alone. An id names either
 * one instance or an asset, and a request for an asset can reach several voices.
 */
#include "zbal/ZBAL_Playback.h"

#include <cfloat>
#include <cmath>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"
#include "zbal/DecodeManager.h"
#include "zbal/SyncGroup.h"
#include "zbal/ZBAL_Main.h"

namespace {



int32_t SourceInteger(const AudioNoise* instance, int32_t parameter, const char* step)
{
    int32_t value = 0;
    zbalGetSourcei(instance->Source(), parameter, &value);
    ZBAL_CheckError(step);
    return value;
}

// Goes over the asset's voices whatever their state, as finished ones keep their asset id, so the
// actions leave out idle voices themselves. An action must not add voices, which would invalidate
// the loop's iterators.
template <typename Action>
void ForEachVoiceOf(int32_t assetId, Action action)
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->assetId == assetId) action(noise.get());
}

void SetGainImmediately(AudioNoise* instance, float gain)
{
    // The ramp is dropped before the value is set, so that a fade still running does not carry on
    // over it.
    AudioGainRamp_Forget(&instance->gain);
    instance->gain.Init(gain);
    if (instance->IsLive()) {
        zbalSourcef(instance->Source(), AL_GAIN, CombinedGain(instance));
        ZBAL_CheckError("Setting source gain");
    }
}

void SetSoundGainImmediately(int32_t assetId, float gain)
{
    AudioAsset* asset = Audio_GetAsset(assetId);
    if (asset == nullptr) return;
    asset->gain.Set(gain, 0);
    ForEachVoiceOf(assetId, [](AudioNoise* noise) {
        if (!noise->active || noise->stopping) return;
        zbalSourcef(noise->Source(), AL_GAIN, CombinedGain(noise));
        ZBAL_CheckError("Setting source gain");
    });
}

void SetSourcePitch(AudioNoise* noise)
{
    zbalSourcef(noise->Source(), AL_PITCH, ClampedPitch(noise));
    ZBAL_CheckError("Setting source pitch");
}

// A voice that last played a queue holds it until its blocks are consumed.
bool HoldsQueuedBlocks(const AudioNoise* noise) { return Audio_IsQueueId(noise->assetId) && SourceInteger(noise, AL_BUFFERS_QUEUED, "Getting buffers queued") > 0; }

// Picks the lowest priority strictly below the new sound's. For a request of 0.5 with voices at
// 0.5, 0.3 and 0.1 the last is taken; with all of them at 0.5 the result is null and the play
// fails. Among equals the earlier voice wins.
AudioNoise* StealVoice(const AudioAsset* asset, float priority)
{
    AudioNoise* lowest = nullptr;
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices()) {
        // A voice whose sound is decoded live goes only to another such sound.
        if (noise->decodedLive && !asset->DecodedLive()) continue;
        if (noise->priority < priority && (lowest == nullptr || noise->priority < lowest->priority)) lowest = noise.get();
    }
    if (lowest != nullptr) Audio_StopSoundNoise(lowest, true);
    return lowest;
}

} // namespace

AudioNoise* Audio_GetSoundSourceToPlay(int32_t assetId, float priority)
{
    AudioAsset* asset = Audio_GetAsset(assetId);
    if (g_DecodeManager == nullptr || asset == nullptr) return nullptr;
    // A queue goes back to the voice it had, which may still hold its blocks. Paused counts as
    // playing here, so a queue that is paused is refused as well.
    if (asset->isQueue) {
        if (AudioNoise* voice = Audio_FindNoiseForAsset(assetId)) {
            if (!Audio_NoiseIsPlaying(voice)) return voice;
            ZBAL_Log(2, "Error: Can only play one instance of each audio queue\n");
            return nullptr;
        }
    }
    std::vector<std::unique_ptr<AudioNoise>>& voices = Audio_Voices();
    // An idle voice is used before a new one is made. One whose last queue left blocks on the
    // source is passed over, as they would still be there for the next sound.
    for (const std::unique_ptr<AudioNoise>& noise : voices)
        if (!HoldsQueuedBlocks(noise.get()) && !noise->active && !noise->stopping) return noise.get();
    // The pool grows on demand, within both the decode manager's limit and the number of sources.
    // The index is the position in the vector: the third voice gets 2. Since the vector holds
    // pointers, growth leaves the voices' addresses as they are.
    if (voices.size() < g_DecodeManager->maxVoices && voices.size() < size_t(ZBAL_VoiceSourceCount())) {
        voices.push_back(std::make_unique<AudioNoise>());
        voices.back()->voiceIndex = int32_t(voices.size() - 1);
        return voices.back().get();
    }
    return StealVoice(asset, priority);
}

int32_t Audio_PlayRequest(const InstanceStartParams& params)
{
    if (CheckStartParams(params)) return -1;
    AudioNoise* voice = Audio_GetSoundSourceToPlay(params.assetId, params.priority);
    if (voice == nullptr) return -1;
    // The voice changes hands: the queue that used it before must lose its pointer to it. This
    // comes before StartInstance, while voice->assetId still names that queue.
    if (Audio_IsQueueId(voice->assetId) && voice->assetId != params.assetId)
        if (AudioAsset* queue = Audio_GetAsset(voice->assetId); queue != nullptr && queue->queueVoice == voice) queue->queueVoice = nullptr;
    StartInstance(voice, params);
    if (!Audio_StartSoundNoise(params.asset, voice)) return -1;
    // Noted only after a successful start, so a failed play leaves no entry behind. Queues are
    // left out here and in Audio_StopSoundNoise alike.
    if (!params.asset->isQueue && g_SoundEndQueue != nullptr) g_SoundEndQueue->NoteStarted(voice->voiceIndex, int32_t(voice->instanceId), params.assetId);
    return int32_t(voice->instanceId);
}

bool Audio_StartSoundNoise(AudioAsset* asset, AudioNoise* instance)
{
    bool started = false;
    if (asset->isQueue) {
        // Processed blocks still count as queued, so the difference is what is left to play: 5
        // queued and 3 processed leave 2 and the queue starts, while 3 and 3 leave 0 and it does
        // not.
        const int32_t waiting = SourceInteger(instance, AL_BUFFERS_QUEUED, "Getting buffers queued") - SourceInteger(instance, AL_BUFFERS_PROCESSED, "Getting buffers processed");
        if (waiting > 0) {
            AudioContext::SetPlayListenerMask(instance->listenerMask);
            zbalSourcePlay(instance->Source());
            ZBAL_CheckError("Playing source");
            started = true;
        } else {
            ZBAL_Log(2, "Error: Audio queue has no queued buffers\n");
        }
    } else if (asset->DecodedLive()) {
        if (g_DecodeManager != nullptr) SubmitTask(MakeTask(*asset, *instance));
        zbalSourcePlay(instance->Source());
        ZBAL_CheckError("Playing source");
        started = true;
    } else if (asset->alBuffer > 0) {
        zbalBufferName(uint32_t(asset->alBuffer), asset->name.c_str());
        ZBAL_CheckError("Setting source buffer name");
        zbalSourcePlay(instance->Source());
        ZBAL_CheckError("Playing source");
        started = true;
    }
    if (started) {
        // Remembered on the voice, because stopping and stealing test it there without looking up
        // the asset.
        instance->decodedLive = asset->DecodedLive();
        instance->active = true;
    } else if (instance->emitter != nullptr) {
        instance->emitter->RemoveVoice(instance);
    }
    return started;
}

void Audio_StopSoundNoise(AudioNoise* instance, bool immediately)
{
    // An inactive voice is left alone unless it last belonged to a queue, whose blocks may still
    // sit on the source. A repeated gentle stop does nothing, while an immediate one cuts a
    // running fade short.
    if (instance == nullptr || (!instance->active && !Audio_IsQueueId(instance->assetId)) || (!immediately && instance->stopping)) return;
    // The end queue and the decode task are told once, at the first stop; an immediate stop that
    // ends a fade skips this.
    if (!instance->stopping) {
        if (!Audio_IsQueueId(instance->assetId) && g_SoundEndQueue != nullptr) g_SoundEndQueue->NoteStopped(instance->voiceIndex);
        if (instance->decodedLive && g_DecodeManager != nullptr) PostMessage(int32_t(instance->instanceId), StopCommand());
    }
    if (immediately) {
        zbalSourceStop(instance->Source());
        ZBAL_CheckError("Stopping source");
        Audio_ReleaseNoise(instance);
        return;
    }
    bool stoppedAtOnce = false;
    // The source reports whether it stopped without a fade. If it did, the voice is free now;
    // otherwise an active voice stays taken until Audio_FreeStoppedVoices sees its source stopped.
    zbalSourceFadeStop(instance->Source(), &stoppedAtOnce);
    ZBAL_CheckError("Fading source");
    if (stoppedAtOnce) {
        Audio_ReleaseNoise(instance);
        return;
    }
    // The first voice a new sound takes.
    instance->stopping = true;
    instance->priority = -FLT_MAX;
}

// The asset id stays as it is: HoldsQueuedBlocks and Audio_StopSoundNoise need it to recognise a
// voice that last played a queue.
void Audio_ReleaseNoise(AudioNoise* instance)
{
    instance->active = false;
    instance->stopping = false;
    if (instance->emitter != nullptr) instance->emitter->RemoveVoice(instance);
}

void Audio_PauseSoundNoise(AudioNoise* instance)
{
    if (!instance->active || instance->stopping) return;
    zbalSourcePause(instance->Source());
    ZBAL_CheckError("Pausing source");
}

void Audio_ResumeSoundNoise(AudioNoise* instance)
{
    if (!instance->active || instance->stopping) return;
    AudioContext::SetPlayListenerMask(instance->listenerMask);
    zbalSourcePlay(instance->Source());
    ZBAL_CheckError("Getting source state");
}

bool Audio_NoiseIsPlaying(const AudioNoise* instance)
{
    if (instance == nullptr || !instance->active) return false;
    const uint32_t state = uint32_t(SourceInteger(instance, AL_SOURCE_STATE, "Getting source state"));
    // Paused and pending sources count as well, so the answer tells whether the sound is still
    // under way rather than whether it can be heard.
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_PENDING;
}

bool Audio_NoiseIsPaused(const AudioNoise* instance)
{
    if (instance == nullptr || !instance->active) return false;
    const uint32_t state = uint32_t(SourceInteger(instance, AL_SOURCE_STATE, "Getting source state"));
    if (state == AL_PAUSED) return true;
    return state == AL_PENDING && uint32_t(SourceInteger(instance, AL_PENDING_STATE, "Getting source pending state")) == AL_PAUSED;
}

void Audio_SetNoiseGain(AudioNoise* instance, float gain, int32_t milliseconds)
{
    if (milliseconds != 0)
        instance->gain.Set(gain, milliseconds);
    else
        SetGainImmediately(instance, gain);
}

// A play that fails still returns ZBAL_OK; the id is then uint32_t(-1), which is 4294967295, so
// the caller has to look at it.
ZBAL_Result ZBAL_AudioPlay(const AudioPlayParams* params, uint32_t* instanceId)
{
    if (params == nullptr || instanceId == nullptr) return ZBAL_NullArgument();
    *instanceId = uint32_t(Audio_PlayRequest(Audio_StartParamsFromPlay(*params)));
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioStop(int32_t id)
{
    // An unknown instance is no error here, since Audio_StopSoundNoise accepts null; pause and
    // resume report it.
    if (Audio_IsInstanceId(id))
        Audio_StopSoundNoise(Audio_FindNoise(uint32_t(id)), false);
    else
        ForEachVoiceOf(id, [](AudioNoise* noise) { Audio_StopSoundNoise(noise, false); });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioStopAll(uint8_t immediately)
{
    // Needs no decode manager, so ZBAL_Quit can call this without testing for one.
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices()) Audio_StopSoundNoise(noise.get(), immediately != 0);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioPause(int32_t id)
{
    if (!Audio_IsInstanceId(id)) {
        ForEachVoiceOf(id, &Audio_PauseSoundNoise);
        return ZBAL_OK;
    }
    AudioNoise* instance = Audio_FindNoise(uint32_t(id));
    if (instance == nullptr) return Audio_NoInstanceResult();
    Audio_PauseSoundNoise(instance);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioResume(int32_t id)
{
    if (!Audio_IsInstanceId(id)) {
        ForEachVoiceOf(id, &Audio_ResumeSoundNoise);
        return ZBAL_OK;
    }
    AudioNoise* instance = Audio_FindNoise(uint32_t(id));
    if (instance == nullptr) return Audio_NoInstanceResult();
    Audio_ResumeSoundNoise(instance);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioPauseAll()
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    SyncGroup_ForEach([](SyncGroup& group) {
        if (group.State() == SyncGroup::kPlaying) group.Pause();
    });
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->active) Audio_PauseSoundNoise(noise.get());
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioResumeAll()
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    SyncGroup_ForEach([](SyncGroup& group) {
        // Which groups and voices ZBAL_AudioPauseAll itself paused is not recorded, so sounds
        // paused one by one resume here as well.
        if (group.State() == SyncGroup::kPaused) group.Resume();
    });
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->active) Audio_ResumeSoundNoise(noise.get());
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioIsPlaying(int32_t id, uint8_t* playing)
{
    if (playing == nullptr) return ZBAL_NullArgument();
    // An unknown instance answers 0 with ZBAL_OK. An instance that is fading out can still answer
    // 1, while the query by asset below leaves such voices out.
    if (Audio_IsInstanceId(id)) {
        *playing = Audio_NoiseIsPlaying(Audio_FindNoise(uint32_t(id))) ? 1 : 0;
        return ZBAL_OK;
    }
    *playing = 0;
    ForEachVoiceOf(id, [playing](AudioNoise* noise) {
        if (!noise->stopping && Audio_NoiseIsPlaying(noise)) *playing = 1;
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioIsPaused(int32_t id, uint8_t* paused)
{
    if (paused == nullptr) return ZBAL_NullArgument();
    if (Audio_IsInstanceId(id)) {
        AudioNoise* instance = Audio_FindNoise(uint32_t(id));
        if (instance == nullptr) return Audio_NoInstanceResult();
        *paused = Audio_NoiseIsPaused(instance) ? 1 : 0;
        return ZBAL_OK;
    }
    *paused = 0;
    ForEachVoiceOf(id, [paused](AudioNoise* noise) {
        if (!noise->stopping && Audio_NoiseIsPaused(noise)) *paused = 1;
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds)
{
    gain = std::max(gain, 0.0f);
    if (Audio_IsInstanceId(id)) {
        AudioNoise* instance = Audio_FindNoise(uint32_t(id));
        if (instance == nullptr) return Audio_NoInstanceResult();
        Audio_SetNoiseGain(instance, gain, milliseconds);
        return ZBAL_OK;
    }
    AudioAsset* asset = Audio_GetAsset(id);
    if (asset == nullptr) return Audio_NoAssetResult();
    if (milliseconds != 0)
        asset->gain.Set(gain, milliseconds);
    else
        SetSoundGainImmediately(id, gain);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioSetPitch(int32_t id, float pitch)
{
    // Keeps the pitch above zero. The comparison is written so that NaN fails it and becomes
    // FLT_MIN too.
    pitch = pitch > FLT_MIN ? pitch : FLT_MIN;
    if (Audio_IsInstanceId(id)) {
        AudioNoise* instance = Audio_FindNoise(uint32_t(id));
        if (instance == nullptr) return Audio_NoInstanceResult();
        instance->pitch = pitch;
        SetSourcePitch(instance);
        return ZBAL_OK;
    }
    AudioAsset* asset = Audio_GetAsset(id);
    if (asset == nullptr) return Audio_NoAssetResult();
    asset->pitch = pitch;
    ForEachVoiceOf(id, [](AudioNoise* noise) {
        if (noise->active && !noise->stopping) SetSourcePitch(noise);
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioSetListenerMask(int32_t id, uint32_t mask)
{
    AudioNoise* instance = Audio_IsInstanceId(id) ? Audio_FindNoise(uint32_t(id)) : nullptr;
    if (instance == nullptr) return Audio_NoInstanceResult();
    // Kept on the voice because a resume hands it over again, and passed to the source for the
    // sound that is playing now.
    instance->listenerMask = mask;
    zbalSourceListenerMask(instance->Source(), mask);
    ZBAL_CheckError("Setting source listener mask");
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetListenerMask(int32_t id, uint32_t* mask)
{
    if (mask == nullptr) return ZBAL_NullArgument();
    if (!Audio_IsInstanceId(id)) return ZBAL_OK;
    AudioNoise* instance = Audio_FindNoise(uint32_t(id));
    if (instance == nullptr) return Audio_NoInstanceResult();
    *mask = instance->listenerMask;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioSetPlaybackPosition(int32_t id, float seconds)
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    seconds = std::max(seconds, 0.0f);
    if (!Audio_IsInstanceId(id)) {
        if (Audio_IsQueueId(id)) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Audio queues do not support seek operations\n");
        AudioAsset* asset = Audio_GetAsset(id);
        if (asset == nullptr) return Audio_NoAssetResult();
        // The end itself is refused: for a 10 second sound 9.5 passes and 10.0 does not. The
        // negated comparison also refuses NaN, which std::max lets through above.
        if (!(float(asset->format.duration) > seconds)) return ZBAL_SetResult(ZBAL_INVALID_VALUE, "Audio playback position cannot be greater than its duration\n");
        asset->startPosition = seconds;
        return ZBAL_OK;
    }
    AudioNoise* instance = Audio_FindNoise(uint32_t(id));
    if (instance == nullptr) return Audio_NoInstanceResult();
    const AudioAsset* asset = Audio_GetAsset(instance->assetId);
    if (asset == nullptr) return Audio_LostAssetResult();
    instance->startOffset = seconds;
    if (asset->DecodedLive()) {
        // What the source already holds belongs to the old position, so it is invalidated before
        // the decode task is told to seek.
        zbalSourceRewindForRefill(instance->Source());
        ZBAL_CheckError("Invalidating source buffers");
        PostMessage(int32_t(instance->instanceId), SecondsCommand(DecodeCommand::kSeek, double(seconds)));
    } else {
        zbalSourcef(instance->Source(), AL_SEC_OFFSET, seconds);
        ZBAL_CheckError("Setting source offset");
    }
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetPlaybackPosition(int32_t id, float* seconds)
{
    if (seconds == nullptr) return ZBAL_NullArgument();
    AudioNoise* instance = nullptr;
    if (Audio_IsInstanceId(id)) {
        instance = Audio_FindNoise(uint32_t(id));
    } else if (Audio_IsQueueId(id)) {
        instance = Audio_FindNoiseForAsset(id);
    } else if (id >= 0) {
        const AudioAsset* asset = Audio_GetAsset(id);
        if (asset == nullptr) return Audio_NoAssetResult();
        *seconds = asset->startPosition;
        return ZBAL_OK;
    }
    if (instance == nullptr) return Audio_NoInstanceResult();
    const AudioAsset* asset = Audio_GetAsset(instance->assetId);
    if (asset == nullptr) return Audio_LostAssetResult();
    // For a pending source the offset is not read; the position it is to start from is given
    // instead: the instance's own, or the asset's when startOffset is -1, meaning unset.
    if (uint32_t(SourceInteger(instance, AL_SOURCE_STATE, "Getting source state")) != AL_PENDING) {
        zbalGetSourcef(instance->Source(), AL_SEC_OFFSET, seconds);
        ZBAL_CheckError("Getting source offset");
    } else {
        *seconds = instance->startOffset != -1.0f ? instance->startOffset : asset->startPosition;
    }
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetNextEndEvent(SoundEndRecord* record)
{
    if (record == nullptr) return ZBAL_NullArgument();
    if (g_SoundEndQueue == nullptr) return ZBAL_NOTHING_PENDING;
    return g_SoundEndQueue->PopEnded(record);
}

ZBAL_Result ZBAL_EngineSetNumVoices(int32_t count)
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    const uint64_t voices = uint64_t(std::max(count, 0));
    if (voices == g_DecodeManager->maxVoices) return ZBAL_OK;
    ZBAL_Log(4, "Setting audio channel count to %d\n", int32_t(voices));
    // The order matters. The stop takes active voices out of their emitters, which hold plain
    // pointers to them, and halts the sources before they are deleted. The voices go next, since
    // their indices belong to the old set of sources, and only then are new sources made.
    ZBAL_AudioStopAll(1);
    SetMaxVoices(voices);
    ZBAL_DeleteVoiceSources();
    Audio_ClearVoices();
    if (g_SoundEndQueue != nullptr) g_SoundEndQueue->FlushAll();
    ZBAL_CreateVoiceSources(int32_t(voices));
    return ZBAL_OK;
}

void Audio_FreeStoppedVoices()
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices()) {
        if (!noise->active) continue;
        // Active voices that are fading out are included, and this is where the end of the fade
        // frees them. Paused and pending sources are not AL_STOPPED and stay.
        if (uint32_t(SourceInteger(noise.get(), AL_SOURCE_STATE, "Getting source state")) == AL_STOPPED) Audio_ReleaseNoise(noise.get());
    }
}

void Audio_UpdateVoiceGains()
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices()) {
        // A fading voice is skipped, because writing its gain would work against the fade.
        if (!noise->active || noise->stopping) continue;
        zbalSourcef(noise->Source(), AL_GAIN, CombinedGain(noise.get()));
        ZBAL_CheckError("Setting source gain");
    }
}

void Audio_UpdateEmitterPositions()
{
    for (const std::unique_ptr<AudioEmitter>& emitter : Audio_Emitters()) {
        if (!emitter->active) continue;
        for (const AudioNoise* noise : emitter->sounds) {
            if (noise == nullptr) continue;
            zbalSource3f(noise->Source(), AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
            ZBAL_CheckError("Setting source position");
            zbalSource3f(noise->Source(), AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
            ZBAL_CheckError("Setting source velocity");
        }
    }
}

// Frees the voices themselves, so no emitter or queue may use a pointer to one afterwards.
void Audio_ClearVoices() { Audio_Voices().clear(); }
