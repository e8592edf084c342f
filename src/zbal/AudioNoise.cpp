/*
 * Turns play requests into sounds on voices and keeps their sources in step with later changes. A
 * request is resolved into start parameters, checked by CheckStartParams, written into a voice
 * record by StartInstance and pushed to the AL source by ConfigureSource. The loop setters change
 * the record first, then either the source or, for a sound decoded live, the decoder through a
 * message. Gain, pitch, offset and bus are worked out from the record together with its asset,
 * emitter and group, so the record has to be filled before its source is configured.
 */
#include "zbal/AudioNoise.h"

#include <cfloat>
#include <cmath>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"
#include "zbal/AudioGroup.h"
#include "zbal/AudioMixer.h"
#include "zbal/DecodeManager.h"
#include "zbal/ZBAL_Main.h"

uint32_t g_GlobalListenerMask = 1;

namespace {

// Counts up by one with each StartInstance, so a reused record gets a new id and an id kept from
// its earlier sound no longer matches.
uint32_t s_nextInstanceId = 400001;

// 0.00390625, exact in a float; it keeps the pitch sent to a source above zero.
constexpr float kLowestPitch = 1.0f / 256.0f;

// The error check directly follows the call, so the step text names the call that failed.
void SetSourceFloat(const AudioNoise* instance, int32_t parameter, float value, const char* step)
{
    zbalSourcef(instance->Source(), parameter, value);
    ZBAL_CheckError(step);
}

void SetSourceInteger(const AudioNoise* instance, int32_t parameter, int32_t value, const char* step)
{
    zbalSourcei(instance->Source(), parameter, value);
    ZBAL_CheckError(step);
}

void SetSourceVector(const AudioNoise* instance, int32_t parameter, const float* xyz, const char* step)
{
    zbalSource3f(instance->Source(), parameter, xyz[0], xyz[1], xyz[2]);
    ZBAL_CheckError(step);
}

// Serves fixed positions and emitters alike. Relativity is written as 0 each time because an
// unplaced sound leaves 1 on its source, and the next sound on that voice would otherwise be
// placed relative to the listener.
void PlaceSource(const AudioNoise* instance, const float* position, const float* velocity, float maxDistance, float reference, float factor)
{
    SetSourceFloat(instance, AL_MAX_DISTANCE, maxDistance, "Setting source max distance");
    SetSourceInteger(instance, AL_SOURCE_RELATIVE, 0, "Setting source relativity");
    SetSourceVector(instance, AL_POSITION, position, "Setting source position");
    SetSourceVector(instance, AL_VELOCITY, velocity, "Setting source velocity");
    SetSourceFloat(instance, AL_REFERENCE_DISTANCE, reference, "Setting source reference distance");
    SetSourceFloat(instance, AL_ROLLOFF_FACTOR, factor, "Setting source rolloff factor");
    SetSourceInteger(instance, AL_DISTANCE_MODEL, Audio_GetFalloffModelEnum(), "Setting source distance model");
}

} // namespace

// Resolves both ids to pointers, either of which can be null, so CheckStartParams has to pass the
// result before StartInstance dereferences the asset. Narrowing to float keeps an offset of -1
// exact, which StartOffset relies on.
InstanceStartParams Audio_StartParamsFromPlay(const AudioPlayParams& play)
{
    InstanceStartParams params;
    params.placement = play.mode;
    params.assetId = play.sound;
    params.asset = Audio_GetAsset(play.sound);
    params.emitterIndex = play.emitter;
    params.emitter = Audio_GetEmitter(play.emitter);
    params.priority = float(play.priority);
    params.loop = play.loop;
    params.gain = float(play.gain);
    params.offset = float(play.offset);
    params.pitch = float(play.pitch);
    params.listenerMask = play.listenerMask;
    params.x = play.x;
    params.y = play.y;
    params.z = play.z;
    params.falloffReference = play.falloffReference;
    params.falloffMaximum = play.falloffMaximum;
    params.falloffFactor = play.falloffFactor;
    return params;
}

// Fields not set here keep their defaults: placement 0, gain and pitch 1, and offset -1, so the
// track begins at its asset's own start position.
InstanceStartParams Audio_StartParamsForTrack(int32_t assetId, bool loop)
{
    InstanceStartParams params;
    params.assetId = assetId;
    params.asset = Audio_GetAsset(assetId);
    params.priority = FLT_MAX;
    params.loop = loop;
    return params;
}

AudioNoise::AudioNoise() : listenerMask(g_GlobalListenerMask) { gain.Init(1.0f); }

AudioNoise::~AudioNoise() { AudioGainRamp_Forget(&gain); }

// An index outside the source table, such as the -1 of a record without a voice, gives 0.
uint32_t AudioNoise::Source() const
{
    if (voiceIndex < 0 || voiceIndex >= ZBAL_VoiceSourceCount()) return 0;
    return ZBAL_VoiceSources()[voiceIndex];
}

// The records are held by pointer, so their addresses survive growth of the vector; emitters and
// gain ramps are handed such addresses.
std::vector<std::unique_ptr<AudioNoise>>& Audio_Voices()
{
    static std::vector<std::unique_ptr<AudioNoise>> voices;
    return voices;
}

AudioNoise* Audio_FindNoise(uint32_t instanceId)
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->active && !noise->stopping && noise->instanceId == instanceId) return noise.get();
    return nullptr;
}

AudioNoise* Audio_FindNoiseForAsset(int32_t assetId)
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (!noise->stopping && noise->assetId == assetId) return noise.get();
    return nullptr;
}

bool CheckStartParams(const InstanceStartParams& params)
{
    if (params.asset == nullptr) return true;
    if (!Audio_Groups().IsLoaded(int32_t(params.asset->groupId))) {
        ZBAL_Log(2, "Error: Audio group for %s (%d) is not loaded\n", params.asset->name.c_str(), int32_t(params.asset->groupId));
        return true;
    }
    if (params.placement == 2 && params.emitter == nullptr) {
        const std::vector<std::unique_ptr<AudioEmitter>>& emitters = Audio_Emitters();
        // The range test only picks the message: an index in range has a slot, but the lookup gave
        // no emitter for it.
        const bool exists = params.emitterIndex >= 0 && size_t(params.emitterIndex) < emitters.size();
        if (exists)
            ZBAL_Log(2, "Error: Emitter %d is inactive\n", params.emitterIndex);
        else
            ZBAL_Log(2, "Error: No emitter found for index %d\n", params.emitterIndex);
        return true;
    }
    return false;
}

// The record needs its voice index beforehand, since the source is reached through it. The active
// flag is not touched here.
void StartInstance(AudioNoise* instance, const InstanceStartParams& params)
{
    const AudioAsset* asset = params.asset;
    instance->stopping = false;
    instance->decodedLive = asset->DecodedLive();
    instance->instanceId = s_nextInstanceId++;
    instance->assetId = params.assetId;
    instance->priority = params.priority;
    // A queue never loops at its voice: its blocks come and go.
    instance->loop = params.loop && !asset->isQueue;
    // The gain object outlives the sound it served, so it is forgotten by the ramps before it
    // takes the new starting value.
    AudioGainRamp_Forget(&instance->gain);
    instance->gain.Init(params.gain);
    instance->startOffset = params.offset;
    instance->pitch = params.pitch;
    instance->listenerMask = params.listenerMask;
    // Any other placement clears the pointer, so an emitter of the record's earlier sound no
    // longer affects gain, pitch or bus.
    instance->emitter = params.placement == 2 ? params.emitter : nullptr;
    instance->loopStart = asset->loopStart;
    instance->loopEnd = asset->loopEnd;
    if (instance->emitter != nullptr) instance->emitter->AddVoice(instance);
    // Comes last because the gain, pitch, offset and bus helpers read the fields set above.
    ConfigureSource(instance, params);
}

void ConfigureSource(AudioNoise* instance, const InstanceStartParams& params)
{
    const AudioAsset* asset = params.asset;
    bool notifications = false;
    if (asset->DecodedLive()) {
        SetSourceInteger(instance, AL_SOURCE_TYPE, int32_t(AL_STREAMING), "Setting source type");
        // Looping happens in the decoder, so the source itself must not loop; buffer 0 then
        // detaches whatever the voice played before.
        SetSourceInteger(instance, AL_LOOPING, 0, "Setting source loop state");
        SetSourceInteger(instance, AL_BUFFER, 0, "Setting source buffer");
    } else if (asset->isQueue) {
        SetSourceInteger(instance, AL_SOURCE_TYPE, int32_t(AL_STREAMING), "Setting source type");
        notifications = true;
    } else {
        SetSourceInteger(instance, AL_SOURCE_TYPE, int32_t(AL_STATIC), "Setting source type");
        // A negative buffer id becomes 0, meaning no buffer. The buffer is set before the offset,
        // which is a position within it.
        SetSourceInteger(instance, AL_BUFFER, std::max(asset->alBuffer, 0), "Setting source buffer");
        SetSourceFloat(instance, AL_SEC_OFFSET, StartOffset(instance), "Setting source offset");
        SetSourceInteger(instance, AL_LOOPING, params.loop ? 1 : 0, "Setting source loop state");
        SetSourceFloat(instance, AL_LOOP_START, float(instance->loopStart), "Setting source loop start");
        SetSourceFloat(instance, AL_LOOP_END, float(instance->loopEnd), "Setting source loop end");
    }
    // Written for every kind of sound, so a voice that last played a queue does not keep its
    // notifications on.
    SetSourceInteger(instance, AL_BUFFER_NOTIFICATIONS, notifications ? 1 : 0, "Setting buffer notifications");
    SetSourceFloat(instance, AL_GAIN, CombinedGain(instance), "Setting source gain");
    SetSourceFloat(instance, AL_PITCH, ClampedPitch(instance), "Setting source pitch");
    zbalSourcePointer(instance->Source(), AL_SOURCE_BUS, OutputBus(instance));
    ZBAL_CheckError("Setting source bus");
    AudioContext::SetPlayListenerMask(instance->listenerMask);
    static const float kOrigin[3] = {0, 0, 0};
    switch (params.placement) {
    case 0:
        // A zero position relative to the listener keeps the sound at the listener wherever it
        // moves.
        SetSourceFloat(instance, AL_MAX_DISTANCE, 100000.0f, "Setting source max distance");
        SetSourceInteger(instance, AL_SOURCE_RELATIVE, 1, "Setting source relativity");
        SetSourceVector(instance, AL_POSITION, kOrigin, "Setting source position");
        SetSourceVector(instance, AL_VELOCITY, kOrigin, "Setting source velocity");
        break;
    case 1: {
        const float position[3] = {params.x, params.y, params.z};
        // The origin doubles as a zero velocity, since a fixed position does not move.
        PlaceSource(instance, position, kOrigin, params.falloffMaximum, params.falloffReference, params.falloffFactor);
        break;
    }
    case 2:
        if (const AudioEmitter* emitter = params.emitter)
            PlaceSource(instance, emitter->position, emitter->velocity, emitter->maxDistance, emitter->referenceDistance, emitter->falloffFactor);
        break;
    default: break;
    }
}

// In a sound of 8 seconds, a stored end of 0 gives 8 and a stored end of 5 gives 5. With the asset
// gone and no end stored, the result is 0.
double Audio_NoiseEffectiveLoopEnd(const AudioNoise* instance)
{
    if (instance->loopEnd > 0.0) return instance->loopEnd;
    const AudioAsset* asset = Audio_GetAsset(instance->assetId);
    return asset != nullptr ? asset->format.duration : 0.0;
}

void SetLoopStart(AudioNoise* instance, double seconds)
{
    if (!instance->IsLive()) return;
    double start;
    // Written as a negated test so that NaN, which fails every comparison, also lands on 0.
    if (!(seconds >= 0.0)) {
        start = 0.0;
        ZBAL_Log(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", start, seconds);
    } else {
        const double end = Audio_NoiseEffectiveLoopEnd(instance);
        // With a loop end of 5, a requested start of 7 becomes 5 and is logged.
        start = std::min(seconds, end);
        if (start != seconds) ZBAL_Log(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", seconds, start, end);
    }
    instance->loopStart = start;
    // A live sound's decoder is told by instance id; without a decode manager only the record
    // changes.
    if (instance->decodedLive) {
        if (g_DecodeManager != nullptr) PostMessage(int32_t(instance->instanceId), SecondsCommand(DecodeCommand::kLoopStart, start));
    } else {
        SetSourceFloat(instance, AL_LOOP_START, float(start), "Setting source loop start");
    }
}

void SetLoopEnd(AudioNoise* instance, double seconds)
{
    if (!instance->IsLive()) return;
    // Zero or less is held against 0 rather than the loop start, so 0 can still mean the end of
    // the sound when the loop starts at 2. A request of -3 becomes 0, while 1 with that start
    // becomes 2.
    const double lower = seconds <= 0.0 ? 0.0 : instance->loopStart;
    double end = std::max(seconds, lower);
    if (end != seconds) {
        ZBAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", seconds, end, lower);
    } else {
        const AudioAsset* asset = Audio_GetAsset(instance->assetId);
        const double duration = asset != nullptr ? asset->format.duration : 0.0;
        // Reached only when the lower bound held: in a sound of 10 seconds, 12 becomes 10. Without
        // an asset the duration counts as 0, and so does the end.
        end = std::min(duration, seconds);
        if (end != seconds) ZBAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", seconds, end);
    }
    instance->loopEnd = end;
    if (instance->decodedLive) {
        if (g_DecodeManager != nullptr) PostMessage(int32_t(instance->instanceId), SecondsCommand(DecodeCommand::kLoopEnd, end));
    } else {
        SetSourceFloat(instance, AL_LOOP_END, float(end), "Setting source loop end");
    }
}

void SetLoopState(AudioNoise* instance, bool looping)
{
    if (!instance->IsLive()) return;
    instance->loop = looping;
    if (instance->decodedLive) {
        if (g_DecodeManager != nullptr) PostMessage(int32_t(instance->instanceId), FlagCommand(looping));
    } else {
        SetSourceInteger(instance, AL_LOOPING, looping ? 1 : 0, "Setting source loop state");
    }
}

// A free or fading voice reads as 0 here and in the loop end, and as not looping in the loop
// state.
double Audio_NoiseLoopStart(const AudioNoise* instance) { return instance->IsLive() ? instance->loopStart : 0.0; }

double Audio_NoiseLoopEnd(const AudioNoise* instance) { return instance->IsLive() ? instance->loopEnd : 0.0; }

bool Audio_NoiseLoopState(const AudioNoise* instance) { return instance->IsLive() && instance->loop; }

// Multiplies the current gains of instance, asset, emitter and group, a missing one counting as 1.
// For example 0.5, 0.8, 1 and 0.5 give 0.2. The product is not clamped.
float CombinedGain(const AudioNoise* instance)
{
    const AudioAsset* asset = Audio_GetAsset(instance->assetId);
    float gain = instance->gain.GetCurrent();
    if (asset != nullptr) gain *= asset->gain.GetCurrent();
    if (instance->emitter != nullptr) gain *= instance->emitter->gain.GetCurrent();
    if (asset != nullptr)
        if (const AudioGroup* group = Audio_Groups().Find(int32_t(asset->groupId))) gain *= group->GetGain();
    return gain;
}

// The product of asset, instance and emitter pitch, held between 1/256 and a top of 4 for live
// decoding or 256 otherwise. Pitches 2, 3 and 1 give 6, which a live sound has cut to 4 and
// another keeps.
float ClampedPitch(const AudioNoise* instance)
{
    const AudioAsset* asset = Audio_GetAsset(instance->assetId);
    const float pitch = (asset != nullptr ? asset->pitch : 1.0f) * instance->pitch * (instance->emitter != nullptr ? instance->emitter->pitch : 1.0f);
    const float upper = instance->decodedLive ? 4.0f : 256.0f;
    // A NaN pitch fails this comparison and ends at the lowest pitch.
    float clamped = pitch > kLowestPitch ? pitch : kLowestPitch;
    if (clamped > upper) clamped = upper;
    if (clamped != pitch) {
        ZBAL_Log(3, "Warning: Source pitch was clipped to %f\n", clamped);
        if (instance->decodedLive && clamped == 4.0f) ZBAL_Log(4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
    }
    return clamped;
}

// Exactly -1 selects the asset's start position; any other value is used as it is, including 0,
// which starts at the beginning.
float StartOffset(const AudioNoise* instance)
{
    if (instance->startOffset != -1.0f) return instance->startOffset;
    const AudioAsset* asset = Audio_GetAsset(instance->assetId);
    return asset != nullptr ? asset->startPosition : 0.0f;
}

// An emitter's bus wins over the main bus. The result is null when there is neither an emitter nor
// a mixer.
MixerBus* OutputBus(const AudioNoise* instance)
{
    if (instance->emitter != nullptr) return instance->emitter->bus;
    return g_AudioMixer != nullptr ? &g_AudioMixer->MainBus() : nullptr;
}
